#pragma once
// The completion editing page: a question and the answer the student types in.

#include "editors/editor_page_base.h"

class QLabel;

namespace kvelta {

class TfrmDopoln : public TEditorPage {
    Q_OBJECT

public:
    TfrmDopoln(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void ResetPage() override;

    QLabel* Label1 = nullptr;
    QLineEdit* RightAnswerEdit = nullptr;
    QWidget* Panel1 = nullptr;

protected:
    void LoadAnswers(const TQuestProperties& question) override;
    void StoreAnswers(TQuestProperties& question) override;
    QList<QLineEdit*> RequiredFields() const override;
    void ArrangeStrip(int top) override;
};

}  // namespace kvelta
