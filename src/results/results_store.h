#pragma once
// The results of tests in a database: the package as it was asked, each
// attempt, and every answer as given. One class for both engines; each call
// that writes is one committed transaction.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "results/database.h"

namespace kvelta {
struct TPacketInfo;
}

namespace kvelta::results {

namespace sql {
struct TAttemptStatements;
}

// A failed write of an attempt that another process has resumed (or that has
// ended): the writer no longer holds it.
class TAttemptTaken : public TStoreError {
public:
    using TStoreError::TStoreError;
};

// Texts below are UTF-8.
struct TQuestionSnapshot {
    std::int32_t Type = 0;
    std::string Text;
    std::string RightAnswer;
    double Weight = 0;
    std::string Options;  // the variants (or picture names, or pairs), one per line
    bool operator==(const TQuestionSnapshot&) const = default;
};

struct TPackageSnapshot {
    std::string Hash;  // SHA-256 of the package file's bytes, hex
    std::string Title;
    std::string Theme;
    std::vector<TQuestionSnapshot> Questions;
    bool operator==(const TPackageSnapshot&) const = default;
};

// The package as the test shows it, its texts converted from Windows-1251.
TPackageSnapshot MakePackageSnapshot(const TPacketInfo& packet, std::string_view fileBytes);
std::string HashBytes(std::string_view bytes);

// Where a running attempt stands after its last committed write.
struct TProgress {
    std::vector<std::int32_t> Asked;  // 0-based indices shown so far, the shown one last
    double RightCount = 0;
    double Score = 0;
    std::string WrongAnswers;                  // " 2 5", as the test state holds it
    std::int64_t ElapsedMs = 0;                // test time used
    std::optional<std::int32_t> HintQuestion;  // the shown question's hint was opened
    bool operator==(const TProgress&) const = default;
};

enum class TAttemptState { Running, Finished, TimeLimit, Interrupted };
const char* StateName(TAttemptState state);
// The grade rule of an interrupted attempt that the program left unfinished
// and that was not continued ("программа закрыта"). Other interrupted
// attempts (closed by the student, ended by the teacher, left for a fresh
// start outside exam mode) have none, as before.
inline constexpr const char* ClosedGradeRule = "closed";

struct TAttempt {
    std::string Token;   // the attempt's name in every store
    std::string Holder;  // the secret of the process that writes it
    std::string PackageHash;
    std::string FirstName;
    std::string LastName;
    std::string Machine;
    std::int64_t StartedAt = 0;  // ms since the epoch, UTC
    std::int32_t UtcOffset = 0;  // seconds east of UTC at the start
    std::int64_t UpdatedAt = 0;
    std::optional<std::int64_t> EndedAt;
    TAttemptState State = TAttemptState::Running;
    std::int32_t QuestionMode = 0;
    std::int32_t TimeLimit = 0;  // minutes, 0 when untimed
    TProgress Progress;
    std::string Grade;
    std::string GradeRule;  // "finish" or "time_limit"
    std::int32_t Resumed = 0;
    bool Waiting = false;           // embedded file: still to be sent to the server
    std::int64_t WaitingCount = 0;  // embedded file: writes since it was last sent
    std::int32_t AnswerCount = 0;
};

struct TAnswer {
    std::int32_t Seq = 0;             // 0, 1, 2 ... in answering order
    std::int32_t QuestionNumber = 0;  // 1-based, in the package
    std::string Answer;               // as the student gave it
    bool Right = false;
    bool HintUsed = false;
    std::int64_t AnsweredAt = 0;
    bool operator==(const TAnswer&) const = default;
};

// A fresh random token (32 hex digits).
std::string NewToken();

// The holder secret of an attempt taken over from `previous`: a new secret
// followed by the one it replaces, so that a server which still knows the
// attempt by an earlier one can be handed the same take-over later.
std::string TakeOverHolder(const std::string& previous);
// The holders `holder` took over from, the latest first.
std::vector<std::string> EarlierHolders(const std::string& holder);

// What one round of sending did.
struct TSendOutcome {
    int Sent = 0;  // attempts now on the server as they are here
    // Each of those with the number of its answers the server holds.
    std::vector<std::pair<std::string, std::int64_t>> Stored;
    std::vector<std::string> Taken;  // tokens the server knows by another holder
};

// What a sender knows of the server it sends to, kept from round to round
// on one connection (dropped with it): which packages are there, and how many
// of each attempt's answers (all of seq 0 to n-1), so only newer ones go.
struct TSendMemo {
    std::set<std::string> Packages;
    std::map<std::string, std::int64_t> Answers;
};

class TResultsStore {
public:
    // Takes the connection and brings its schema up to date.
    explicit TResultsStore(std::unique_ptr<IDatabase> db);
    static std::unique_ptr<TResultsStore> Open(const std::string& location);

    IDatabase& Database() { return *db_; }
    TEngine Engine() const { return db_->Engine(); }

    // Nothing when a package with that hash is already there.
    void SavePackage(const TPackageSnapshot& package);
    std::optional<TPackageSnapshot> Package(const std::string& hash);
    std::vector<TPackageSnapshot> Packages();

