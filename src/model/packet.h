#pragma once
// The in-memory test package. Every string is Windows-1251 bytes.

#include <cstdint>
#include <string>

#include "model/sequence.h"

namespace kvelta {

enum : std::int8_t {
    qtSelectText = 0,
    qtSelectPicture = 1,
    qtCompletion = 2,
    qtMatching = 3,
    qtSequence = 4,
};

// Number of picture slots of a select-from-pictures question.
inline constexpr std::int32_t PictureSlotCount = 6;

struct TQuestProperties {
    std::int8_t Type = qtSelectText;
    std::string Question;
    std::string RightAnswer;
    std::int32_t Count = 0;
    TSequence<std::string> Answers;
    float Weight = 0.0f;
    std::string HelpFile;
    std::string HelpContext;

    bool operator==(const TQuestProperties&) const = default;
};

struct TPacketInfo {
    std::string Title;
    std::string Theme;
    std::int32_t Number = 0;
    TSequence<TQuestProperties> Questions;

    bool operator==(const TPacketInfo&) const = default;
};

// A question as the question-type dialog creates it: RightAnswer "0", no
// answers, except six empty picture slots for qtSelectPicture.
TQuestProperties NewQuestion(std::int8_t type);

// The status-bar label of a type code (" - Выбор из текста"), UTF-8; "" for unknown codes.
const char* TypeLabelUtf8(std::int8_t type);
// The type dialog's choice ("Выбор из текста"), UTF-8; "" for unknown codes.
const char* TypeNameUtf8(std::int8_t type);

}  // namespace kvelta
