#pragma once
// The editing page of a question with several right answers: a question, up
// to five variants, a box beside each that marks it right, and the teacher's
// choice of partial credit.

#include <QList>

#include "editors/editor_page_base.h"

class QCheckBox;
class QLabel;

namespace kvelta {

class TfrmSeveralRight : public TEditorPage {
    Q_OBJECT

public:
    static constexpr int VariantCount = 5;

    TfrmSeveralRight(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void ResetPage() override;

    QLabel* VariantsLabel = nullptr;
    QList<QPlainTextEdit*> Memos;     // Memo1..Memo5
    QList<QCheckBox*> RightBoxes;     // RightBox1..RightBox5
    QCheckBox* PartialBox = nullptr;  // partial credit

protected:
    void LoadAnswers(const TQuestProperties& question) override;
    void StoreAnswers(TQuestProperties& question) override;
    QList<QLineEdit*> RequiredFields() const override;
    QString AnswerProblem(const TQuestProperties& question, QWidget*& field) const override;
    QStringList ExtraState() const override;
    void ArrangeStrip(int top) override;
};

}  // namespace kvelta
