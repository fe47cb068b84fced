#pragma once
// The in-memory test package. Every string is Windows-1251 bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/packet_text.h"
#include "model/sequence.h"
#include "model/test_settings.h"

namespace kvelta {

enum : std::int8_t {
    qtSelectText = 0,
    qtSelectPicture = 1,
    qtCompletion = 2,
    qtMatching = 3,
    qtSequence = 4,
    qtSeveralRight = 5,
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
    // What each picture shows, for pupils who cannot see it: the slots'
    // texts joined by '\t', trailing empty ones dropped, so a question
    // without descriptions holds nothing. Read and write it through
    // PictureText and SetPictureText.
    TPacketText PictureTexts;
    TSequence<std::string> Answers;

    bool operator==(const TQuestProperties&) const = default;
};

struct TPacketInfo {
    std::string Title;
    std::string Theme;
    std::int32_t Number = 0;
    TSequence<TQuestProperties> Questions;
    // Read from and written to the package's own section; see test_settings.h.
    TTestSettings Settings;

    bool operator==(const TPacketInfo&) const = default;
};

// The author's description of picture slot m (0-based), "" when none.
std::string PictureText(const TQuestProperties& question, std::int32_t m);
// Sets it; tabs and line ends become blanks, as a description is one line.
void SetPictureText(TQuestProperties& question, std::int32_t m, std::string_view text);

// A question as the question-type dialog creates it: RightAnswer "0", no
// answers, except six empty picture slots for qtSelectPicture.
TQuestProperties NewQuestion(std::int8_t type);

// The status-bar label of a type code (" - Выбор из текста"), UTF-8; "" for unknown codes.
const char* TypeLabelUtf8(std::int8_t type);
// The type dialog's choice ("Выбор из текста"), UTF-8; "" for unknown codes.
const char* TypeNameUtf8(std::int8_t type);

}  // namespace kvelta
