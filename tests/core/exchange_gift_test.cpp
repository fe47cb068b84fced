#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/gift.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

TQuestProperties Question(std::int8_t type, const char* text, const std::string& right,
                          std::vector<std::string> answers = {}) {
    TQuestProperties q;
    q.Type = type;
    q.Question = W(text);
    q.RightAnswer = right;
    for (auto& a : answers) q.Answers.Append(a);
    q.Count = q.Answers.Length();
    q.Weight = 1.0f;
    return q;
}

TEST(GiftEscaping, EverySpecialCharacterSurvivesBothWays) {
    const std::string text = "a~b=c#d{e}f:g\\h\nследующая строка";
    const std::string escaped = GiftEscape(text);
    EXPECT_EQ(escaped, "a\\~b\\=c\\#d\\{e\\}f\\:g\\\\h\\nследующая строка");
    EXPECT_EQ(GiftUnescape(escaped), text);
    // The package writes line breaks as CR LF: one break each, not two.
    EXPECT_EQ(GiftEscape("a\r\nb\rc"), "a\\nb\\nc");
}

TEST(Gift, TextTypesComeBackUnchanged) {
    TPacketInfo p;
    p.Title = W("Физика: 7/8 класс");
    p.Theme = W("Механика");
    p.Questions.Append(Question(qtSelectText, "Что больше: 1 или 2?\r\n{подсказка} = нет", "2",
                                {W("один ~ 1"), W("два # 2"), W("три = 3")}));
    p.Questions.Append(Question(qtCompletion, "Столица Франции?", W("Париж*: столица")));
    p.Questions.Append(Question(qtMatching, "Величины", "c;b;a;",
                                {W("сила;работа;мощность;"), W("ватт {Вт};джоуль;ньютон;")}));
    p.Number = p.Questions.Length();
    TExchangeReport report;
    const std::string gift = ExportGift(p, report);
    EXPECT_TRUE(report.empty()) << report.front();
    EXPECT_NE(gift.find("$CATEGORY: $course$/top/Физика: 7//8 класс/Механика"), std::string::npos)
        << gift;
    EXPECT_NE(gift.find("\t=сила -> ньютон\n"), std::string::npos) << gift;
    const TPacketInfo back = ImportGift(gift, report);
    EXPECT_TRUE(report.empty()) << report.front();
    EXPECT_EQ(back, p);
}

TEST(Gift, PicturesAreSkippedAndSequencesBecomeMatching) {
    TPacketInfo p;
    p.Questions.Append(Question(qtSelectPicture, "Рисунок", "1", {"a.gif", "", "", "", "", ""}));
    p.Questions.Append(Question(qtSequence, "По порядку", "2,3,1", {W("в"), W("а"), W("б")}));
    p.Questions[1].Weight = 2.0f;
    p.Number = 2;
    TExchangeReport report;
    const std::string gift = ExportGift(p, report);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "Вопрос 1: выбор из картинок в GIFT не переносится; вопрос пропущен");
    EXPECT_EQ(report[1],
              "Вопрос 2: последовательность записана как соответствие «элемент -> место»");
    EXPECT_EQ(report[2], "Веса вопросов в GIFT не переносятся");
    EXPECT_EQ(gift, "По порядку {\n\t=в -> 3\n\t=а -> 1\n\t=б -> 2\n}\n\n");
}

TEST(Gift, HandWrittenFileImportsWhatItCanAndReportsTheRest) {
    TExchangeReport report;
    const TPacketInfo p = ImportGift(
        ReadWholeFile(std::filesystem::path(KVELTA_TEST_DATA) / "exchange.gift"), report);
    EXPECT_EQ(p.Title, W("Физика"));
    EXPECT_EQ(p.Theme, W("Механика"));
    ASSERT_EQ(p.Number, 4);

    EXPECT_EQ(p.Questions[0].Type, qtSelectText);
    EXPECT_EQ(p.Questions[0].Question, W("Единица силы в системе СИ?"));
    EXPECT_EQ(p.Questions[0].Count, 3);
    EXPECT_EQ(p.Questions[0].Answers[1], W("ньютон"));
    EXPECT_EQ(p.Questions[0].RightAnswer, "2");

    EXPECT_EQ(p.Questions[1].Type, qtCompletion);
    EXPECT_EQ(p.Questions[1].Question,
              W("Скорость света: около 300 000 км/с. Как назвать величину {c}?"));
    EXPECT_EQ(p.Questions[1].RightAnswer, W("константа"));

    EXPECT_EQ(p.Questions[2].Type, qtMatching);
    EXPECT_EQ(p.Questions[2].Answers[0], W("сила;работа;мощность;"));
    EXPECT_EQ(p.Questions[2].Answers[1], W("ватт;джоуль;ньютон;паскаль;"));
    EXPECT_EQ(p.Questions[2].RightAnswer, "c;b;a;");

    EXPECT_EQ(p.Questions[3].Type, qtSelectText);
    EXPECT_EQ(p.Questions[3].Question, W("Что больше: 1 или 2?"));
    EXPECT_EQ(p.Questions[3].RightAnswer, "1");
    EXPECT_FLOAT_EQ(p.Questions[3].Weight, 1.0f);

    const std::vector<std::string> expected = {
        "Вопрос 1: отзывы к ответам не переносятся",
        "Вопрос 2: принят только первый правильный ответ",
        "Вопрос 4: вопрос «верно/неверно» не переносится; вопрос пропущен",
        "Вопрос 5: числовой вопрос не переносится; вопрос пропущен",
        "Вопрос 6: вопрос-эссе не переносится; вопрос пропущен",
        "Вопрос 7: нет ответа с полной оценкой; вопрос пропущен",
        "Вопрос 8: больше пяти вариантов ответа; вопрос пропущен",
        "",  // the unencodable character, checked below
        "Вопрос 10: ответ с подстановочным знаком «*» не переносится; вопрос пропущен",
        "Вопрос 11: вопрос с пропуском внутри текста не переносится; вопрос пропущен",
    };
    ASSERT_EQ(report.size(), expected.size()) << ::testing::PrintToString(report);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].empty()) continue;
        EXPECT_EQ(report[i], expected[i]);
    }
    EXPECT_TRUE(report[7].starts_with("Вопрос 9: ")) << report[7];
    EXPECT_NE(report[7].find("✓"), std::string::npos) << report[7];
}

}  // namespace
}  // namespace kvelta
