/*
 * Keeps one attempt at a time in memory and writes its changes to the store on this machine,
 * through a connection of its own or a shared commit queue. With a server, a successful Write
 * kicks a background sender that passes the file's contents on, so answering does not wait for the
 * network. The server is asked directly just to find, take over or interrupt an attempt. Begin or
 * a successful Resume opens the attempt for writing; End, a takeover elsewhere or a failed local
 * write closes it. Troubles are left as a notice that TakeNotice hands out.
 */
#include "results/attempt_recorder.h"

#include <algorithm>
#include <utility>

namespace kvelta::results {

namespace {

constexpr const char* ServerAwayNotice =
    "Сервер результатов недоступен: ответы сохраняются на этом компьютере и будут отправлены "
    "позже.";
constexpr const char* NotSavedNotice =
    "Ответы не сохраняются: файл результатов на этом компьютере не записывается (нет места на "
    "диске или папка закрыта для записи). Сообщите учителю.";
constexpr const char* TakenNotice =
    "Этот тест продолжен на другом компьютере; здесь ответы больше не сохраняются.";

}  // namespace

TAttemptRecorder::TAttemptRecorder(std::string location, std::filesystem::path embeddedFile)
    : location_(std::move(location)), embeddedFile_(std::move(embeddedFile)) {}

// The queue is held by address, so it must outlive the recorder.
TAttemptRecorder::TAttemptRecorder(TGroupCommit& shared)
    : embeddedFile_(shared.File()), shared_(&shared) {}

TAttemptRecorder::~TAttemptRecorder() {
    // What is unsent stays waiting in the file for the next start.
    if (sender_) sender_->Stop();
}

// Opened at first use. The error paths that drop local_ rely on this: the next call opens the file
// afresh.
TResultsStore& TAttemptRecorder::Local() {
    if (!local_) {
        local_ = std::make_unique<TResultsStore>(OpenSqlite(embeddedFile_.string()));
        local_->MarkEveryWrite(Server());
    }
    return *local_;
}

// Returns whatever `work` returns. Code that touches the store through here works in both modes,
// as the queue and the own connection each hand it a TResultsStore.
template <typename F>
auto TAttemptRecorder::OnLocal(F&& work) {
    if (shared_) return shared_->Run(std::forward<F>(work));
    return work(Local());
}

// A connection apart from the sender's, also opened on demand; it is dropped after a failure, so
// the next call connects again.
TResultsStore& TAttemptRecorder::Remote() {
    if (!remote_) remote_ = std::make_unique<TResultsStore>(OpenPostgres(location_, SenderLimits));
    return *remote_;
}

// The sender is created with the observer known at that moment; ObserveSent hands over one set
// later.
void TAttemptRecorder::Kick() {
    if (!Server()) return;
    if (!sender_) sender_ = std::make_unique<TStoreSender>(embeddedFile_, location_, sentObserver_);
    sender_->Kick();
}

// A notice already waiting goes first, and the sender is then not asked, so its news stays for the
// next call. The exchange at the end empties notice_, so a notice is given out once.
std::string TAttemptRecorder::TakeNotice() {
    if (notice_.empty() && sender_) {
        // Tokens of other attempts are passed over: just the one being written now can be lost to
        // the student.
        for (const std::string& token : sender_->TakeTaken())
            if (active_ && token == attempt_.Token) {
                active_ = false;
                notice_ = TakenNotice;
            }
        // Told once per recorder. FindResumable sets the same flag when it meets the dead server
        // first.
        if (notice_.empty() && !awayTold_ && sender_->Counts().Failing) {
            awayTold_ = true;
            notice_ = ServerAwayNotice;
        }
    }
    return std::exchange(notice_, std::string());
}

// The sender's error is copied only while there is none yet, so a local failure is not covered by
// a network one.
const std::string& TAttemptRecorder::LastError() const {
    if (lastError_.empty() && sender_) lastError_ = sender_->Counts().LastError;
    return lastError_;
}

// Does not wait: the number is what the sender has counted by the time of the call. Without a file
// there is nothing to send, and no sender is started.
int TAttemptRecorder::SendWaiting() {
    if (!Server() || !std::filesystem::exists(embeddedFile_)) return 0;
    Kick();
    return static_cast<int>(sender_->Counts().AttemptsSent);
}

// Without a server nothing can be waiting, hence true at once.
bool TAttemptRecorder::WaitSent(std::chrono::milliseconds bound) {
    if (!Server()) return true;
    Kick();
    return sender_->WaitSent(bound);
}

TSenderCounts TAttemptRecorder::SenderCounts() const {
    return sender_ ? sender_->Counts() : TSenderCounts{};
}

void TAttemptRecorder::ObserveSent(TSentObserver observer) {
    sentObserver_ = std::move(observer);
    if (sender_) sender_->Observe(sentObserver_);
}

std::optional<TAttempt> TAttemptRecorder::FindResumable(const TPackageSnapshot& package,
                                                        const std::string& firstName,
                                                        const std::string& lastName) {
    // This machine's own file first: it holds every attempt begun here, the
    // newest state of each, whether or not the server has it yet.
    try {
        if (auto found = OnLocal([&](TResultsStore& local) {
                return local.FindResumable(package.Hash, firstName, lastName);
            }))
            return found;
    } catch (const TStoreError&) {
        // An unreadable file does not end the search: the connection is dropped and the server is
        // asked next.
        local_.reset();
    }
    if (!Server()) return std::nullopt;
    try {
        return FindOnServer(package, firstName, lastName);
    } catch (const TStoreError& e) {
        // Known at once, so the student is told before the first answer.
        remote_.reset();
        // Set together with the notice, so that TakeNotice does not repeat it when the sender
        // fails too.
        awayTold_ = true;
        notice_ = ServerAwayNotice;
        lastError_ = e.what();
        return std::nullopt;
    }
}

std::optional<TAttempt> TAttemptRecorder::FindOnServer(const TPackageSnapshot& package,
                                                       const std::string& firstName,
                                                       const std::string& lastName) {
    std::optional<TAttempt> found;
    if (Remote().MayReadAttempts()) {
        found = Remote().FindResumable(package.Hash, firstName, lastName);
    } else if (std::filesystem::exists(embeddedFile_)) {
        // A student's role finds only what this machine kept the token of.
        for (const std::string& token :
             Local().ServerAttemptsOf(package.Hash, firstName, lastName)) {
            auto attempt = Remote().Attempt(token);
            if (attempt && attempt->State == TAttemptState::Running) {
                found = std::move(attempt);
                break;
            }
            // A token is dropped when its attempt has ended on the server, or when neither the
            // server nor this file knows it. One missing on the server but present here is kept.
            if (attempt || !Local().Attempt(token)) Local().ForgetServerAttempt(token);
        }
    }
    // Known here as well: the file's state is the newer, and it is not running.
    if (found && Local().Attempt(found->Token)) return std::nullopt;
    return found;
}

// A failure is ignored: a token left behind costs one more lookup, and FindOnServer drops it once
// its attempt is seen to be ended.
void TAttemptRecorder::ForgetToken(const std::string& token) {
    if (!Server() || !std::filesystem::exists(embeddedFile_)) return;
    try {
        Local().ForgetServerAttempt(token);
    } catch (const TStoreError&) {
    }
}

// False means the attempt was not taken over: someone else holds it, it is nowhere to claim, or a
// store failed. `answers` is filled on success alone, with what was given before the break.
bool TAttemptRecorder::Resume(const TPackageSnapshot& package, const TAttempt& seen,
                              std::vector<TAnswer>& answers) {
    try {
        const std::string holder = TakeOverHolder(seen.Holder);
        enum class TClaim { NotHere, Claimed, Lost };
        // Claiming and reading the answers are one piece of work, so the answers are read after
        // the claim has succeeded.
        const TClaim claim = OnLocal([&](TResultsStore& local) {
            if (!local.Attempt(seen.Token)) return TClaim::NotHere;
            if (!local.ClaimAttempt(seen.Token, seen.Holder, holder)) return TClaim::Lost;
            answers_ = local.Answers(seen.Token);
            return TClaim::Claimed;
        });
        if (claim == TClaim::Lost) return false;
        if (claim == TClaim::NotHere) {
            // Begun on another machine: taken over on the server (the one
            // place that can tell two machines apart), then kept here.
            if (!Server() || !Remote().ClaimAttempt(seen.Token, seen.Holder, holder)) return false;
            answers_ = Remote().Answers(seen.Token);
            // The local copy gets the new holder and the raised count before it is saved, to match
            // attempt_ below: seen with Resumed 0 becomes 1 in both.
            TAttempt copy = seen;
            copy.Holder = holder;
            copy.Resumed += 1;
            OnLocal([&](TResultsStore& local) {
                local.SavePackage(package);
                local.CopyAttempt(copy, answers_);
            });
        }
        // Reached only after a successful claim, so a refused one leaves the recorder's package
        // and attempt as they were.
        package_ = package;
        attempt_ = seen;
        attempt_.Holder = holder;
        attempt_.Resumed += 1;
        answers = answers_;
        // The earlier losses are in the store already; the ones from now on
        // are added.
        focusLosses_.clear();
        active_ = true;
        begun_ = true;
        localFailed_ = false;
        Kick();
        return true;
    } catch (const TStoreError&) {
        remote_.reset();
        return false;
    }
}

// The file is tried first and the server only for an attempt unknown here. A store error is
// swallowed, and the token is forgotten either way, so the attempt is not offered again through
// it.
void TAttemptRecorder::Abandon(const TAttempt& seen) {
    try {
        const bool here = OnLocal([&](TResultsStore& local) {
            if (!local.Attempt(seen.Token)) return false;
            local.InterruptAttempt(seen.Token, seen.Holder);
            return true;
        });
        if (!here && Server()) Remote().InterruptAttempt(seen.Token, seen.Holder);
    } catch (const TStoreError&) {
        remote_.reset();
    }
    ForgetToken(seen.Token);
    Kick();
}

// Clearing active_ turns later writes into no-ops, so the test can go on without storage and the
// notice is not set again for each answer. localFailed_ stays until the next Begin or Resume.
void TAttemptRecorder::LocalFailed(const TStoreError& e) {
    active_ = false;
    localFailed_ = true;
    local_.reset();
    notice_ = NotSavedNotice;
    lastError_ = e.what();
}

// The common path of all writes but the queued answer. A takeover ends the recording without
// counting as a failure of the file; the sender is woken only after a write that succeeded.
template <typename F>
void TAttemptRecorder::Write(F&& write) {
    if (!active_) return;
    try {
        OnLocal([&](TResultsStore& local) { write(local); });
    } catch (const TAttemptTaken&) {
        active_ = false;
        notice_ = TakenNotice;
        return;
    } catch (const TStoreError& e) {
        LocalFailed(e);
        return;
    }
    Kick();
}

// The token names the attempt and the holder names this recorder's right to write it; later writes
// pass both. active_ must be set before Write, which ignores an inactive attempt.
void TAttemptRecorder::Begin(const TPackageSnapshot& package, TAttempt attempt) {
    package_ = package;
    attempt_ = std::move(attempt);
    attempt_.PackageHash = package.Hash;
    attempt_.Token = NewToken();
    attempt_.Holder = NewToken();
    attempt_.UpdatedAt = attempt_.StartedAt;
    attempt_.Waiting = Server();
    answers_.clear();
    focusLosses_.clear();
    active_ = true;
    begun_ = true;
    localFailed_ = false;
    Write([&](TResultsStore& store) {
        store.SavePackage(package_);
        store.BeginAttempt(attempt_);
    });
}

// Memory is updated before the write and whatever its outcome. UpdatedAt never goes back: at 5000,
// an answer stamped 3000 leaves it at 5000.
void TAttemptRecorder::Answer(const TAnswer& answer, const TProgress& progress, std::int64_t now) {
    answers_.push_back(answer);
    attempt_.Progress = progress;
    attempt_.UpdatedAt = std::max(attempt_.UpdatedAt, now);
    Write([&](TResultsStore& store) {
        store.RecordAnswer(attempt_.Token, attempt_.Holder, answer, progress);
    });
}

// Sorts a queued write's failure as Write does. Other standard exceptions are wrapped as a store
// error, so they too end the recording with a notice.
void TAttemptRecorder::WriteFailed(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TAttemptTaken&) {
        active_ = false;
        notice_ = TakenNotice;
    } catch (const TStoreError& e) {
        LocalFailed(e);
    } catch (const std::exception& e) {
        LocalFailed(TStoreError(e.what()));
    }
}

