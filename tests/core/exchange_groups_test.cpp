// Groups travel as categories below the package's own, and the shuffle as
// Moodle's shuffleanswers; what a format cannot carry is noted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "platform/cp1251.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

// Package texts are held in Windows-1251 while this source and the exchange files are UTF-8, so
// Russian literals pass through here before they go into a package or are compared with one.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// Text and group are converted here, but the key and the answers are stored as passed, so a caller
// with Russian letters in those must wrap them in W itself. Count follows the answers, which
// leaves it at 0 for a completion question.
TQuestProperties Question(std::int8_t type, const char* text, const std::string& right,
                          std::vector<std::string> answers, const char* group) {
    TQuestProperties q;
    q.Type = type;
    q.Question = W(text);
    q.RightAnswer = right;
    for (auto& a : answers) q.Answers.Append(a);
    q.Count = q.Answers.Length();
    q.Weight = 1.0f;
    SetQuestionGroup(q, W(group));
    return q;
}

// Groups that come and go and come back, one with a "/" in its name.
TPacketInfo Grouped(const char* title, const char* theme) {
    TPacketInfo p;
    p.Title = W(title);
    p.Theme = W(theme);
    p.Questions.Append(Question(qtSelectText, "Без группы", "1", {"a", "b"}, ""));
    p.Questions.Append(Question(qtSelectText, "Реки 1", "2", {"a", "b", "c"}, "Реки"));
    p.Questions.Append(Question(qtMatching, "Реки 2", "b;a;", {"x;y;", "p;q;"}, "Реки"));
    // The slash belongs to the group's name. In a category path a single slash separates levels,
    // so the tests below expect this one doubled, as "Озёра//пруды".
    p.Questions.Append(Question(qtCompletion, "Озёра", W("Байкал"), {}, "Озёра/пруды"));
    p.Questions.Append(Question(qtSelectText, "Снова реки", "1", {"a", "b"}, "Реки"));
    // Ending without a group forces the export to go back to the package's own category; otherwise
    // this question would come back in "Реки", the group before it.
    p.Questions.Append(Question(qtSelectText, "Снова без", "1", {"a", "b"}, ""));
    p.Number = p.Questions.Length();
    return p;
}

std::vector<std::string> Groups(const TPacketInfo& p) {
    std::vector<std::string> groups;
    for (int i = 0; i < p.Number; ++i) groups.push_back(QuestionGroup(p.Questions[i]));
    return groups;
}

// Looks for a piece inside each note, so wording around it may vary. An empty report gives false.
bool Has(const TExchangeReport& report, const char* piece) {
    return std::any_of(report.begin(), report.end(), [&](const std::string& note) {
        return note.find(piece) != std::string::npos;
    });
}

TEST(ExchangeGroups, MoodleXmlCarriesGroupsAndShuffleBothWays) {
    const fs::path dir =
        fs::temp_directory_path() / ("kvelta-groups-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct {
        const char* title;
        const char* theme;
        bool shuffle;
    } cases[] = {{"География", "Реки/озёра", true}, {"География", "", false}, {"", "", true}};
    for (const auto& c : cases) {
        TPacketInfo original = Grouped(c.title, c.theme);
        original.Settings.ShuffleOptions = c.shuffle;
        TExchangeReport exported, imported;
        const std::string xml = ExportMoodleXml(original, dir, {}, exported);
        // The streamed front() is evaluated only when the expectation fails, which means the
        // report has a note; an empty report is not touched.
        EXPECT_TRUE(exported.empty()) << exported.front();
        EXPECT_NE(xml.find(c.shuffle ? "<shuffleanswers>true" : "<shuffleanswers>false"),
                  std::string::npos);
        // The first category is the package's; the groups' lie below it.
        const std::string base = std::string("$course$/top") +
                                 (*c.title || *c.theme ? std::string("/") + c.title : "") +
                                 (*c.theme ? "/Реки//озёра" : "");
        // For the first case base is "$course$/top/География/Реки//озёра": title and theme are two
        // levels, and the theme's own slash is doubled. Without a theme it ends at the title, and
        // with neither it is just "$course$/top".
        EXPECT_NE(xml.find("<text>" + base + "</text>"), std::string::npos) << base;
        EXPECT_NE(xml.find("<text>" + base + "/Озёра//пруды</text>"), std::string::npos);
        const TPacketInfo back = ImportMoodleXml(xml, dir, imported);
        EXPECT_TRUE(imported.empty()) << imported.front();
        EXPECT_EQ(back, original) << c.title << "/" << c.theme;
        EXPECT_EQ(Groups(back), Groups(original));
    }
    fs::remove_all(dir);
}

