#pragma once
// One descriptor per question type: everything the core needs to know about
// a type, in one place, so that a new type is a new descriptor and one entry
// in the registry (question_kinds.cpp) rather than a hunt for every switch.
// The windows keep a registry of their own (src/editors/editor_pages.h) for
// the editing page of each type. The tool's JSON form needs no entry: it is
// the record's fields as they are, for every type alike.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/packet.h"
#include "model/student_answer.h"

namespace kvelta {

// What the pupil's answer is made of (which member of TStudentAnswer holds
// it): the class service reads a pupil's answer, and one back from the
// store, by this.
enum class TAnswerShape : std::uint8_t {
    Choice,  // one option, by its slot
    Text,    // one typed text
    Rows,    // one text a row
};

// What the first Count entries of Answers are.
enum class TEntryUse : std::uint8_t {
    Options,   // texts to choose from; RightAnswer is the 1-based number of one
    Pictures,  // picture files in fixed slots, "" for an empty one; RightAnswer as for options
    Unused,    // no entries
    Columns,   // two ";"-joined lists, left and right; RightAnswer one piece a left item
    Elements,  // the elements to put in order; RightAnswer the order
};

// How a type travels in a question-exchange format: the format's own kind of
// question it becomes, or None (with the reason in the descriptor).
enum class TExchangeForm : std::uint8_t {
    None,
    TextChoice,     // one right option among texts
    PictureChoice,  // one right option among pictures
    ShortAnswer,    // one right text
    Matching,       // rows joined to items of a second column
    Ordering,       // elements put in order; "element -> place" rows where there is no ordering
    SeveralChoice,  // several right options among texts, each with its share of the grade
};

// What a shuffle of the test moves in a question of the type, per pupil.
enum class TShuffleUse : std::uint8_t {
    None,         // nothing: the order is the question's own
    Entries,      // the options (or picture slots); a choice is one entry's number
    RightColumn,  // the right column of a matching question, lettered a, b, c…
};

struct TExchangeCarriage {
    TExchangeForm Form = TExchangeForm::None;
    // Why the format cannot carry the type (UTF-8, the note after "Вопрос N: "); "" when it can.
    const char* Refusal = "";
};

struct TQuestionKind {
    std::int8_t Code;
    // The type dialog's choice ("Выбор из текста") and the status bar's
    // label (" - Выбор из текста"), UTF-8.
    const char* NameUtf8;
    const char* LabelUtf8;
    // The type as the class service names it to its pupils' pages.
    const char* ServiceName;

    TAnswerShape Shape;
    TEntryUse Entries;
    // Entries a new question starts with (six empty picture slots), and the
    // number of slots a choice is counted over when it is fixed (0: Count).
    std::int32_t StartEntries;
    std::int32_t FixedSlots;

    // Right or wrong, the hint aside. May throw EConvertError for a key
    // that is not a number (select questions, once a choice is made).
    bool (*Judge)(const TQuestProperties& question, const TStudentAnswer& answer);
    // The review's texts (Windows-1251): the pupil's answer as a pupil
    // reads it ("" for nothing usable), and the key the same way.
    std::string (*GivenText)(const TQuestProperties& question, const TStudentAnswer& answer);
    std::string (*RightText)(const TQuestProperties& question);
    // The share (0 to 1) of the weight an answer that is not right still
    // earns; nullptr for a type that is right or wrong only.
    double (*Credit)(const TQuestProperties& question, const TStudentAnswer& answer) = nullptr;

    TExchangeCarriage Moodle;
    TExchangeCarriage Gift;
    TExchangeCarriage Aiken;

    TShuffleUse Shuffle = TShuffleUse::None;

    // Versions of the program from before the type do not open a package holding it.
    bool NewerThanOlderVersions = false;

    // RightAnswer names one of the entries by its 1-based number.
    bool KeyNamesEntry() const {
        return Shape == TAnswerShape::Choice &&
               (Entries == TEntryUse::Options || Entries == TEntryUse::Pictures);
    }
    // The entries a choice is counted over: the fixed slots, or Count.
    std::int32_t ChoiceSlots(const TQuestProperties& question) const {
        return FixedSlots > 0 ? FixedSlots : question.Count;
    }
};

// Every type, in the order of the type dialog (which is the order of the codes).
std::span<const TQuestionKind> QuestionKinds();

// The descriptor of a type code; nullptr for a code no type has (a
// hand-edited package), which every caller treats as "nothing to do".
const TQuestionKind* FindQuestionKind(std::int32_t code);

// The key of a question with several right options: the 1-based numbers of
// the right ones, ascending and without repeats, and whether the teacher
// gives partial credit. In the file it is "1 3 4", or "%1 3 4" with partial
// credit; numbers outside 1..Count are kept, so the package check can name them.
struct TSeveralKey {
    std::vector<int> Right;
    bool Partial = false;
};
TSeveralKey ReadSeveralKey(std::string_view rightAnswer);
std::string SeveralKeyText(const TSeveralKey& key);
// The pupil's chosen options of such a question, from the answer's text
// ("2 3"; "" when nothing is chosen), and back.
std::vector<int> ChosenOptions(const TStudentAnswer& answer);
std::string ChosenText(const std::vector<int>& numbers);

// Whether some question of the package is of a type older versions refuse.
bool OlderVersionsRefuse(const TPacketInfo& packet);

// Whether a question's entries name picture files (copied beside the package).
bool HoldsPictures(const TQuestProperties& question);

}  // namespace kvelta
