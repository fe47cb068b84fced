#pragma once
// One class taking one test through the service: the package with its key,
// the class code, the pupils' attempts and their answers. Pupils get the
// questions without the key; every answer is checked here with the tester's
// own code and recorded in the results store (local-first) before it is
// acknowledged. A refused request changes nothing. Plain C++, no sockets:
// the HTTP layer hands each request to Handle and writes back the reply.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/packet.h"
#include "model/sealed_packet.h"
#include "results/attempt_recorder.h"
#include "service/class_room.h"
#include "service/code_guard.h"
#include "service/question_form.h"
#include "service/service_limits.h"
#include "service/teacher_accounts.h"
#include "service/teacher_sessions.h"

namespace kvelta::service {

inline constexpr const char* ProtocolVersion = "1";
// The header every reply carries the version in, and a client may send its own in.
inline constexpr const char* ProtocolHeader = "Kvelta-Protocol";
inline constexpr const char* SessionsFileName = "sessions.json";
// The teacher's token of the running service (0600 in its folder).
inline constexpr const char* TeacherTokenFileName = "teacher-token";

// The package as the service holds it: the model and the file's bytes with
// its pictures (a plain package's pictures are read from beside it).
struct TServicePackage {
    TPacketInfo Packet;
    TSealedContents Contents;
};
// A plain .tst, or a sealed .tstx opened with `password`. EKveltaError
// (Russian) when it cannot be read or a picture is missing.
TServicePackage LoadServicePackage(const std::filesystem::path& file,
                                   const std::optional<std::string>& password);

struct TServiceOptions {
    std::filesystem::path DataDir;  // results.sqlite and sessions.json live here
    // "" = the embedded store in DataDir; a PostgreSQL URI; or the path of
    // another SQLite store (the teacher's application passes its own).
    std::string StoreLocation;
    bool ShowRightAnswers = false;  // the review after the finish carries the key
    // The teacher's session: whoever holds this token may act on the class
    // (/v1/teacher/...). "" = no teacher actions over the network.
    std::string TeacherToken;
    std::int64_t TimeLimitMs = 0;  // per attempt, 0 = untimed
    bool WaitForStart = false;     // pupils wait for the teacher's start
    // How a reply written after a durable commit reaches the thread that
    // handles requests. Empty: every request is answered before Handle
    // returns (each write waits for its commit).
    results::TGroupCommit::TPost Post;
};

struct TRequest {
    std::string Method;         // "GET", "POST"
    std::string Path;           // "/v1/join", percent-encoded as received
    std::string Authorization;  // the header's value ("Bearer <secret>")
    std::string Body;
    std::string Address;        // the peer's address, for limits and the log
    std::int64_t Now = 0;       // ms since the epoch
    std::string Protocol = {};  // the client's Kvelta-Protocol header ("" = none sent)
};

struct TReply {
    int Status = 200;
    std::string ContentType = "application/json; charset=utf-8";
    std::string Body;
    std::string Log;  // a line for the service's log ("" = nothing to say); never a secret
};

// One line of the teacher's view of the class.
struct TPupilSummary {
    std::string FirstName;
    std::string LastName;
    int Answered = 0;   // questions with an answer
    std::string Grade;  // "" while the attempt runs
};

class TClassService {
public:
    // Takes up every attempt of this package that the sessions file names and
    // the store holds as running. TStoreError when the store cannot be opened.
    TClassService(TServicePackage package, TServiceOptions options, std::int64_t now);
    ~TClassService();

    const std::string& Code() const { return code_; }
    bool IsOpen() const { return open_; }
    void SetOpen(bool open) { open_ = open; }
    int AttemptCount() const { return static_cast<int>(attempts_.size()); }
    // Attempts taken up again from the store at start.
    int ResumedCount() const { return resumed_; }
    const results::TPackageSnapshot& Snapshot() const { return snapshot_; }

    // The class as it stands, in the order the pupils joined.
    std::vector<TPupilSummary> Summary() const;

    // Never throws: every failure is an error reply.
    TReply Handle(const TRequest& request);
    // The same, answered through `reply`: with a post function in the
    // options, an answer is replied to (on this thread, through it) once it
    // is durable, committed together with the other pupils' answers of the
    // moment, and the thread goes on meanwhile; otherwise before returning.
    void Handle(const TRequest& request, std::function<void(TReply)> reply);
    // The recording path's figures: commits and the writes they held.
    results::TGroupCounts CommitCounts() const;

