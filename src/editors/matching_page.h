#pragma once
// The matching editing page: up to eight left items, eight right items (a to
// h) and, for each left item, the answer naming its right item(s).

#include <QList>
#include <string>

#include "editors/editor_page_base.h"

class QLabel;

namespace kvelta {

class TfrmSoot : public TEditorPage {
    Q_OBJECT

public:
    static constexpr int GroupSize = 8;

    TfrmSoot(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void ResetPage() override;

    QLabel* Label30 = nullptr;
    QLabel* Label38 = nullptr;
    QList<QLabel*> Labels;    // Label1..Label24
    QList<QLineEdit*> Edits;  // Edit1..Edit24: left items, right items, answers

protected:
    void LoadAnswers(const TQuestProperties& question) override;
    void StoreAnswers(TQuestProperties& question) override;
    QList<QLineEdit*> RequiredFields() const override;
    QString FieldProblem(QWidget*& field) const override;
    QString AnswerProblem(const TQuestProperties& question, QWidget*& field) const override;
    void ArrangeStrip(int top) override;

private:
    // Group g: 0 left items (Edit1..8), 1 right items (Edit9..16), 2 answers (Edit17..24).
    void ShowList(int group, const std::string& list);
    std::string ListOf(int group);
    bool Filled(int group, int i) const;
    // The answers as RightAnswer keeps them: one per filled left item, letters
    // naming the right items as they are stored.
    std::string AnswerList();

    // What a loaded question held beyond the page's fields, stored again
    // behind them: pieces past the eighth of each list, Answers past the two.
    std::string rest_[3];
    TSequence<std::string> extraEntries_;
};

}  // namespace kvelta
