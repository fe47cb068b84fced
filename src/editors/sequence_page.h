#pragma once
// The sequence editing page: up to eight elements and their right order.

#include <QList>
#include <string>
#include <vector>

#include "editors/editor_page_base.h"

class QLabel;

namespace kvelta {

class TfrmPosled : public TEditorPage {
    Q_OBJECT

public:
    static constexpr int ElementCount = 8;

    TfrmPosled(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void ResetPage() override;

    QLabel* Label10 = nullptr;
    QLabel* Label9 = nullptr;
    QList<QLabel*> Labels;       // Label1..Label8
    QList<QLineEdit*> Edits;     // Edit1..Edit8: the elements
    QLineEdit* Edit9 = nullptr;  // the right order

protected:
    void LoadAnswers(const TQuestProperties& question) override;
    void StoreAnswers(TQuestProperties& question) override;
    QList<QLineEdit*> RequiredFields() const override;
    QString FieldProblem(QWidget*& field) const override;
    QString AnswerProblem(const TQuestProperties& question, QWidget*& field) const override;
    void RequiredFieldMissing() override;
    void ArrangeStrip(int top) override;

private:
    // Elements of a loaded question beyond the eight fields; stored again behind them.
    std::vector<std::string> hiddenElements_;
};

}  // namespace kvelta