    // The teacher's table, in the order the pupils joined. Attempts whose
    // time ran out by `now` are ended first.
    std::vector<TPupilView> Live(std::int64_t now);
    bool Started() const { return clock_.Started(); }

    // The teacher's actions. An attempt is named by its store token; each
    // throws TServiceError (nothing changed) when it cannot be done.
    void StartTest(std::int64_t now);
    void StopTest(std::int64_t now);
    void AddTime(const std::string& attempt, int minutes);
    void EndAttempt(const std::string& attempt, std::int64_t now);
    // Only after this may a join with the same names take the running
    // attempt over (with a new secret; the old one is refused from then).
    void AllowContinueElsewhere(const std::string& attempt);
    // Ends every running attempt and closes the class for joining.
    void EndClass(std::int64_t now);

private:
    struct TPupil;

    // Where the attempts are committed first, and what the recorder sends on.
    std::filesystem::path StoreFile() const;
    std::string RecorderLocation() const;

    // TServiceError for a request in a version this service does not speak.
    void CheckVersion(const TRequest& request) const;
    TReply Info() const;
    TReply Join(const TRequest& request);
    TReply Questions(TPupil& pupil, std::int64_t now) const;
    TReply TakeOver(TPupil& pupil, const TRequest& request);
    TReply Answer(TPupil& pupil, const TRequest& request);
    // Checks and records the answer; `reply` is told once it is durable
    // (later when `later`, else before returning). Refusals are thrown.
    // `reply` is taken only once the answer is on its way.
    void AnswerThen(TPupil& pupil, const TRequest& request, bool later,
                    std::function<void(TReply)>& reply);
    void Replied(TPupil& pupil);
    TReply Finish(TPupil& pupil, std::int64_t now);
    // The picture of one of the attempt's picture options, by its id.
    TReply Picture(const TPupil& pupil, const std::string& id) const;

    TPupil& Authorize(const TRequest& request);
    TReply Teacher(const TRequest& request);
    // A teacher's own account on a school server: the password for a session.
    TReply Login(const TRequest& request);
    TReply Logout(const TRequest& request, const std::string& account);
    // Who may act on the class: "" for the window's token of this start, the
    // account's name for a session; throws TServiceError otherwise.
    std::string AuthorizeTeacher(const TRequest& request);
    TReply Focus(TPupil& pupil, const TRequest& request);
    nlohmann::json ClassJson(std::int64_t now);
    TPupil& Attempt(const std::string& token);
    TPupilView ViewOf(const TPupil& pupil, std::int64_t now) const;
    // Grades and ends a running attempt in the store, then keeps its result.
    void Close(TPupil& pupil, results::TAttemptState state, const std::string& rule,
               std::int64_t now);
    void Expire(std::int64_t now);
    std::optional<std::int64_t> TimeLeftOf(const TPupil& pupil, std::int64_t now) const;
    nlohmann::json QuestionList(const TPupil& pupil) const;
    // The attempt's order of a matching question's right column (empty for
    // other types): from the attempt's seed, so the same after a restart.
    TColumnOrder RightOrder(const TPupil& pupil, std::int32_t index) const;
    results::TProgress ProgressOf(const TPupil& pupil, std::int64_t now) const;
    nlohmann::json Judge(TPupil& pupil) const;
    void SaveSessions() const;
    void TakeUpAttempts(std::int64_t now);

    TServicePackage package_;
    TServiceOptions options_;
    results::TPackageSnapshot snapshot_;
    std::string code_;
    bool open_ = true;
    int resumed_ = 0;
    TCodeGuard guard_;
    TClassClock clock_;
    std::string teacherHash_;
    TTeacherAccounts accounts_;
    TTeacherSessions sessions_;
    TCodeGuard loginsByAddress_{MaxLoginFailures, LoginFailureWindowMs};
    TCodeGuard loginsByName_{MaxLoginFailures, LoginFailureWindowMs};
    // One sender to the server for the whole class, and one committer that
    // gathers every pupil's writes.
    std::unique_ptr<results::TStoreSender> sender_;
    std::unique_ptr<results::TGroupCommit> commit_;
    std::vector<std::unique_ptr<TPupil>> attempts_;
    // The time of the latest request seen: one that waited behind an answer
    // is answered as of then, not as of its arrival, so that what it says of
    // the class's clock agrees with what the class did meanwhile.
    std::int64_t latestNow_ = 0;
};

}  // namespace kvelta::service
