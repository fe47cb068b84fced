#pragma once
// The in-memory test package. Every string is Windows-1251 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // What drawing and shuffling need of the question: its group, its set of
    // near-duplicates and its pinned options, as "group\tset\tpins" with
    // trailing empty parts dropped, so an unmarked question holds nothing.
    // Read and write it through the functions below.
    TPacketText Marks;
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

// The question's group (a short name the teacher gives), "" when none.
std::string QuestionGroup(const TQuestProperties& question);
void SetQuestionGroup(TQuestProperties& question, std::string_view group);
// The set of near-duplicates the question belongs to, "" when none.
std::string NearDuplicateSet(const TQuestProperties& question);
void SetNearDuplicateSet(TQuestProperties& question, std::string_view set);
// The options (0-based) that keep their place when options are shuffled, ascending.
std::vector<std::int32_t> PinnedOptions(const TQuestProperties& question);
bool IsPinned(const TQuestProperties& question, std::int32_t m);
void SetPinned(TQuestProperties& question, std::int32_t m, bool pinned);
// The pins as the file keeps them: 1-based numbers separated by one blank.
std::string PinnedText(const TQuestProperties& question);
// Sets the pins from that text; numbers out of 1..64, repeats and anything
// else are ignored, so a damaged value pins nothing rather than failing.
void SetPinnedText(TQuestProperties& question, std::string_view text);

// A question as the question-type dialog creates it: RightAnswer "0", no
// answers, except six empty picture slots for qtSelectPicture.
TQuestProperties NewQuestion(std::int8_t type);

// The status-bar label of a type code (" - Выбор из текста"), UTF-8; "" for unknown codes.
const char* TypeLabelUtf8(std::int8_t type);
// The type dialog's choice ("Выбор из текста"), UTF-8; "" for unknown codes.
const char* TypeNameUtf8(std::int8_t type);

}  // namespace kvelta