// `done` runs before the return when there is no queue or no active attempt, and otherwise when
// the queue reports back, so callers must cope with both. The completion uses this recorder, which
// must still exist then.
void TAttemptRecorder::AnswerThen(const TAnswer& answer, const TProgress& progress,
                                  std::int64_t now, std::function<void(bool kept)> done) {
    if (!shared_ || !active_) {
        Answer(answer, progress, now);
        done(Kept());
        return;
    }
    answers_.push_back(answer);
    attempt_.Progress = progress;
    attempt_.UpdatedAt = std::max(attempt_.UpdatedAt, now);
    // The write holds copies: the recorder goes on taking calls meanwhile.
    shared_->Submit(
        [token = attempt_.Token, holder = attempt_.Holder, answer, progress](TResultsStore& store) {
            store.RecordAnswer(token, holder, answer, progress);
        },
        [this, done = std::move(done)](std::exception_ptr failure) {
            // The failure is recorded first, so that Kept() is asked about the state after it.
            if (failure) WriteFailed(failure);
            done(Kept());
        });
}

void TAttemptRecorder::Progress(const TProgress& progress, std::int64_t now) {
    attempt_.Progress = progress;
    attempt_.UpdatedAt = std::max(attempt_.UpdatedAt, now);
    Write([&](TResultsStore& store) {
        store.RecordProgress(attempt_.Token, attempt_.Holder, progress, now);
    });
}

