#pragma once
// The tester's side of the results store: the window tells it what happened,
// it turns that into the store's attempts and answers. Each answer is
// committed before the next question is shown; nothing here ever stops a test.

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tester/answer_check.h"

class QWidget;

namespace kvelta {

struct TAppState;
namespace results {
class TAttemptRecorder;
}

// An answer of a continued attempt as the store kept it last, for the
// free flow's sheet.
struct TResumedAnswer {
    std::int32_t Question = 0;  // index in the package
    std::string Text;           // the store's text (StoredAnswerText)
    bool HintUsed = false;
};

class TTestRecording {
public:
    explicit TTestRecording(TAppState& state);
    ~TTestRecording();

    // After the login, with the test state reset and the first question
    // chosen: sends what waits from earlier runs, then asks "Продолжить
    // начатый тест?" when the student has an unfinished attempt of this
    // package. On "Да" the test state (question shown, answers counted, order,
    // hint, time used, counting again from now) is that attempt's, and true
    // is returned. In exam mode "Нет" also needs the teacher's password (else
    // the test goes on), the journal gets the attempt's row "программа
    // закрыта" unless it has it, and an attempt not continued is kept as
    // interrupted, closed.
    bool Start(QWidget* parent, const QString& firstName, const QString& lastName);

    // The shown question was judged; `next` is the question shown after it
    // (none when the test ends with it).
    void Answered(std::int32_t index, const TStudentAnswer& given, bool right,
                  std::optional<std::int32_t> next);

    // Free flow, before Start: every question is open from the start, in
    // `order` (the pupil's), which the attempt keeps as its list of questions
    // asked; an unfinished attempt is offered to continue whatever it holds.
    void SetFreeOrder(std::vector<std::int32_t> order);
    // Free flow: the pupil left (or ended on) question `index` with `given`,
    // judged `right`; recorded when it differs from what the store holds of
    // that question, so the store has every change and, last of each
    // question, the answer judged at the end. The progress is the test
    // state's counts as they stand.
    // A new attempt whose questions are drawn by its seed, which is known
    // only once Start has begun it: its list of questions asked becomes
    // `asked` (the first question, or the free flow's whole order, then its
    // order as well).
    void Redrawn(std::vector<std::int32_t> asked);
    void AnswerChanged(std::int32_t index, const TStudentAnswer& given, bool right, bool hintUsed);
    // The answers of the attempt continued by Start, the last of each question.
    const std::vector<TResumedAnswer>& Resumed() const { return resumed_; }
    // The attempt's name in the store, "" when nothing is recorded.
    std::string AttemptToken() const;
    // The questions asked in the attempt (a continued one's own list).
    const std::vector<std::int32_t>& Asked() const { return asked_; }
    void HintOpened(std::int32_t index);
    // The time the test has used so far goes to the attempt's progress, so
    // that a test resumed after a crash goes on from it.
    void TimeUsed();
    // Exam mode: the window lost the focus at `at` (ms since the epoch).
    void FocusLost(std::int64_t at);
    // Exam mode: a wrong try at the teacher's password at `at` (ms since the
    // epoch). One at the question before a fresh attempt belongs to the
    // unfinished attempt it guards and is written once that is taken over.
    // Every wrong try of the dialog comes here while this object lives.
    void TeacherPasswordWrong(std::int64_t at);
    void Ended(bool byTimeLimit, const QString& grade);
    // The tester window closed before the end.
    void Abandoned();
    // The program ends during the test (at `at`, ms since the epoch): the
    // attempt is left running in the store, as a crash would leave it, so the
    // next start offers to continue it.
    void LeaveRunning(std::int64_t at);

    // One calm line for the student ("" when all is well); taken once.
    QString TakeNotice();
    // The test so far is committed in the results store (the machine's own
    // file, which a server, when named, is sent from).
    bool Kept() const;
    // At the end: what the results window says when neither the store nor
    // the journal holds the result ("" when one of them does).
    // `journalTried`: the options asked for the journal.
    QString UnsavedResultText(bool journalTried, bool journalWritten) const;
    // What the results window says when a file the options asked for (the
    // log, the journal) could not be written, whether or not the store holds
    // the result; "" when everything asked for was written. `filesTried`:
    // the options asked for the log and the journal; `logWritten` is empty
    // for an end that has no log line (the time limit).
    QString ResultFilesText(bool filesTried, std::optional<bool> logWritten,
                            bool journalWritten) const;

private:
    std::int64_t Now() const;
    std::int64_t Elapsed() const;

    TAppState& state_;
    std::unique_ptr<results::TAttemptRecorder> recorder_;
    std::vector<std::int32_t> asked_;  // shown so far, in order, the shown one last
    std::int32_t answered_ = 0;
    std::optional<std::int32_t> hint_;
    std::vector<std::int64_t> gateWrongTries_;  // before an attempt is held
    // Free flow: the pupil's order, and what the store holds last of each
    // question (its text, right, hint).
    std::vector<std::int32_t> freeOrder_;
    std::map<std::int32_t, std::tuple<std::string, bool, bool>> lastKept_;
    std::vector<TResumedAnswer> resumed_;
    QString pupilNotice_;  // said once, on the window, at the test's start
};

// Said on a pupil's machine whose options still name a results server.
QString PupilServerStoreNotice();

}  // namespace kvelta
