#pragma once
// One class taking one test through the service: the package with its key,
// the class code, the pupils' attempts and their answers. Pupils get the
// questions without the key; every answer is checked here with the tester's
// own code and recorded in the results store (local-first) before it is
// acknowledged. A refused request changes nothing. Plain C++, no sockets:
// the HTTP layer hands each request to Handle and writes back the reply.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/packet.h"
#include "model/sealed_packet.h"
#include "results/attempt_recorder.h"
#include "service/code_guard.h"
#include "service/question_form.h"

namespace kvelta::service {

inline constexpr const char* ProtocolVersion = "1";
inline constexpr const char* SessionsFileName = "sessions.json";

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
    std::string StoreLocation;      // "" = the embedded store; a PostgreSQL URI otherwise
    bool ShowRightAnswers = false;  // the review after the finish carries the key
};

struct TRequest {
    std::string Method;         // "GET", "POST"
    std::string Path;           // "/v1/join", percent-encoded as received
    std::string Authorization;  // the header's value ("Bearer <secret>")
    std::string Body;
    std::string Address;   // the peer's address, for limits and the log
    std::int64_t Now = 0;  // ms since the epoch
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

private:
    struct TPupil;

    TReply Info() const;
    TReply Join(const TRequest& request);
    TReply Questions(TPupil& pupil) const;
    TReply Answer(TPupil& pupil, const TRequest& request);
    TReply Finish(TPupil& pupil, std::int64_t now);
    TReply Picture(const std::string& encodedName) const;

    TPupil& Authorize(const TRequest& request);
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
    std::vector<std::unique_ptr<TPupil>> attempts_;
};

}  // namespace kvelta::service