void TAttemptRecorder::TeacherPasswordFailed(std::int64_t at) {
    Write([&](TResultsStore& store) {
        store.TeacherPasswordFailed(attempt_.Token, attempt_.Holder, at);
    });
}

// Checked here as well as in Write, since the list in memory would otherwise grow after the
// attempt has closed.
void TAttemptRecorder::FocusLost(std::int64_t at) {
    if (!active_) return;
    focusLosses_.push_back(at);
    Write([&](TResultsStore& store) { store.FocusLost(attempt_.Token, attempt_.Holder, at); });
}

void TAttemptRecorder::End(TAttemptState state, std::int64_t endedAt, const TProgress& progress,
                           const std::string& grade, const std::string& gradeRule) {
    attempt_.Progress = progress;
    // As in the file: the clock set back does not take it back.
    attempt_.UpdatedAt = std::max(attempt_.UpdatedAt, endedAt);
    attempt_.State = state;
    attempt_.EndedAt = endedAt;
    attempt_.Grade = grade;
    attempt_.GradeRule = gradeRule;
    // The write comes before active_ is cleared, or it would be skipped. The token goes last: an
    // ended attempt is not to be offered for resuming.
    Write([&](TResultsStore& store) {
        store.EndAttempt(attempt_.Token, attempt_.Holder, state, endedAt, progress, grade,
                         gradeRule);
    });
    active_ = false;
    ForgetToken(attempt_.Token);
}

}  // namespace kvelta::results
