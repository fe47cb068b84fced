#pragma once
// The tester window: one question at a time, built at run time by the factory
// of its type, judged by "Далее". The window also carries the test's flow:
// its beginning, the moves from question to question and its two ends (after
// the last answer, or by the time limit).

#include <QDialog>
#include <cstdint>

class QDateTime;

#include "tester/answer_check.h"
#include "tester/question_controls.h"
#include "tester/results_journal.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmTester : public QDialog {
    Q_OBJECT

public:
    TfrmTester(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    // The four designed controls; everything else on the window belongs to the
    // shown question.
    QLabel* QuestNumberLabel = nullptr;
    QPlainTextEdit* QuestionMemo = nullptr;
    QPushButton* NextButton = nullptr;  // "Далее"
    QPushButton* HelpButton = nullptr;  // "Подсказка"

    // The controls that hold the answer to the shown question (see
    // GatherStudentAnswer); six empty slots when the window is created.
    TAnswerControls AnswerControls;

    // Resets the test state, shows the first question, arms the timer and
    // runs the window modally; returns when the test is over or abandoned.
    void BeginTest();
    // Builds the controls of question `index` of the current package.
    void ShowQuestion(std::int32_t index);
    // Removes every control but the four designed ones.
    void ClearQuestionControls();

    void NextButtonClick();
    void HelpButtonClick();
    void AnswerImageDblClick(const QPixmap& picture);

    std::int32_t PickRandomQuestion();
    // The answer the controls of the shown question hold.
    TStudentAnswer StudentAnswer() const;

    // The last question answered: results, log line, results window.
    void FinishTest();
    // The main window's timer reached the limit. Ends the test at once, or,
    // while the picture viewer is open, closes the viewer and ends it as soon
    // as the double-click that opened the viewer has been handled.
    void TimeLimitReached();
    void EndOnTimeLimit();

    // The window closes by every means through here: the timer stops.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void StopTimer();
    void WriteLog();
    // The row of the results journal, next to the log.
    void WriteJournal(const QDateTime& end, TTestEnd how);
    void SetDesignedHeight(int extraHeight);

    TAppState& state_;
    TForms& forms_;
    bool viewerOpen_ = false;
    bool endPending_ = false;
};

}  // namespace kvelta
