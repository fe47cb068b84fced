#include "results/attempt_recorder.h"

#include <utility>

namespace kvelta::results {

namespace {

constexpr const char* ServerAwayNotice =
    "Сервер результатов недоступен: ответы сохраняются на этом компьютере и будут отправлены "
    "позже.";
constexpr const char* NotSavedNotice =
    "Ответы не удаётся сохранить в базе результатов; тест продолжается, журнал ведётся как "
    "обычно.";
constexpr const char* TakenNotice =
    "Этот тест продолжен на другом компьютере; здесь ответы больше не сохраняются.";

}  // namespace

TAttemptRecorder::TAttemptRecorder(std::string location, std::filesystem::path embeddedFile)
    : location_(std::move(location)), embeddedFile_(std::move(embeddedFile)) {
    embedded_ = location_.empty();
}

TAttemptRecorder::~TAttemptRecorder() = default;

TResultsStore* TAttemptRecorder::Store() {
    if (!store_) store_ = embedded_ ? TResultsStore::Open(embeddedFile_.string()) : OpenServer();
    return store_.get();
}

std::unique_ptr<TResultsStore> TAttemptRecorder::OpenServer() {
    if (serverAway_) throw *serverAway_;
    try {
        return TResultsStore::Open(location_);
    } catch (const TStoreUnreachable& e) {
        serverAway_ = e;
        throw;
    }
}

std::string TAttemptRecorder::TakeNotice() { return std::exchange(notice_, std::string()); }

int TAttemptRecorder::SendWaiting() {
    if (location_.empty()) return 0;
    if (!std::filesystem::exists(embeddedFile_)) return 0;
    try {
        TResultsStore local(OpenSqlite(embeddedFile_.string()));
        if (local.WaitingAttempts().empty()) return 0;
        auto server = OpenServer();
        return local.SendWaiting(*server);
    } catch (const TStoreError&) {
        return 0;
    }
}

std::optional<TAttempt> TAttemptRecorder::FindResumable(const TPackageSnapshot& package,
                                                        const std::string& firstName,
                                                        const std::string& lastName) {
    try {
        if (Store()->MayReadAttempts())
            return Store()->FindResumable(package.Hash, firstName, lastName);
        return FindByKeptToken(package, firstName, lastName);
    } catch (const TStoreError&) {
        store_.reset();
        return std::nullopt;
    }
}

std::optional<TAttempt> TAttemptRecorder::FindByKeptToken(const TPackageSnapshot& package,
                                                          const std::string& firstName,
                                                          const std::string& lastName) {
    if (embedded_ || !std::filesystem::exists(embeddedFile_)) return std::nullopt;
    TResultsStore local(OpenSqlite(embeddedFile_.string()));
    for (const std::string& token : local.ServerAttemptsOf(package.Hash, firstName, lastName)) {
        auto attempt = Store()->Attempt(token);
        if (attempt && attempt->State == TAttemptState::Running) return attempt;
        // Ended (here or elsewhere), or never reached the server and not
        // waiting here to be sent: nothing left to resume.
        if (attempt || !local.Attempt(token)) local.ForgetServerAttempt(token);
    }
    return std::nullopt;
}

void TAttemptRecorder::KeepToken() {
    if (location_.empty()) return;
    try {
        TResultsStore local(OpenSqlite(embeddedFile_.string()));
        local.RememberServerAttempt(attempt_);
    } catch (const TStoreError&) {
    }
}

void TAttemptRecorder::ForgetToken(const std::string& token) {
    if (location_.empty() || !std::filesystem::exists(embeddedFile_)) return;
    try {
        TResultsStore local(OpenSqlite(embeddedFile_.string()));
        local.ForgetServerAttempt(token);
    } catch (const TStoreError&) {
    }
}

bool TAttemptRecorder::Resume(const TPackageSnapshot& package, const TAttempt& seen,
                              std::vector<TAnswer>& answers) {
    try {
        const std::string holder = NewToken();
        if (!Store()->ClaimAttempt(seen.Token, seen.Holder, holder)) return false;
        package_ = package;
        attempt_ = seen;
        attempt_.Holder = holder;
        attempt_.Resumed += 1;
        answers_ = Store()->Answers(seen.Token);
        answers = answers_;
        // The earlier losses are on the store already; a copy to the embedded
        // file adds the ones from now on.
        focusLosses_.clear();
        active_ = true;
        return true;
    } catch (const TStoreError&) {
        store_.reset();
        return false;
    }
}

void TAttemptRecorder::Abandon(const TAttempt& seen) {
    try {
        Store()->InterruptAttempt(seen.Token, seen.Holder);
    } catch (const TStoreError&) {
        store_.reset();
    }
    ForgetToken(seen.Token);
}

void TAttemptRecorder::MoveToEmbedded() {
    store_.reset();
    embedded_ = true;
    notice_ = ServerAwayNotice;
    attempt_.Waiting = true;
    TResultsStore* local = Store();
    local->SavePackage(package_);
    TAttempt copy = attempt_;
    copy.UpdatedAt = std::max(copy.UpdatedAt, copy.StartedAt);
    local->CopyAttempt(copy, answers_, focusLosses_);
    local->MarkWaiting(copy.Token);
}

template <typename F>
void TAttemptRecorder::Write(F&& write) {
    if (!active_) return;
    try {
        try {
            write(*Store());
        } catch (const TStoreUnreachable&) {
            if (embedded_) throw;
            MoveToEmbedded();
            write(*Store());
        }
    } catch (const TAttemptTaken&) {
        active_ = false;
        notice_ = TakenNotice;
    } catch (const TStoreError& e) {
        active_ = false;
        store_.reset();
        notice_ = NotSavedNotice;
        lastError_ = e.what();
    }
}

void TAttemptRecorder::Begin(const TPackageSnapshot& package, TAttempt attempt) {
    package_ = package;
    attempt_ = std::move(attempt);
    attempt_.PackageHash = package.Hash;
    attempt_.Token = NewToken();
    attempt_.Holder = NewToken();
    attempt_.UpdatedAt = attempt_.StartedAt;
    attempt_.Waiting = false;
    answers_.clear();
    focusLosses_.clear();
    active_ = true;
    // Kept before the server has it: a crash in between leaves a token that
    // finds nothing, never an attempt that cannot be found.
    KeepToken();
    try {
        try {
            Store()->SavePackage(package_);
            Store()->BeginAttempt(attempt_);
        } catch (const TStoreUnreachable&) {
            if (embedded_) throw;
            MoveToEmbedded();
        }
    } catch (const TStoreError& e) {
        active_ = false;
        store_.reset();
        notice_ = NotSavedNotice;
        lastError_ = e.what();
    }
}

void TAttemptRecorder::Answer(const TAnswer& answer, const TProgress& progress, std::int64_t now) {
    answers_.push_back(answer);
    attempt_.Progress = progress;
    attempt_.UpdatedAt = now;
    Write([&](TResultsStore& store) {
        store.RecordAnswer(attempt_.Token, attempt_.Holder, answer, progress);
        if (attempt_.Waiting) store.MarkWaiting(attempt_.Token);
    });
}

void TAttemptRecorder::Progress(const TProgress& progress, std::int64_t now) {
    attempt_.Progress = progress;
    attempt_.UpdatedAt = now;
    Write([&](TResultsStore& store) {
        store.RecordProgress(attempt_.Token, attempt_.Holder, progress, now);
        if (attempt_.Waiting) store.MarkWaiting(attempt_.Token);
    });
}

void TAttemptRecorder::FocusLost(std::int64_t at) {
    if (!active_) return;
    focusLosses_.push_back(at);
    Write([&](TResultsStore& store) {
        store.FocusLost(attempt_.Token, attempt_.Holder, at);
        if (attempt_.Waiting) store.MarkWaiting(attempt_.Token);
    });
}

void TAttemptRecorder::End(TAttemptState state, std::int64_t endedAt, const TProgress& progress,
                           const std::string& grade, const std::string& gradeRule) {
    attempt_.Progress = progress;
    attempt_.UpdatedAt = endedAt;
    attempt_.State = state;
    attempt_.EndedAt = endedAt;
    attempt_.Grade = grade;
    attempt_.GradeRule = gradeRule;
    Write([&](TResultsStore& store) {
        store.EndAttempt(attempt_.Token, attempt_.Holder, state, endedAt, progress, grade,
                         gradeRule);
        if (attempt_.Waiting) store.MarkWaiting(attempt_.Token);
    });
    active_ = false;
    ForgetToken(attempt_.Token);
}

}  // namespace kvelta::results
