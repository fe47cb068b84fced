#pragma once
// The in-memory test package. Every string is Windows-1251 bytes.

#include <cstdint>
#include <string>

#include "model/packet_text.h"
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

// Kept small: a package may hold half a million questions. The texts are
// TPacketText (eight bytes each), the answers cost nothing until set, and
// the members are ordered so that no padding is wasted between them.
struct TQuestProperties {
    std::int8_t Type = qtSelectText;
    std::int32_t Count = 0;
    float Weight = 0.0f;
    TPacketText Question;
    TPacketText RightAnswer;
    TPacketText HelpFile;
    TPacketText HelpContext;
    TSequence<std::string> Answers;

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
