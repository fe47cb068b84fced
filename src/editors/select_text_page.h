#pragma once
// The select-from-text editing page: a question, up to five variants and the
// number of the right one.

#include <QList>
#include <optional>
#include <string>
#include <vector>

#include "editors/editor_page_base.h"

class QCheckBox;
class QLabel;

namespace kvelta {

class TfrmSelectText : public TEditorPage {
    Q_OBJECT

public:
    static constexpr int VariantCount = 5;

    TfrmSelectText(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void ResetPage() override;
    // A new question has no answers to show yet.
    void PrepareNewQuestion() override;
    void AnswersCheckBoxClick();

    QLabel* Label10 = nullptr;
    QList<QLabel*> Labels;         // Label1..Label5
    QList<QPlainTextEdit*> Memos;  // Memo1..Memo5
    QLineEdit* RightAnswerEdit = nullptr;
    QWidget* Panel1 = nullptr;
    QCheckBox* AnswersCheckBox = nullptr;

protected:
    void LoadAnswers(const TQuestProperties& question) override;
    void StoreAnswers(TQuestProperties& question) override;
    QList<QLineEdit*> RequiredFields() const override;
    QString AnswerProblem(const TQuestProperties& question, QWidget*& field) const override;
    void ArrangeStrip(int top) override;

private:
    // The number typed in RightAnswerEdit, read as the tester reads it.
    std::optional<int> TypedVariant() const;
    // Whether variant n of the page (1 to 5, then the hidden ones) holds text.
    bool VariantFilled(int n) const;

    // Variants of a loaded question beyond the five memos; stored again behind them.
    std::vector<std::string> hiddenVariants_;
};

}  // namespace kvelta
