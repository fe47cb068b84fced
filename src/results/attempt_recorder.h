#pragma once
// What the tester tells the results store while a test runs. Every write is
// committed to the machine's own file first (results.sqlite beside test.log,
// WAL, synchronous FULL) before the call returns; with a server named, a
// sender behind it copies the attempt there. Nothing the server does (away,
// restarted, read-only, another schema, a dropped connection, no answer at
// all) reaches the caller: the answers wait in the file and the student is
// told so in one calm line. Only a file that cannot be written is a failure,
// and it is said as one.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "results/group_commit.h"
#include "results/results_store.h"
#include "results/store_sender.h"
namespace kvelta::results {

// "results.sqlite" beside test.log: the embedded store, and the waiting room
// for a server that is away.
inline constexpr const char* EmbeddedStoreName = "results.sqlite";

class TAttemptRecorder {
public:
    // `location`: the option ResultsStore ("" = the embedded file).
    TAttemptRecorder(std::string location, std::filesystem::path embeddedFile);
    // One of many attempts that write through `shared` (the class service):
    // its writes are committed together with the others', and whoever owns
    // `shared` sends the file on. Every call keeps its promise as above.
    explicit TAttemptRecorder(TGroupCommit& shared);
    ~TAttemptRecorder();

    // Sends what waits in the embedded file to the server, behind the caller
    // (at start-up; `kvelta-tool store sync` sends at once). Returns how many
    // attempts this recorder's sender has sent so far; 0 with the embedded
    // store itself.
    int SendWaiting();
    // Tests and tools: waits up to `bound` until nothing of this machine's
    // waits for the server; true when nothing does.
    bool WaitSent(std::chrono::milliseconds bound);
    TSenderCounts SenderCounts() const;
    // Benchmarks: told after each round of the sender what the server holds
    // (see TSentObserver); kept for a sender started later.
    void ObserveSent(TSentObserver observer);

    // The student's unfinished attempt of this package, if the store has one.
    // A student's role on a server may look up only the attempts whose tokens
    // this computer kept when it began them.
    std::optional<TAttempt> FindResumable(const TPackageSnapshot& package,
                                          const std::string& firstName,
                                          const std::string& lastName);
    // Continues `seen`: true when this process now holds it, with its answers
    // so far in `answers`. False when another process took it first.
    bool Resume(const TPackageSnapshot& package, const TAttempt& seen,
                std::vector<TAnswer>& answers);
    // Keeps `seen` as interrupted; the test then begins afresh.
    void Abandon(const TAttempt& seen);

    // A new attempt: `attempt` carries names, machine, start, mode and the
    // first question shown; token and holder are made here.
    void Begin(const TPackageSnapshot& package, TAttempt attempt);
    void Answer(const TAnswer& answer, const TProgress& progress, std::int64_t now);
    // The same without waiting: `done` is told Kept() once the answer is
    // durable or has failed (through the shared committer's post function,
    // on the caller's thread). Without a shared committer it is Answer.
    void AnswerThen(const TAnswer& answer, const TProgress& progress, std::int64_t now,
                    std::function<void(bool kept)> done);
    void Progress(const TProgress& progress, std::int64_t now);
    // Exam mode: the test window lost the focus at `at` (ms since the epoch).
    void FocusLost(std::int64_t at);
    // Exam mode: a wrong try at the teacher's password at `at` (ms since the epoch).
    void TeacherPasswordFailed(std::int64_t at);
    void End(TAttemptState state, std::int64_t endedAt, const TProgress& progress,
             const std::string& grade, const std::string& gradeRule);

    bool Recording() const { return active_; }
    // The attempt so far is committed in the machine's own file (false once
    // a write there failed: a full disk, a folder closed for writing).
    bool Kept() const { return begun_ && !localFailed_; }
    const TAttempt& Current() const { return attempt_; }
    // The line for the student when something went wrong ("" when all is well);
    // taken once.
    std::string TakeNotice();
    // What the store said when it last failed (for the teacher's diagnosis).
    const std::string& LastError() const;

private:
    bool Server() const { return !location_.empty(); }
    TResultsStore& Local();
    // `work` on the machine's own file: through the shared committer when
    // there is one, else on this recorder's own connection.
    template <typename F>
    auto OnLocal(F&& work);
    // A connection of this thread's own, for the look-ups of a test's start
    // (with the sender's time limits).
    TResultsStore& Remote();
    std::optional<TAttempt> FindOnServer(const TPackageSnapshot& package,
                                         const std::string& firstName, const std::string& lastName);
    void ForgetToken(const std::string& token);
    void Kick();
    template <typename F>
    void Write(F&& write);
    void LocalFailed(const TStoreError& e);
    void WriteFailed(std::exception_ptr failure);

    std::string location_;
    std::filesystem::path embeddedFile_;
    TGroupCommit* shared_ = nullptr;
    std::unique_ptr<TResultsStore> local_;
    std::unique_ptr<TResultsStore> remote_;
    std::unique_ptr<TStoreSender> sender_;
    TSentObserver sentObserver_;
    bool active_ = false;
    bool begun_ = false;
    bool localFailed_ = false;
    bool awayTold_ = false;
    TPackageSnapshot package_;
    TAttempt attempt_;
    std::vector<TAnswer> answers_;
    std::vector<std::int64_t> focusLosses_;
    std::string notice_;
    mutable std::string lastError_;
};

}  // namespace kvelta::results
