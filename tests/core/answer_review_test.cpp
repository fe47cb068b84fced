/*
 * Texts for a review of given and right answers are compared with their expected wording, and
 * ReviewRule is checked for when they may appear. Questions and typed answers start as UTF-8
 * literals, W turns them into Windows-1251 for the functions under test, and U turns results back
 * for comparison.
 */
#include "tester/answer_review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/packet.h"
#include "platform/cp1251.h"
#include "student_answers.h"

namespace kvelta {
namespace {

using test::Slot;

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

TQuestProperties WithAnswers(std::int8_t type, std::vector<const char*> answers, const char* key) {
    TQuestProperties q = NewQuestion(type);
    // Append adds at the end, so the list is emptied first; an entry left in it would shift the
    // option numbers.
    q.Answers = {};
    for (const char* answer : answers) q.Answers.Append(W(answer));
    // For matching this is 2, the number of columns, not of rows.
    q.Count = static_cast<std::int32_t>(answers.size());
    q.RightAnswer = W(key);
    return q;
}

// Takes UTF-8, unlike test::Text, which is handed bytes already converted.
TStudentAnswer Text(const char* utf8) { return test::Text(W(utf8)); }

TEST(AnswerReview, ShowsOptionsByTheirTextAndKeysThatNameNothingAsTheyStand) {
    const TQuestProperties lakes =
        WithAnswers(qtSelectText, {"Ладожское", "Онежское", "Байкал"}, "3");
    EXPECT_EQ(U(GivenAnswerText(lakes, Slot(1))), "2) Онежское");
    EXPECT_EQ(U(RightAnswerText(lakes)), "3) Байкал");
    EXPECT_EQ(GivenAnswerText(lakes, {}), "");

    TQuestProperties broken = lakes;
    // Only three options exist, so 7 names none and the raw key is shown.
    broken.RightAnswer = "7";
    EXPECT_EQ(RightAnswerText(broken), "7");
    broken.RightAnswer = "x";
    EXPECT_EQ(RightAnswerText(broken), "x");

    const TQuestProperties pictures =
        WithAnswers(qtSelectPicture, {"", "b.bmp", "c.bmp", "", "", ""}, "2");
    // Pictures are numbered by slot, so the empty first slot counts and "b.bmp" is picture 2.
    EXPECT_EQ(U(GivenAnswerText(pictures, Slot(2))), "Рисунок 3");
    EXPECT_EQ(U(RightAnswerText(pictures)), "Рисунок 2");

    const TQuestProperties capital = WithAnswers(qtCompletion, {}, " Москва ");
    EXPECT_EQ(U(GivenAnswerText(capital, Text("  москва "))), "москва");
    EXPECT_EQ(U(RightAnswerText(capital)), "Москва");
    EXPECT_EQ(GivenAnswerText(capital, Text("   ")), "");
}

TEST(AnswerReview, JoinsMatchingRowsToTheirItemsAndPutsSequencesInOrder) {
    const TQuestProperties countries =
        WithAnswers(qtMatching, {"Москва;Париж;Рим", "Франция;Россия;Италия"}, "b;a;c");
    // Row by row the key picks from the second column: "b" for row 1 is its second item, Россия.
    EXPECT_EQ(U(RightAnswerText(countries)),
              "1) Москва - b) Россия; 2) Париж - a) Франция; 3) Рим - c) Италия");
    TStudentAnswer rows;
    // Row 3 keeps its number after the gap, and the capital "A" is shown as "a)".
    rows.Texts = {"b", "", "A"};  // a row left out is left out of the answer too
    EXPECT_EQ(U(GivenAnswerText(countries, rows)), "1) Москва - b) Россия; 3) Рим - a) Франция");

    const TQuestProperties seasons =
        WithAnswers(qtSequence, {"Весна", "Лето", "Осень", "Зима"}, "2,3,4,1");
    EXPECT_EQ(U(RightAnswerText(seasons)), "Лето - Осень - Зима - Весна");
    EXPECT_EQ(U(GivenAnswerText(seasons, Text("1,2,3,4"))), "Весна - Лето - Осень - Зима");
    // A number that names no element is shown as the pupil gave it.
    EXPECT_EQ(U(GivenAnswerText(seasons, Text("4 9"))), "Зима - 9");
}

TEST(AnswerReview, IsShownAsTheOptionsAllow) {
    struct {
        bool Exam, Student, Allowed, Shown, WithRight;
    } const cases[] = {
        {false, false, false, true, false},  // a teacher trying the test: the answers given
        {false, true, false, false, false},  // a pupil, not allowed: the counts alone
        {false, true, true, true, true},     // a pupil, allowed: the right answers too
        {false, false, true, true, true},
        {true, true, true, false, false},  // an exam: the counts alone, whatever is allowed
        {true, false, false, false, false},
    };
    // Outside an exam the rows amount to Shown = !Student || Allowed and WithRight = Allowed; in
    // both exam rows neither is granted.
    for (const auto& c : cases) {
        const TReviewRule rule = ReviewRule(c.Exam, c.Student, c.Allowed);
        EXPECT_EQ(rule.Shown, c.Shown) << c.Exam << c.Student << c.Allowed;
        EXPECT_EQ(rule.WithRight, c.WithRight) << c.Exam << c.Student << c.Allowed;
    }
}

}  // namespace
}  // namespace kvelta
