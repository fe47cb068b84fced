#pragma once
// One pupil's attempt as the service holds it: shared by the pupils'
// requests and the teacher's actions, which live in their own files.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "results/attempt_recorder.h"
#include "service/class_room.h"
#include "service/class_service.h"
#include "tester/answer_check.h"

namespace kvelta::service {

struct TClassService::TPupil {
    std::string Token;
    std::string SecretHash;
    std::string Seed;
    std::string FirstName;
    std::string LastName;
    std::int64_t StartedAt = 0;
    std::unique_ptr<results::TAttemptRecorder> Recorder;
    std::vector<results::TAnswer> Answers;          // as given, by Seq
    std::map<std::int32_t, TStudentAnswer> Latest;  // by package index
    std::optional<nlohmann::json> Result;           // once finished
    TLiveRecord Live;
    // An answer is on its way to the disk: the pupil's next requests wait
    // behind it, so each is answered as the store then stands.
    bool Pending = false;
    std::vector<std::pair<TRequest, std::function<void(TReply)>>> Queue;
};

}  // namespace kvelta::service
