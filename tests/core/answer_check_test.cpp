/*
 * Tables of question, answer and expected verdict drive CheckAnswer, and a closing test feeds
 * verdicts to ApplyVerdict to pin the running totals. Verdicts hands its Windows-1251 bytes
 * straight to the check, while the tables of typed text go through ExpectTyped, which converts
 * both sides from UTF-8 and picks the shape of the answer by question type. Tests share no state;
 * each builds its questions from a type, a key and a weight.
 */
#include "tester/answer_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/packet.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "student_answers.h"
#include "tester/test_state.h"

namespace kvelta {
namespace {

using test::Slot;
using test::Text;
using test::Texts;

// Only the key and the weight are replaced, so the option count and the rest of what a case relies
// on are what NewQuestion gives. The key is taken as bytes; Cyrillic must already be in
// Windows-1251 here.
TQuestProperties Question(std::int8_t type, std::string rightAnswer, float weight = 1.0f) {
    TQuestProperties q = NewQuestion(type);
    q.RightAnswer = std::move(rightAnswer);
    q.Weight = weight;
    return q;
}

// Right is the verdict with the hint closed; with it opened the same case is expected to be wrong
// whatever Right says.
struct CheckCase {
    const char* Name;
    TQuestProperties Question;
    TStudentAnswer Answer;
    bool Right;
};

TEST(AnswerCheck, Verdicts) {
    // "Москва" and "  МОСКВА " in Windows-1251.
    const std::string moscow = "\xCC\xEE\xF1\xEA\xE2\xE0";
    // The blank after \xC0 is also what ends that escape; a hex digit in its place would be read
    // as part of it.
    const std::string moscowUpper = "  \xCC\xCE\xD1\xCA\xC2\xC0 ";
    // Select keys count from 1 and slots from 0, so key "2" fits Slot(1), and key "0" names no
    // slot at all. A completion edit holding blanks equals an empty key, yet a missing edit is
    // wrong. Matching letters are lower-cased before sorting: sorting "Ba" first leaves "Ba",
    // since capitals have lower codes, and lower-casing then gives "ba", which would not equal
    // "ab".
    const CheckCase cases[] = {
        {"select text, right option", Question(qtSelectText, "2"), Slot(1), true},
        {"select text, other option", Question(qtSelectText, "2"), Slot(0), false},
        {"select text, nothing checked", Question(qtSelectText, "2"), {}, false},
        {"select text, right answer 0", Question(qtSelectText, "0"), Slot(0), false},
        {"select text, right answer past options", Question(qtSelectText, "7"), Slot(5), false},
        {"select picture, slot 3 (empty slot 1 counts)", Question(qtSelectPicture, "3"), Slot(2),
         true},
        {"select picture, nothing chosen", Question(qtSelectPicture, "3"), {}, false},
        // No choice is wrong before the right answer is read, so even a
        // malformed one cannot raise here.
        {"select text, nothing checked, malformed key", Question(qtSelectText, "x"), {}, false},

        {"completion, blanks and case", Question(qtCompletion, "Paris"), Text("  pARIS\t"), true},
        {"completion, Cyrillic case", Question(qtCompletion, moscow), Text(moscowUpper), true},
        {"completion, inner blank", Question(qtCompletion, "Paris"), Text("Pa ris"), false},
        {"completion, no edit", Question(qtCompletion, "Paris"), {}, false},
        {"completion, empty vs empty", Question(qtCompletion, ""), Text("  "), true},

        {"matching, b, a and C", Question(qtMatching, "ab;c"), Texts({"b, a", "C"}), true},
        {"matching, plain", Question(qtMatching, "ab;c"), Texts({"ab", "c"}), true},
        {"matching, swapped", Question(qtMatching, "ab;c"), Texts({"c", "ab"}), false},
        {"matching, lower-cased before sorted", Question(qtMatching, "ab;c"), Texts({"Ba", "c"}),
         true},
        {"matching, blanks in the pieces", Question(qtMatching, " a, b ; c ;"), Texts({"ba", "c"}),
         true},
        {"matching, extra pieces ignored", Question(qtMatching, "a;b;c"), Texts({"a", "b"}), true},
        {"matching, too few pieces", Question(qtMatching, "a"), Texts({"a", "b"}), false},
        {"matching, no pieces for empty edits", Question(qtMatching, "a"), Texts({"a", ""}), true},
        {"matching, no edit at all", Question(qtMatching, "ab;c"), Texts({}), false},

        {"sequence, no separators", Question(qtSequence, "3,1,2"), Text("312"), true},
        {"sequence, blanks", Question(qtSequence, "3,1,2"), Text(" 3 1 2 "), true},
        {"sequence, wrong order", Question(qtSequence, "3,1,2"), Text("321"), false},
        {"sequence, letters in other case", Question(qtSequence, "B, a"), Text("ba"), true},
        {"sequence, no Answer control", Question(qtSequence, "312"), {}, false},

        {"unknown type", Question(7, "1"), Slot(0), false},
    };
    for (const auto& c : cases) {
        // The same case runs twice, so the malformed key with nothing chosen must get through the
        // hinted run without raising as well.
        EXPECT_EQ(CheckAnswer(c.Question, c.Answer, false), c.Right) << c.Name;
        // With the hint opened every answer is wrong.
        EXPECT_FALSE(CheckAnswer(c.Question, c.Answer, true)) << c.Name;
    }
}

// Cases written in UTF-8 for reading; the check sees Windows-1251 bytes.
struct TypedCase {
    const char* Key;
    const char* Typed;
    bool Right;
};

// A matching question gets an answer of exactly one row, so its key must describe one row too;
// other types get the single text. A failure prints the UTF-8 originals, as the converted bytes
// would be unreadable.
void ExpectTyped(std::int8_t type, const TypedCase& c) {
    const TQuestProperties q = Question(type, Utf8ToCp1251(c.Key));
    const std::string typed = Utf8ToCp1251(c.Typed);
    const bool right = type == qtMatching ? CheckAnswer(q, Texts({typed}), false)
                                          : CheckAnswer(q, Text(typed), false);
    EXPECT_EQ(right, c.Right) << "key «" << c.Key << "», typed «" << c.Typed << "»";
}

TEST(AnswerCheck, CompletionReadsRussianAsWritten) {
    // Letters ё and е count as one, but о for ё stays wrong. A run of blanks or tabs equals one
    // blank, though the blank between words may not vanish. One period at the end is forgiven on
    // either side, even after a blank; a second one is not, nor is a period inside, so "3.5" and
    // "35" differ. A key of "." is not reduced to an empty one.
    const TypedCase cases[] = {
        {"Чёрное", "Черное", true},
        {"Черное", "чёрное", true},
        {"ЁЛКА", "елка", true},
        {"Ёлка", "Елка", true},
        {"Чёрное", "Чорное", false},
        {"Северный Ледовитый", "северный  ледовитый", true},
        {"Северный Ледовитый", "северный	ледовитый", true},
        {"Северный Ледовитый", "северный ледовитый", true},
        {"Северный  Ледовитый", "  северный ледовитый ", true},
        {"Северный Ледовитый", "СеверныйЛедовитый", false},
        {"Москва", "Москва.", true},
        {"Москва.", "москва", true},
        {"Москва", "Москва .", true},
        {"Москва", "Москва..", false},
        {"т. д.", "т. д", true},
        {"3.5", "3,5", false},
        {"35", "3.5", false},
        {".", "", false},
        {"Москва", "Москва!", false},
    };
    for (const auto& c : cases) ExpectTyped(qtCompletion, c);
}

TEST(AnswerCheck, MatchingTypedLettersAsShown) {
    // Look-alikes are folded in the key as well as in the typed text. A semicolon the pupil types
    // is a mere separator inside the row, whereas in a key it ends the row. Repeats are kept, so
    // "aab" is not "ab", and a plus sign is no separator.
    const TypedCase cases[] = {
        // Cyrillic look-alikes of the Latin labels, either case.
        {"ac", "ас", true},
        {"ac", "АС", true},
        {"ас", "ca", true},
        {"e", "е", true},
        {"Ca", "ac", true},
        {"ab", "Ba", true},
        // Letters that look alike in one case only are not taken for the label.
        {"b", "в", false},
        {"b", "ь", false},
        {"h", "н", false},
        // Separators of any kind, the bracket of "b)" included.
        {"abc", "a; b. c", true},
        {"abc", "a-b-c", true},
        {"ab", "b), a)", true},
        {"ab", "(a) (b)", true},
        {"ab", "a – b", true},
        {"a b", "b,a", true},
        // A letter more, a letter less or another letter stays wrong.
        {"ab", "aab", false},
        {"ab", "a", false},
        {"ab", "ad", false},
        {"ab", "a+b", false},
    };
    for (const auto& c : cases) ExpectTyped(qtMatching, c);
}

TEST(AnswerCheck, SequenceAsListOfElements) {
    // Elements are compared one by one, not as joined text: "1,11" and "11,1" both join to "111"
    // and still differ. Text without separators falls apart into characters, so "1012" gives 1, 0,
    // 1, 2 and cannot equal the three elements of "10,1,2". A single separator turns that off:
    // "1012345678 9" is two elements.
    const TypedCase cases[] = {
        // Separators of any kind, on either side.
        {"3,1,4,5,2", "3-1-4-5-2", true},
        {"3,1,4,5,2", "3;1;4;5;2", true},
        {"3,1,4,5,2", "3.1.4.5.2", true},
        {"3,1,4,5,2", "3 1 4 5 2", true},
        {"3,1,4,5,2", "3, 1, 4, 5, 2.", true},
        {"3,1,4,5,2", "3	1 4 — 5 2", true},
        {"3,1,4", "3,1,4,5", false},
        {"3,1,4,5", "3,1,4", false},
        // Written without separators, one character is one element.
        {"3,1,2", "312", true},
        {"312", "3-1-2", true},
        {"31452", "31452", true},
        {"312", "321", false},
        // Elements of two digits cannot run together.
        {"10,1,2,3,4,5,6,7,8,9", "10 1 2 3 4 5 6 7 8 9", true},
        {"10,1,2,3,4,5,6,7,8,9", "101,2,3,4,5,6,7,8,9", false},
        {"10,1,2,3,4,5,6,7,8,9", "1012345678 9", false},
        {"10,1,2", "1012", false},
        {"1,11", "11,1", false},
        // Letters as elements, case-free.
        {"в,а,б", "ВАБ", true},
        {"в,а,б", "в а б", true},
        {"в,а,б", "б,а,в", false},
        {"B, a", "ba", true},
    };
    for (const auto& c : cases) ExpectTyped(qtSequence, c);
}

TEST(AnswerCheck, MalformedSelectRightAnswerRaisesOnlyWhenChosen) {
    for (std::int8_t type : {qtSelectText, qtSelectPicture}) {
        const TQuestProperties q = Question(type, "two");
        // A key that is no number surfaces as an error once an option is chosen, not as a wrong
        // answer charged to the pupil.
        EXPECT_THROW(CheckAnswer(q, Slot(1), false), EConvertError);
        EXPECT_FALSE(CheckAnswer(q, {}, false));
    }
}

TEST(AnswerCheck, ScoringKeepsCountAndWeightsApart) {
    TTestState state;
    // One half is exact in binary, so the sum below can be compared with plain equality.
    const TQuestProperties half = Question(qtSequence, "1", 0.5f);
    for (int i = 0; i < 3; ++i) ApplyVerdict(state, half, i, true);
    ApplyVerdict(state, half, 3, false);
    ApplyVerdict(state, half, 11, false);
    // RightCount goes up by one for each right answer whatever its weight, while TotalScore adds
    // weights: 3 times 0.5 is 1.5.
    EXPECT_EQ(state.RightCount, 3.0);
    EXPECT_EQ(state.TotalScore, 1.5);
    // Indexes passed in count from 0 and the list from 1, each number led by a blank: 3 and 11
    // become " 4 12".
    EXPECT_EQ(state.WrongAnswers, " 4 12");

    // The weight counts as the teacher typed it, not as its 32-bit value widened.
    TTestState tenth;
    ApplyVerdict(tenth, Question(qtSequence, "1", 0.1f), 0, true);
    // Widening 0.1f gives about 0.1000000015, so this equality fails if the float is simply added
    // to a double.
    EXPECT_EQ(tenth.TotalScore, 0.1);
    EXPECT_EQ(tenth.Score.Text(','), "0,1");
    // Right and wrong verdicts alike are noted here, as indexes from 0 in the order they were
    // applied.
    EXPECT_EQ(state.Judged, (std::vector<std::int32_t>{0, 1, 2, 3, 11}));

    state.Reset();
    EXPECT_EQ(state.RightCount, 0.0);
    EXPECT_EQ(state.WrongAnswers, "");
}

}  // namespace
}  // namespace kvelta