    // Starts the attempt (state running, nothing answered). A token already
    // there adds nothing.
    void BeginAttempt(const TAttempt& attempt);
    // The answer and the attempt's progress after it, committed together.
    // The same Seq sent again adds nothing. TAttemptTaken when `holder`
    // no longer holds the running attempt.
    void RecordAnswer(const std::string& token, const std::string& holder, const TAnswer& answer,
                      const TProgress& progress);
    // Progress without an answer: a hint opened, the next question shown.
    void RecordProgress(const std::string& token, const std::string& holder,
                        const TProgress& progress, std::int64_t now);
    void EndAttempt(const std::string& token, const std::string& holder, TAttemptState state,
                    std::int64_t endedAt, const TProgress& progress, const std::string& grade,
                    const std::string& gradeRule);

    // The student's newest unfinished attempt of that package, if any.
    std::optional<TAttempt> FindResumable(const std::string& packageHash,
                                          const std::string& firstName,
                                          const std::string& lastName);
    // Takes the attempt over from `seenHolder` (as FindResumable read it):
    // true for exactly one of the processes that try at once.
    bool ClaimAttempt(const std::string& token, const std::string& seenHolder,
                      const std::string& newHolder);
    // The student chose to start afresh: the old attempt stays, interrupted.
    bool InterruptAttempt(const std::string& token, const std::string& seenHolder);

    // A time the test window lost the focus (exam mode), ms since the epoch.
    // Nothing when `holder` no longer holds the running attempt.
    void FocusLost(const std::string& token, const std::string& holder, std::int64_t at);
    std::vector<std::int64_t> FocusLosses(const std::string& token);
    // Every attempt's focus losses by its token, in time order.
    std::map<std::string, std::vector<std::int64_t>> AllFocusLosses();
    // A wrong try at the teacher's password while this attempt was guarded
    // (exam mode), ms since the epoch.
    void TeacherPasswordFailed(const std::string& token, const std::string& holder,
                               std::int64_t at);
    std::vector<std::int64_t> TeacherPasswordFailures(const std::string& token);

    // False for a student's role on a server: it may run its own attempt by
    // the token but read nobody's, so FindResumable would be refused.
    bool MayReadAttempts();

    // Embedded file: the attempts this computer began on a server, so that a
    // test lost in a crash is found again by its token.
    void RememberServerAttempt(const TAttempt& attempt);
    void ForgetServerAttempt(const std::string& token);
    // Newest first.
    std::vector<std::string> ServerAttemptsOf(const std::string& packageHash,
                                              const std::string& firstName,
                                              const std::string& lastName);

    // The attempt with that token (the one thing a student's role may read).
    std::optional<TAttempt> Attempt(const std::string& token);
    std::vector<TAttempt> Attempts();
    std::vector<TAnswer> Answers(const std::string& token);
    // Finished attempts and those ended by the time limit, oldest first, handed
    // over one at a time so that a large store is never held whole. Their
    // AnswerCount is not read (0).
    void ForEachCompleted(const std::function<void(const TAttempt&)>& each);
    // Attempts that did not reach their end and were not closed on purpose:
    // running (a test going on, or left by a program that was killed) and
    // interrupted with ClosedGradeRule; oldest first, with AnswerCount.
    std::vector<TAttempt> UnfinishedAttempts();

    // Embedded file: attempts still to be sent, and the sending itself. Sends
    // each waiting attempt with its package and answers to `server` in one
    // transaction there, then marks it sent here unless it changed meanwhile.
    // Returns how many were sent; sending again adds nothing.
    std::vector<TAttempt> WaitingAttempts();
    void MarkWaiting(const std::string& token);
    int SendWaiting(TResultsStore& server);
    // The same, counted. An attempt the server holds for another process
    // (resumed on another computer) is not sent again: it is listed as taken
    // and stays here as it is. `stop`, when given, is asked between attempts.
    TSendOutcome SendWaitingCounted(TResultsStore& server, const std::function<bool()>& stop = {});
    // The same for a sender that keeps a memo of the server: up to
    // `perTransaction` attempts go in one transaction there, each with the
    // answers the server does not hold yet, and are marked sent here in one
    // transaction after it.
    TSendOutcome SendWaitingBatched(TResultsStore& server, TSendMemo& memo,
                                    const std::function<bool()>& stop = {},
                                    std::size_t perTransaction = 100);
    // Embedded file beside a server: every write of an attempt also marks it
    // waiting, in the same transaction.
    void MarkEveryWrite(bool on) { markEveryWrite_ = on; }
    // Copies one attempt as it stands (used by sending and by import).
    void CopyAttempt(const TAttempt& attempt, const std::vector<TAnswer>& answers,
                     const std::vector<std::int64_t>& focusLosses = {},
                     const std::vector<std::int64_t>& passwordFailures = {});

private:
    // The attempt statements of this engine.
    const sql::TAttemptStatements& S() const;
    std::vector<TAttempt> ReadAttempts(std::string_view where, const std::vector<TValue>& params);
    std::vector<TAttempt> ReadAttemptRows(std::string_view text, const std::vector<TValue>& params);

    void MarkWritten(const std::string& token);

    std::unique_ptr<IDatabase> db_;
    bool markEveryWrite_ = false;
};

}  // namespace kvelta::results
