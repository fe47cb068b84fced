// Questions with several right options: the key, the judgement and partial
// credit, the review, and the package file and exchange formats both ways.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/aiken.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "model/packet_file.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "student_answers.h"
#include "tester/answer_check.h"
#include "tester/answer_review.h"
#include "tester/test_state.h"

namespace kvelta {
namespace {

namespace fs = std::filesystem;
using test::Text;

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// Five options, the key given as in the file.
TQuestProperties Several(const char* key, float weight = 1.0f) {
    TQuestProperties q = NewQuestion(qtSeveralRight);
    q.Question = W("Какие реки впадают в Каспийское море?");
    for (const char* option : {"Волга", "Урал", "Дон", "Терек", "Днепр"})
        q.Answers.Append(W(option));
    q.Count = q.Answers.Length();
    q.RightAnswer = key;
    q.Weight = weight;
    return q;
}

TEST(SeveralRight, KeyReadsNumbersAndThePartialCreditMark) {
    struct Case {
        const char* Text;
        std::vector<int> Right;
        bool Partial;
        const char* Written;
    } cases[] = {
        {"1 2 4", {1, 2, 4}, false, "1 2 4"},
        {"%1 2 4", {1, 2, 4}, true, "%1 2 4"},
        // Any separator, any order, repeats once: written back in one form.
        {" 4,2;1 2 ", {1, 2, 4}, false, "1 2 4"},
        {"", {}, false, ""},
        {"0", {0}, false, "0"},
        {"%", {}, true, "%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TSeveralKey key = ReadSeveralKey(c.Text);
        EXPECT_EQ(key.Right, c.Right);
        EXPECT_EQ(key.Partial, c.Partial);
        EXPECT_EQ(SeveralKeyText(key), c.Written);
    }
}

TEST(SeveralRight, JudgedRightOnlyForExactlyTheRightSetAndCreditedByShares) {
    struct Case {
        const char* Key;
        std::optional<std::string> Given;  // the chosen options' numbers, as the controls give them
        bool Right;
        float Earned;  // of weight 4 when not right
    } cases[] = {
        {"1 2 4", "1 2 4", true, 0},
        {"1 2 4", "4 1 2", true, 0},
        {"%1 2 4", "1 2 4", true, 0},
        // Without partial credit a part earns nothing.
        {"1 2 4", "1 2", false, 0},
        {"1 2 4", "1 2 3 4", false, 0},
        // Right 1/3 each, wrong 1/2 each (two wrong options).
        {"%1 2 4", "1 2", false, 4.0f * 2 / 3},
        {"%1 2 4", "1 2 3 4", false, 4.0f / 2},
        {"%1 2 4", "1 3", false, 0},  // 1/3 - 1/2: never below zero
        {"%1 2 4", "1 2 3 4 5", false, 0},
        {"%1 2 4", "3 5", false, 0},
        // Nothing chosen is no answer.
        {"%1 2 4", "", false, 0},
        {"%1 2 4", std::nullopt, false, 0},
        // An option the question does not have counts for nothing.
        {"%1 2 4", "1 2 9", false, 4.0f * 2 / 3},
        // A key that names nothing accepts nothing, not even nothing chosen.
        {"", "", false, 0},
        {"%", "1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " / " + c.Given.value_or("(none)"));
        const TQuestProperties q = Several(c.Key, 4.0f);
        TStudentAnswer given;
        given.Text = c.Given;
        EXPECT_EQ(CheckAnswer(q, given, false), c.Right);
        EXPECT_FLOAT_EQ(c.Right ? 0.0f : PartialWeight(q, given, false), c.Earned);
        // The hint takes the credit too.
        EXPECT_FALSE(CheckAnswer(q, given, true));
        EXPECT_EQ(PartialWeight(q, given, true), 0.0f);
    }
}

TEST(SeveralRight, PartialCreditJoinsTheScoreButTheQuestionStaysWrong) {
    TTestState state;
    const TQuestProperties q = Several("%1 2", 1.0f);  // right 1/2 each, wrong 1/3 each
    ApplyVerdict(state, q, 0, true);
    ApplyVerdict(state, q, 1, false, PartialWeight(q, Text("1"), false));
    EXPECT_EQ(state.RightCount, 1.0);
    EXPECT_EQ(state.Score.Text(','), "1,5");
    EXPECT_EQ(state.WrongAnswers, " 2");
}

TEST(SeveralRight, ReviewNamesTheChosenAndTheRightOptions) {
    const TQuestProperties q = Several("%1 2");
    EXPECT_EQ(GivenAnswerText(q, Text("2 3")), W("2) Урал; 3) Дон"));
    EXPECT_EQ(GivenAnswerText(q, Text("")), "");
    EXPECT_EQ(RightAnswerText(q), W("1) Волга; 2) Урал"));
}

TEST(SeveralRight, PackageFileKeepsTheQuestionAsItIs) {
    TPacketInfo p;
    p.Title = W("Реки");
    p.Questions.Append(Several("%1 2 4", 2.5f));
    p.Questions.Append(Several("3"));
    p.Number = p.Questions.Length();
    const std::string bytes = BuildPacketFile(p, "", ',');
    EXPECT_NE(bytes.find("%1 2 4"), std::string::npos);
    EXPECT_EQ(ParsePacket(bytes), p);
}

TEST(SeveralRight, MoodleAndGiftCarryTheSharesBothWays) {
    TPacketInfo p;
    p.Questions.Append(Several("%1 2 4", 2.0f));
    p.Number = 1;
    const fs::path dir = fs::temp_directory_path() / "kvelta_several_right_test";
    fs::remove_all(dir);

    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, dir, {}, report);
    EXPECT_TRUE(report.empty()) << report.front();
    for (const char* piece : {"<question type=\"multichoice\">", "<single>false</single>",
                              "<answer fraction=\"33.33333\" format=\"plain_text\">",
                              "<answer fraction=\"-50\" format=\"plain_text\">"})
        EXPECT_NE(xml.find(piece), std::string::npos) << piece;
    TPacketInfo back = ImportMoodleXml(xml, dir, report);
    EXPECT_TRUE(report.empty()) << report.front();
    ASSERT_EQ(back.Number, 1);
    EXPECT_EQ(back.Questions[0], p.Questions[0]);

    const std::string gift = ExportGift(p, report);
    EXPECT_NE(gift.find("~%33.33333%Волга"), std::string::npos) << gift;
    EXPECT_NE(gift.find("~%-50%Дон"), std::string::npos) << gift;
    back = ImportGift(gift, report);
    ASSERT_EQ(back.Number, 1);
    TQuestProperties expected = p.Questions[0];
    expected.Weight = 1.0f;  // GIFT holds no weight
    EXPECT_EQ(back.Questions[0], expected);
    EXPECT_EQ(report, (TExchangeReport{"Веса вопросов в GIFT не переносятся"}));
    fs::remove_all(dir);
}

TEST(SeveralRight, WhatTheFormatsCannotCarryIsSaid) {
    TPacketInfo p;
    p.Questions.Append(Several("1 2"));  // all or nothing: the formats share the grade
    p.Questions.Append(Several("%1 2"));
    p.Number = 2;
    TExchangeReport report;
    ExportGift(p, report);
    EXPECT_EQ(report.front(),
              "Вопрос 1: в Moodle верные варианты засчитываются по долям, а не только все вместе");

    // Aiken holds one right option: the question is skipped, the rest goes.
    p.Questions.Append(NewQuestion(qtSelectText));
    p.Questions[2].Question = W("Самая длинная река?");
    p.Questions[2].Answers.Append(W("Волга"));
    p.Questions[2].Answers.Append(W("Дон"));
    p.Questions[2].Count = 2;
    p.Questions[2].RightAnswer = "1";
    p.Number = 3;
    report.clear();
    ExportAiken(p, report);
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[0], "Вопрос 1: Aiken переносит только выбор из текста; вопрос пропущен");
    EXPECT_EQ(report[1], "Вопрос 2: Aiken переносит только выбор из текста; вопрос пропущен");

    // GIFT and Moodle answers that share the grade unevenly come in with equal shares.
    report.clear();
    const TPacketInfo in = ImportGift("Реки? {~%70%Волга ~%30%Урал ~%-100%Дон}", report);
    ASSERT_EQ(in.Number, 1);
    EXPECT_EQ(in.Questions[0].Type, qtSeveralRight);
    EXPECT_EQ(in.Questions[0].RightAnswer, "%1 2");
    EXPECT_EQ(report.front(),
              "Вопрос 1: разные оценки верных вариантов не переносятся: каждый получает равную "
              "долю");

    // One right box with the others taking points away is still a question of
    // boxes, as GIFT writes one with a single right option; a plain choice of
    // one stays a choice.
    for (const auto& [text, type, key] :
         {std::tuple{"Река? {~%100%Волга ~%-50%Урал ~%-50%Дон}", qtSeveralRight, "%1"},
          std::tuple{"Река? {=Волга ~Урал ~Дон}", qtSelectText, "1"}}) {
        SCOPED_TRACE(text);
        report.clear();
        const TPacketInfo one = ImportGift(text, report);
        ASSERT_EQ(one.Number, 1);
        EXPECT_EQ(one.Questions[0].Type, type);
        EXPECT_EQ(one.Questions[0].RightAnswer, key);
    }
}

}  // namespace
}  // namespace kvelta