TEST(ExchangeGroups, MoodleFileWithSubcategoriesAndMixedShuffle) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><quiz>"
        "<question type=\"category\"><category><text>$course$/top/Банк</text></category>"
        "</question>";
    // An empty shuffle argument leaves the element out altogether, which is how question 3 gets
    // Moodle's default.
    auto choice = [](const char* text, const char* shuffle) {
        std::string q = "<question type=\"multichoice\"><questiontext><text>" + std::string(text) +
                        "</text></questiontext>";
        if (*shuffle) q += std::string("<shuffleanswers>") + shuffle + "</shuffleanswers>";
        return q +
               "<answer fraction=\"100\"><text>да</text></answer>"
               "<answer fraction=\"0\"><text>нет</text></answer></question>";
    };
    auto category = [](const char* path) {
        return std::string("<question type=\"category\"><category><text>") + path +
               "</text></category></question>";
    };
    TExchangeReport report;
    const TPacketInfo p = ImportMoodleXml(
        head + choice("1", "0") + category("$course$/top/Банк/Тема А") + choice("2", "1") +
            choice("3", "") + category("$course$/top/Другой") + choice("4", "false") +
            category("$course$/top/Банк") + choice("5", "true") + "</quiz>",
        fs::temp_directory_path(), report);
    EXPECT_EQ(p.Title, W("Банк"));
    // Groups are named relative to the first category: "Тема А" lies below "Банк" and loses that
    // prefix, "Другой" lies beside it and keeps its own name, and a return to "Банк" means no
    // group again.
    EXPECT_EQ(Groups(p), (std::vector<std::string>{"", W("Тема А"), W("Тема А"), W("Другой"), ""}));
    // Three of five shuffle (a missing element is Moodle's default, shuffled).
    EXPECT_TRUE(p.Settings.ShuffleOptions);
    // Subcategories and a return to the first category pass without a note in the round trip
    // above, so it is "Другой", outside the first category, that brings this one.
    EXPECT_TRUE(Has(report, "Категории после первой сведены в один пакет"));
    EXPECT_TRUE(Has(report, "как у большинства вопросов файла"));
}

TEST(ExchangeGroups, GiftCarriesGroupsAsCategories) {
    struct {
        const char* title;
        const char* theme;
    } cases[] = {{"География", "Реки"}, {"", ""}};
    for (const auto& c : cases) {
        const TPacketInfo original = Grouped(c.title, c.theme);
        TExchangeReport exported, imported;
        const std::string gift = ExportGift(original, exported);
        const std::string base =
            std::string("$CATEGORY: $course$/top") +
            (*c.title ? std::string("/") + c.title + "/" + c.theme : std::string());
        // Even with no title and no theme the groups need a category to lie under, so the second
        // case still opens with "$CATEGORY: $course$/top" and a blank line.
        EXPECT_TRUE(gift.starts_with(base + "\n\n")) << gift;
        EXPECT_NE(gift.find(base + "/Озёра//пруды\n"), std::string::npos) << gift;
        const TPacketInfo back = ImportGift(gift, imported);
        EXPECT_TRUE(imported.empty()) << imported.front();
        EXPECT_EQ(back.Title, original.Title);
        EXPECT_EQ(back.Theme, original.Theme);
        EXPECT_EQ(Groups(back), Groups(original));
    }
    // A package without groups writes no category of its own, as before.
    TPacketInfo plain = Grouped("", "");
    // Title and theme are empty already; once the groups go too, nothing is left that needs a
    // category line.
    for (int i = 0; i < plain.Number; ++i) SetQuestionGroup(plain.Questions[i], "");
    TExchangeReport report;
    EXPECT_EQ(ExportGift(plain, report).find("$CATEGORY"), std::string::npos);
}

TEST(ExchangeGroups, WhatTheFormatsCannotCarryIsNoted) {
    TPacketInfo p = Grouped("Т", "");
    p.Settings.ShuffleOptions = true;
    p.Settings.Draw = {{W("Реки"), 2}};
    // Index 1 is the second question, and notes count from one, hence "Вопрос 2" below.
    SetPinned(p.Questions[1], 2, true);
    TExchangeReport moodle, gift;
    (void)ExportMoodleXml(p, fs::temp_directory_path(), {}, moodle);
    (void)ExportGift(p, gift);
    EXPECT_TRUE(Has(moodle, "Вопрос 2: закреплённые варианты не переносятся"));
    EXPECT_TRUE(Has(moodle, "Сколько вопросов выбирать из групп, Moodle XML не переносит"));
    EXPECT_TRUE(Has(gift, "Сколько вопросов выбирать из групп, GIFT не переносит"));
    // Only GIFT notes the shuffle, since Moodle XML has an element for it.
    EXPECT_TRUE(Has(gift, "Перемешивание вариантов в GIFT не переносится"));
}

}  // namespace
}  // namespace kvelta
