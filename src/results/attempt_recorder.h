#pragma once
// What the tester tells the results store while a test runs. It never stops a
// test: when the server cannot be reached the answers go to the embedded file,
// marked to be sent later; when even that fails the test goes on and the
// student is told so in one calm line.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "results/results_store.h"

namespace kvelta::results {

// "results.sqlite" beside test.log: the embedded store, and the waiting room
// for a server that is away.
inline constexpr const char* EmbeddedStoreName = "results.sqlite";

class TAttemptRecorder {
public:
    // `location`: the option ResultsStore ("" = the embedded file).
    TAttemptRecorder(std::string location, std::filesystem::path embeddedFile);
    ~TAttemptRecorder();

    // Sends what waits in the embedded file to the server (at start-up and by
    // `kvelta-tool store sync`). Returns how many attempts were sent; 0 with
    // the embedded store itself or when the server is still away.
    int SendWaiting();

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
    void Progress(const TProgress& progress, std::int64_t now);
    // Exam mode: the test window lost the focus at `at` (ms since the epoch).
    void FocusLost(std::int64_t at);
    void End(TAttemptState state, std::int64_t endedAt, const TProgress& progress,
             const std::string& grade, const std::string& gradeRule);

    bool Recording() const { return active_; }
    const TAttempt& Current() const { return attempt_; }
    // The line for the student when something went wrong ("" when all is well);
    // taken once.
    std::string TakeNotice();
    // What the store said when it last failed (for the teacher's diagnosis).
    const std::string& LastError() const { return lastError_; }

private:
    TResultsStore* Store();
    std::unique_ptr<TResultsStore> OpenServer();
    std::optional<TAttempt> FindByKeptToken(const TPackageSnapshot& package,
                                            const std::string& firstName,
                                            const std::string& lastName);
    // The embedded file's list of attempts begun on the server; failures to
    // keep it only cost the chance to resume.
    void KeepToken();
    void ForgetToken(const std::string& token);
    // The server went away: everything so far goes to the embedded file.
    void MoveToEmbedded();
    template <typename F>
    void Write(F&& write);

    std::string location_;
    std::filesystem::path embeddedFile_;
    std::unique_ptr<TResultsStore> store_;
    bool embedded_ = false;
    // A connection to the server failed in this recorder's life (one test):
    // it is not tried again, since every try keeps the student waiting as
    // long as the first. The next test tries afresh.
    std::optional<TStoreUnreachable> serverAway_;
    bool active_ = false;
    TPackageSnapshot package_;
    TAttempt attempt_;
    std::vector<TAnswer> answers_;
    std::vector<std::int64_t> focusLosses_;
    std::string notice_;
    std::string lastError_;
};

}  // namespace kvelta::results
