/*
 * Checks the exchange of question packets with Moodle's GIFT format: escaping, export, import, and
 * the notes on what could not be carried over. Some tests send a packet out and read it back,
 * others give GIFT text straight to the importer; both compare the questions and usually the exact
 * report too. Packet texts are Windows-1251 while GIFT text and notes are UTF-8, so expected
 * packet texts go through W. Notes number questions by their place in the source, skipped ones
 * included, so they need not match the index in the resulting packet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "exchange/gift.h"
#include "model/answer_text.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// Only the question text is converted here. The right answer and the answers are stored as given,
// so callers wrap Russian ones in W. Count follows the number of strings in Answers: 0 for a
// completion question, and 2 for matching, where each column is one joined string.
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
    // Holds each character that GIFT gives a meaning to, plus a real line break, which becomes a
    // backslash and the letter n. The backslash itself is doubled so that the two cannot be
    // confused on the way back.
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
    // The line break goes out as a single escaped \n, yet the packet must come back equal, so the
    // importer has to restore CR LF.
    p.Questions.Append(Question(qtSelectText, "Что больше: 1 или 2?\r\n{подсказка} = нет", "2",
                                {W("один ~ 1"), W("два # 2"), W("три = 3")}));
    // A bare "*" in a short answer is a wildcard, and the importer refuses such answers. This one
    // must return as a literal star, without a note.
    p.Questions.Append(Question(qtCompletion, "Столица Франции?", W("Париж*: столица")));
    // Each column is a list with ";" after every item, and the right answer gives one letter for
    // each left item. "c;b;a;" pairs сила with the third right item, ньютон, which is the line
    // looked for in the exported text below.
    p.Questions.Append(Question(qtMatching, "Величины", "c;b;a;",
                                {W("сила;работа;мощность;"), W("ватт {Вт};джоуль;ньютон;")}));
    p.Number = p.Questions.Length();
    TExchangeReport report;
    const std::string gift = ExportGift(p, report);
    EXPECT_TRUE(report.empty()) << report.front();
    // A single slash separates category levels, so the one inside the title is doubled; otherwise
    // "7/8 класс" would split into two levels.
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
    // A weight other than 1 brings the note on weights, which is about the whole packet and
    // carries no question number.
    p.Questions[1].Weight = 2.0f;
    p.Number = 2;
    TExchangeReport report;
    const std::string gift = ExportGift(p, report);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "Вопрос 1: выбор из картинок в GIFT не переносится; вопрос пропущен");
    EXPECT_EQ(report[1],
              "Вопрос 2: последовательность записана как соответствие «элемент -> место»");
    EXPECT_EQ(report[2], "Веса вопросов в GIFT не переносятся");
    // The right answer "2,3,1" lists item numbers by place: first item 2 (а), then item 3 (б),
    // then item 1 (в). The export needs the reverse, a place for each item, so в gets 3, а gets 1
    // and б gets 2.
    EXPECT_EQ(gift, "[plain]По порядку {\n\t=в -> 3\n\t=а -> 1\n\t=б -> 2\n}\n\n");
}

TEST(Gift, HandWrittenFileImportsWhatItCanAndReportsTheRest) {
    TExchangeReport report;
    const TPacketInfo p = ImportGift(
        ReadWholeFile(std::filesystem::path(KVELTA_TEST_DATA) / "exchange.gift"), report);
    EXPECT_EQ(p.Title, W("Физика"));
    EXPECT_EQ(p.Theme, W("Механика"));
    ASSERT_EQ(p.Number, 5);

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
    // The right column is expected in alphabetical order, not in the order of the pairs, and keeps
    // паскаль, which matches nothing on the left. The letters refer to this order: сила is "c",
    // ньютон. Packets that must survive a round trip unchanged therefore have their right column
    // sorted beforehand.
    EXPECT_EQ(p.Questions[2].Answers[1], W("ватт;джоуль;ньютон;паскаль;"));
    EXPECT_EQ(p.Questions[2].RightAnswer, "c;b;a;");

    // Shares without a 100 % option: several right answers, with partial credit.
    EXPECT_EQ(p.Questions[3].Type, qtSeveralRight);
    EXPECT_EQ(p.Questions[3].Count, 3);
    // The numbers after "%" count from 1 and are separated by spaces: options 1 and 2 of the three
    // are right.
    EXPECT_EQ(p.Questions[3].RightAnswer, "%1 2");

    EXPECT_EQ(p.Questions[4].Type, qtSelectText);
    EXPECT_EQ(p.Questions[4].Question, W("Что больше: 1 или 2?"));
    EXPECT_EQ(p.Questions[4].RightAnswer, "1");
    EXPECT_FLOAT_EQ(p.Questions[4].Weight, 1.0f);

    const std::vector<std::string> expected = {
        "Вопрос 1: отзывы к ответам не переносятся",
        "Вопрос 2: принят первый правильный ответ «константа»; другие правильные ответы не "
        "переносятся: «постоянная»",
        "Вопрос 4: вопрос «верно/неверно» не переносится; вопрос пропущен",
        "Вопрос 5: числовой вопрос не переносится; вопрос пропущен",
        "Вопрос 6: вопрос-эссе не переносится; вопрос пропущен",
        "Вопрос 8: больше пяти вариантов ответа; вопрос пропущен",
        "",  // the unencodable character, checked below
        "Вопрос 10: ответ с подстановочным знаком «*» не переносится; вопрос пропущен",
        "Вопрос 11: вопрос с пропуском внутри текста не переносится; вопрос пропущен",
    };
    // Must stop the test on a mismatch, since the lines below index the report by position.
    ASSERT_EQ(report.size(), expected.size()) << ::testing::PrintToString(report);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The empty entry only keeps the positions aligned. Its note is checked by its beginning
        // and by the character it has to name.
        if (expected[i].empty()) continue;
        EXPECT_EQ(report[i], expected[i]);
    }
    EXPECT_TRUE(report[6].starts_with("Вопрос 9: ")) << report[6];
    EXPECT_NE(report[6].find("✓"), std::string::npos) << report[6];
}

// Exports `p` and reads the file back: what came back, and every note.
TPacketInfo RoundTrip(const TPacketInfo& p, TExchangeReport& exported, TExchangeReport& imported,
                      std::string* gift = nullptr) {
    const std::string text = ExportGift(p, exported);
    if (gift) *gift = text;
    // The exported text is UTF-8 already and goes to the importer directly, without GiftText.
    // Separate reports show which direction produced a note.
    return ImportGift(text, imported);
}

TPacketInfo Packet(std::vector<TQuestProperties> questions) {
    TPacketInfo p;
    for (auto& q : questions) p.Questions.Append(q);
    // Number is separate from the length of Questions and must be set once all of them are
    // appended.
    p.Number = p.Questions.Length();
    return p;
}

TEST(GiftArrow, TextsWithAnArrowReadBackAsTheSameQuestionOrAreSkippedWithANote) {
    // In matching, "->" divides left from right. An arrow on the right is harmless if the first
    // one divides: "один -> 1 -> I" still gives "один" and "1 -> I". An arrow on the left would
    // cut "Файл -> Открыть" after "Файл", so that question is skipped. Sequence items go out as
    // left sides and meet the same limit.
    const TPacketInfo p = Packet({
        Question(qtCompletion, "Уравнение горения водорода", W("2H2 + O2 -> 2H2O")),
        Question(qtSelectText, "Команда сохранения", "2",
                 {W("Файл -> Открыть"), W("Файл -> Сохранить")}),
        Question(qtMatching, "Правая часть со стрелкой", "a;b;",
                 {W("один;два;"), W("1 -> I;2 -> II;")}),
        Question(qtMatching, "Левая часть со стрелкой", "a;b;",
                 {W("Файл -> Открыть;Правка;"), W("открыть;править;")}),
        Question(qtSequence, "Порядок со стрелкой", "1,2", {W("Файл -> Открыть"), W("Готово")}),
    });
    TExchangeReport exported, imported;
    std::string gift;
    const TPacketInfo back = RoundTrip(p, exported, imported, &gift);
    EXPECT_TRUE(imported.empty()) << ::testing::PrintToString(imported) << gift;
    // Questions 4 and 5 were left out on export, so the indexes of the first three still agree
    // with the source packet.
    ASSERT_EQ(back.Number, 3) << gift;
    EXPECT_EQ(back.Questions[0], p.Questions[0]);
    EXPECT_EQ(back.Questions[1], p.Questions[1]);
    EXPECT_EQ(back.Questions[2].Type, qtMatching);
    EXPECT_EQ(back.Questions[2].Answers[1], W("1 -> I;2 -> II;"));
    ASSERT_EQ(exported.size(), 2u) << ::testing::PrintToString(exported);
    EXPECT_TRUE(exported[0].starts_with("Вопрос 4: элемент «Файл -> Открыть» содержит «->»"))
        << exported[0];
    EXPECT_TRUE(exported[1].starts_with("Вопрос 5: элемент «Файл -> Открыть» содержит «->»"))
        << exported[1];
}

TEST(GiftArrow, ChoiceOptionsWithAnArrowAreReadAsText) {
    TExchangeReport report;
    // The "~" makes this a choice question, so the arrows are plain text and do not turn it into
    // matching.
    const TPacketInfo p = ImportGift("Куда? {~Файл -> Открыть =Файл -> Сохранить}", report);
    EXPECT_TRUE(report.empty()) << ::testing::PrintToString(report);
    ASSERT_EQ(p.Number, 1);
    EXPECT_EQ(p.Questions[0].Type, qtSelectText);
    EXPECT_EQ(p.Questions[0].Answers[1], W("Файл -> Сохранить"));
    EXPECT_EQ(p.Questions[0].RightAnswer, "2");
}

TEST(GiftWeights, OnlyAFullWeightIsRightAndTheNoteSaysWhatWasDropped) {
    // One GIFT question with the type, the right answer and the complete list of notes it must
    // give. Right is written in UTF-8 and converted when compared.
    struct TCase {
        const char* Gift;
        std::int8_t Type;
        const char* Right;
        std::vector<std::string> Notes;
    };
    // What happens to an answer with part of the marks depends on the type. A completion question
    // drops it, since it keeps one right answer. A choice keeps it as a wrong option: in
    // {~%50%Кошка =Лягушка ~Рыба} Кошка stays first, so the right number is "2".
    const TCase cases[] = {
        // No "~": a short answer in Moodle, whose right answer is the 100 % one.
        {"Кто? {=%50%Кошка =Лягушка}",
         qtCompletion,
         "Лягушка",
         {"Вопрос 1: ответ «Кошка» (оценка 50 %) не переносится"}},
        // Moodle's own export writes every weight.
        {"Кто? {=%100%Frog#Good! =%50%Cat#Hm =%0%*#No}",
         qtCompletion,
         "Frog",
         {"Вопрос 1: ответ «Cat» (оценка 50 %) не переносится",
          "Вопрос 1: ответ «*» (оценка 0 %) не переносится",
          "Вопрос 1: отзывы к ответам не переносятся"}},
        {"Кто? {~%50%Кошка =Лягушка ~Рыба}",
         qtSelectText,
         "2",
         {"Вопрос 1: вариант «Кошка» (оценка 50 %) перенесён как неверный"}},
        // After "=" Moodle reads no weight: the text keeps it.
        {"Скидка? {=%50 скидка ~нет}", qtSelectText, "1", {}},
        {"Один ответ {=Да}", qtCompletion, "Да", {}},
    };
    for (const TCase& c : cases) {
        TExchangeReport report;
        const TPacketInfo p = ImportGift(c.Gift, report);
        ASSERT_EQ(p.Number, 1) << c.Gift << ::testing::PrintToString(report);
        EXPECT_EQ(p.Questions[0].Type, c.Type) << c.Gift;
        EXPECT_EQ(p.Questions[0].RightAnswer, W(c.Right)) << c.Gift;
        // The whole list is compared, so order counts too: notes on single answers come before the
        // one on feedback.
        EXPECT_EQ(report, c.Notes) << c.Gift;
    }
}

TEST(GiftFormats, MoodlesFixtureComesInWithoutMarkersAndHtml) {
    TExchangeReport report;
    const TPacketInfo p = ImportGift(
        ReadWholeFile(std::filesystem::path(KVELTA_TEST_DATA) / "moodle_fixture_excerpt.gift"),
        report);
    ASSERT_EQ(p.Number, 3) << ::testing::PrintToString(report);
    // No format marker such as [html] and no tag may be left in the texts, so a search for one
    // bracket of each kind is enough.
    for (const TQuestProperties& q : p.Questions) {
        EXPECT_EQ(q.Question.find('['), std::string::npos) << q.Question;
        EXPECT_EQ(q.Question.find('<'), std::string::npos) << q.Question;
        for (const std::string& a : q.Answers) EXPECT_EQ(a.find("]"), std::string::npos) << a;
    }
    EXPECT_EQ(p.Questions[0].Question, "Match the activity to the description.");
    EXPECT_EQ(
        p.Questions[0].Answers[0],
        "An activity supporting asynchronous discussions.;A teacher asks a question and "
        "specifies a choice of multiple responses.;A bank of record entries which "
        "participants can add to.;A collection of web pages that anyone can add to or edit.;");
    // Five right items stand against four on the left; the spare one is kept, and the order is
    // alphabetical again.
    EXPECT_EQ(p.Questions[0].Answers[1], "Chat;Choice;Database;Forum;Wiki;");
    EXPECT_EQ(p.Questions[1].Answers[2], "blue");
    EXPECT_EQ(p.Questions[2].RightAnswer, "Frog");
    // Questions 1 and 5 are skipped, so Questions[0] is question 2 in these notes and Questions[2]
    // is question 4.
    const std::vector<std::string> expected = {
        "Вопрос 1: вопрос-эссе не переносится; вопрос пропущен",
        "Вопрос 2: разметка [markdown] не переносится, взят текст как есть",
        "Вопрос 3: отзывы к ответам не переносятся",
        "Вопрос 4: ответ «Cat» (оценка 50 %) не переносится",
        "Вопрос 4: ответ «*» (оценка 0 %) не переносится",
        "Вопрос 4: отзывы к ответам не переносятся",
        "Вопрос 5: вопрос «верно/неверно» не переносится; вопрос пропущен",
    };
    EXPECT_EQ(report, expected);
}

TEST(GiftFormats, TextsThatLookLikeMarkupOrWeightsGoOutAsPlainText) {
    // The importer normally strips a leading format marker and reads %50% as a weight. Here both
    // belong to the text, as do the tags and &amp;, so the export has to write them in a way that
    // the importer takes literally. Two empty reports and an equal packet show that nothing was
    // changed or dropped.
    const TPacketInfo p = Packet({
        Question(qtSelectText, "<b>Жирный</b> &amp; не жирный", "1",
                 {W("[html]вариант"), W("%50%скидка"), W("%50 скидка")}),
        Question(qtCompletion, "Ответ в скобках", W("[moodle]ответ")),
        Question(qtCompletion, "Ответ с процентом", W("%50%")),
        Question(qtMatching, "Строки", "b;a;", {W("[plain]левый;%1%;"), W("2;[html]правый;")}),
    });
    TExchangeReport exported, imported;
    std::string gift;
    const TPacketInfo back = RoundTrip(p, exported, imported, &gift);
    EXPECT_TRUE(exported.empty()) << ::testing::PrintToString(exported);
    EXPECT_TRUE(imported.empty()) << ::testing::PrintToString(imported);
    EXPECT_EQ(back, p) << gift;
    EXPECT_TRUE(gift.starts_with("[plain]<b>Жирный</b> &amp; не жирный {")) << gift;
}

TEST(GiftReading, WhatMoodleReadsComesInAndEveryNoteTellsTheTruth) {
    TExchangeReport report;
    // A blank line ends a question, so the unclosed brace in the second one must not swallow the
    // third. In the ordering questions the lines are written in the right order; ALL asks for all
    // of them and is accepted, while RANDOM asks for a part and is refused.
    const TPacketInfo p = ImportGift(
        "Без знака равенства {One}\n"
        "\n"
        "Незакрытая скобка {=ответ\n"
        "\n"
        "Следующий вопрос {=цел}\n"
        "\n"
        "::Порядок:: Расставьте по порядку {>2 ALL VERTICAL ALL_OR_NOTHING\n"
        "первый\n"
        "второй\n"
        "третий\n"
        "}\n"
        "\n"
        "Часть по порядку {>3 RANDOM\nа\nб\nв\nг\n}\n"
        "\n"
        "Общий отзыв {=да ####молодец}\n",
        report);
    ASSERT_EQ(p.Number, 4) << ::testing::PrintToString(report);
    EXPECT_EQ(p.Questions[0].Type, qtCompletion);
    EXPECT_EQ(p.Questions[0].RightAnswer, "One");
    EXPECT_EQ(p.Questions[1].Question, W("Следующий вопрос"));
    EXPECT_EQ(p.Questions[2].Type, qtSequence);
    EXPECT_EQ(p.Questions[2].Question, W("Расставьте по порядку"));
    // The written order is the solution, so the importer has to rearrange the items. "2,1,3" then
    // reads: first item 2 (первый), next item 1 (второй), last item 3 (третий). The test expects
    // this exact arrangement, so it must be the same on every run.
    EXPECT_EQ(p.Questions[2].Answers,
              (TSequence<std::string>{W("второй"), W("первый"), W("третий")}));
    EXPECT_EQ(p.Questions[2].RightAnswer, "2,1,3");
    // Four "#" begin the general feedback, which must not become part of the answer.
    EXPECT_EQ(p.Questions[3].RightAnswer, W("да"));
    const std::vector<std::string> expected = {
        "Вопрос 2: нет закрывающей фигурной скобки «}»; вопрос пропущен",
        "Вопрос 5: упорядочение части элементов не переносится; вопрос пропущен",
        "Вопрос 6: общий отзыв к вопросу не переносится",
    };
    EXPECT_EQ(report, expected);
}

TEST(GiftDegenerate, QuestionsMoodleWouldRefuseAreSkippedWithANote) {
    // The first three questions have a single option, pair or item. The fourth still has two
    // options once its empty one is dropped, so it goes out.
    const TPacketInfo p = Packet({
        Question(qtSelectText, "Один вариант", "1", {W("единственный")}),
        Question(qtMatching, "Одна строка", "a;", {W("левый;"), W("правый;")}),
        Question(qtSequence, "Один элемент", "1", {W("один")}),
        Question(qtSelectText, "Пустой вариант", "2", {"", W("да"), W("нет")}),
    });
    TExchangeReport exported, imported;
    const TPacketInfo back = RoundTrip(p, exported, imported);
    const std::vector<std::string> expected = {
        "Вопрос 1: меньше двух вариантов ответа: Moodle такой вопрос не принимает; вопрос пропущен",
        "Вопрос 2: соответствие из одной строки: Moodle его не принимает; вопрос пропущен",
        "Вопрос 3: последовательность из одного элемента: Moodle её не принимает; вопрос пропущен",
        "Вопрос 4: пустые варианты ответа не переносятся",
    };
    EXPECT_EQ(exported, expected);
    ASSERT_EQ(back.Number, 1);
    EXPECT_EQ(back.Questions[0].Answers, (TSequence<std::string>{W("да"), W("нет")}));
    // The right answer was option 2. With the empty first option gone the rest move up by one, so
    // its number must become 1.
    EXPECT_EQ(back.Questions[0].RightAnswer, "1");
}

// A file saved by Notepad in the old Russian code page reads as the same
// questions as its UTF-8 twin, and only the converted ones say so.
TEST(GiftEncoding, Windows1251FileReadsAsItsUtf8TwinWithANote) {
    const std::string utf8 = "Столица России? {=Москва ~Казань ~Омск}\n";
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Noted;
    } cases[] = {
        {"UTF-8", utf8, false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, false},
        {"Windows-1251", W(utf8.c_str()), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TExchangeReport report;
        // GiftText and ImportGift share one report. The note on the encoding is made first and
        // must still be there after the import.
        const TPacketInfo p = ImportGift(GiftText(c.Bytes, report), report);
        ASSERT_EQ(p.Number, 1);
        EXPECT_EQ(p.Questions[0].Question, W("Столица России?"));
        ASSERT_EQ(p.Questions[0].Count, 3);
        EXPECT_EQ(p.Questions[0].Answers[0], W("Москва"));
        // Looks only for the name of the encoding, so the note can be reworded without breaking
        // the test.
        const bool noted = std::any_of(report.begin(), report.end(), [](const std::string& line) {
            return line.find("Windows-1251") != std::string::npos;
        });
        EXPECT_EQ(noted, c.Noted);
    }
}

}  // namespace
}  // namespace kvelta
