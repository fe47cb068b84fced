#pragma once
// The tester window: one question at a time, built at run time by the factory
// of its type, judged by "Далее". The window also carries the test's flow:
// its beginning, the moves from question to question and its two ends (after
// the last answer, or by the time limit).

#include <QDialog>
#include <QList>
#include <QPointer>
#include <cstdint>
#include <memory>

class QDateTime;

#include "tester/answer_check.h"
#include "tester/answer_sheet.h"
#include "tester/next_button.h"
#include "tester/question_controls.h"
#include "tester/results_journal.h"
#include "tester/test_recording.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace kvelta {

struct TAppState;
struct TForms;
class TExamLock;
class TQuestionStrip;

class TfrmTester : public QDialog {
    Q_OBJECT

public:
    TfrmTester(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    // The four designed controls; everything else on the window's question
    // page belongs to the shown question.
    QLabel* QuestNumberLabel = nullptr;
    QPlainTextEdit* QuestionMemo = nullptr;
    QPushButton* NextButton = nullptr;  // "Далее", one question per press
    // "Подсказка (ответ на этот вопрос не будет засчитан)": enabled only on a
    // question that has a hint while hints are on.
    QPushButton* HelpButton = nullptr;
    // One calm line when the results store cannot take the answers as usual.
    QLabel* StoreNoticeLabel = nullptr;

    // The question and its answers are drawn on a page that scrolls when the
    // window, grown to show every text whole, would not fit on the screen.
    QScrollArea* QuestionArea = nullptr;
    QWidget* QuestionPage = nullptr;
    // "Осталось 12:34" while a timed test runs.
    QLabel* TimeLeftLabel = nullptr;

    // The free flow's controls, hidden in the forward-only flow: the row of
    // question numbers, "Назад", "Вернуться позже" and "Завершить тест".
    TQuestionStrip* QuestionStrip = nullptr;
    QPushButton* BackButton = nullptr;
    QCheckBox* FlagCheckBox = nullptr;
    QPushButton* FinishTestButton = nullptr;

    // The controls that hold the answer to the shown question (see
    // GatherStudentAnswer); six empty slots when the window is created.
    TAnswerControls AnswerControls;

    // Resets the test state, shows the first question, arms the timer and
    // runs the window modally; returns when the test is over or abandoned.
    void BeginTest();
    // Builds the controls of question `index` of the current package and puts
    // the focus in its first answer control; a press of "Далее" begun before
    // counts for nothing.
    void ShowQuestion(std::int32_t index);
    // The student's count of the question shown: 1 for the first question of
    // the test in either order, whatever its place in the package.
    std::int32_t ShownCount(std::int32_t index) const;
    // Removes every control but the four designed ones.
    void ClearQuestionControls();

    void NextButtonClick();
    void HelpButtonClick();
    // Free flow: the previous question; the question at the pupil's
    // `position`; "Завершить тест" (the summary first, then the end).
    void BackButtonClick();
    void GoToPosition(std::int32_t position);
    void FinishTestButtonClick();
    void FlagCheckBoxClick();
    // The pupil may go back and forth in this test (the option Navigation).
    bool FreeFlow() const { return free_; }
    // The free flow's answers as they stand (the shown question's as it was
    // last left).
    const TAnswerSheet& Sheet() const { return sheet_; }
    void AnswerImageDblClick(const QPixmap& picture);

    std::int32_t PickRandomQuestion();
    // The answer the controls of the shown question hold.
    TStudentAnswer StudentAnswer() const;
    // The order question `index` shows its options in; empty: the package's.
    std::vector<std::int32_t> ShownOrder(std::int32_t index) const;

    // The last question answered: results, log line, results window.
    void FinishTest();
    // The main window's timer reached the limit. Ends the test at once, or,
    // while the picture viewer is open, closes the viewer and ends it as soon
    // as the double-click that opened the viewer has been handled.
    void TimeLimitReached();
    // The answers given so far count, the shown question's as its controls
    // stand; the grade by the time-limit thresholds.
    void EndOnTimeLimit();
    // Shows the minutes and seconds left of a timed test; the last minute is
    // marked on the window and told to screen readers once.
    void ShowTimeLeft();
    // The time the test has used so far (ms), by the monotonic clock.
    std::int64_t TimeUsedMs() const;
    // Saves the used time in the results store when it is due (a few
    // seconds since it was last saved), so a crash gives back little.
    void SaveTimeUsed();

    // The student's type size, kept while the program runs: 1 as designed.
    double TextScale() const { return scale_; }
    void SetTextScale(double scale);

    // Ends the test before its end, as the teacher asked (exam mode, after the
    // teacher's password): the journal records it as interrupted, with no
    // results window and no log line. The one place such an attempt ends.
    void InterruptTest();
    // Exam mode noted a loss of the focus at `at` (ms since the epoch): kept
    // for the journal and sent to the results store.
    void FocusLost(std::int64_t at);

    // The system asks the program to end (SIGTERM, SIGHUP). In exam mode,
    // during a test, the first request is the close request: the teacher's
    // password is asked, and true is returned once it ended the test. Outside
    // a test, or outside exam mode, true at once.
    bool AskToEnd();
    // The program ends now, during the test if one runs: the attempt is left
    // running (to be continued); in exam mode the journal says "программа
    // закрыта", with the focus losses.
    void LeaveForEnd();

    // The window closes by every means through here: the timer stops.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls of question `index`, at the current type size.
    void BuildQuestion(std::int32_t index);
    // Sizes the window to a page of `pageHeight`, within the screen.
    void FitWindow(int pageHeight);
    void FocusFirstAnswerControl();
    // Enabled, text and tool tip of "Подсказка" for the question at `index`.
    void UpdateHelpButton(const TQuestProperties& question);
    int S(int designed) const;
    void StopTimer();
    // The review of every question answered, on the results window, as far
    // as the options let it show.
    void ShowReview();
    // Names the teacher's scale beside the grade, if the test has one.
    void ShowScale();
    bool WriteLog();  // false when the log could not be written
    // The row of the results journal, next to the log.
    bool WriteJournal(const QDateTime& end, TTestEnd how);

    // Judges and records the question on the window as its controls stand.
    void JudgeShownQuestion();
    // Free flow: the shown question's answer into the sheet, recorded when it
    // changed.
    void KeepShownAnswer(bool always = false);
    // Free flow: the sheet judged as it stands into the test state (and the
    // review's list), each final answer recorded.
    void JudgeSheet();
    // Free flow: the sheet's counts into the test state, for the store's
    // progress while the test runs.
    void CountSheet();
    void UpdateNavigation();
    bool free_ = false;
    TAnswerSheet sheet_;
    TNextButton* backButton_ = nullptr;
    // While the summary of "Завершить тест" asks.
    QPointer<QDialog> finishDialog_;

    TAppState& state_;
    TForms& forms_;
    bool lastMinuteTold_ = false;
    bool viewerOpen_ = false;
    bool endPending_ = false;
    // Every test's answers go to the results store as they are given.
    std::unique_ptr<TTestRecording> recording_;
    void ShowStoreNotice();
    bool askingToClose_ = false;
    // While a test in exam mode runs.
    TExamLock* examLock_ = nullptr;
    double scale_ = 1.0;
    // The hint button's caption as wrapped for a text size and room.
    struct {
        double Scale = -1;
        int Room = -1;
        int Padding = -1;
        QString Text;
        int Width = 0;
        int Height = 0;
    } hintFit_;
    // The answer fields of the shown question in order: Enter moves along them.
    QList<QPointer<QWidget>> answerFields_;
    // Where the keyboard starts on the shown question.
    QPointer<QWidget> firstControl_;
    TNextButton* nextButton_ = nullptr;
};

}  // namespace kvelta
