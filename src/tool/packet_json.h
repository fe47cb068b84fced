#pragma once
// A package as JSON for the command-line tool: the model's own field names,
// UTF-8 text, the 32-bit weight widened to a JSON number. Keys keep the
// model's order so that a dump reads like the record it describes.

#include <nlohmann/json.hpp>

#include "model/packet.h"
#include "platform/errors.h"

namespace kvelta {

using TPacketJson = nlohmann::ordered_json;

// JSON that does not describe a package; what() names the place ("question 3,
// Answers[2]: ...") in UTF-8.
class EPacketJsonError : public EKveltaError {
public:
    using EKveltaError::EKveltaError;
};

TPacketJson PacketToJson(const TPacketInfo& packet);

// The inverse of PacketToJson. Every key is optional except that the types
// must fit; "Number" and "Count", when given, must agree with the lengths of
// "Questions" and "Answers". Texts that Windows-1251 cannot hold, unknown keys
// and out-of-range numbers are errors, never silently changed.
TPacketInfo PacketFromJson(const TPacketJson& json);

}  // namespace kvelta
