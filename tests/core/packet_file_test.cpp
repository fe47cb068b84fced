#include "model/packet_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/number_text.h"
#include "platform/private_profile.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

std::string W(const std::string& utf8) { return Utf8ToCp1251(utf8); }

std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

const TRegionalSettings kComma = TRegionalSettings::ForLocale("ru_RU.UTF-8");
const TRegionalSettings kPoint = TRegionalSettings::ForLocale("C");

TQuestProperties Question(std::int8_t type, const std::string& text,
                          std::vector<std::string> answers, const std::string& right,
                          float weight) {
    TQuestProperties q;
    q.Type = type;
    q.Question = text;
    q.Count = static_cast<std::int32_t>(answers.size());
    for (auto& a : answers) q.Answers.Append(a);
    q.RightAnswer = right;
    q.Weight = weight;
    return q;
}

TPacketInfo Packet(const std::string& title, std::vector<TQuestProperties> questions) {
    TPacketInfo p;
    p.Title = title;
    p.Theme = W("Тема");
    for (auto& q : questions) p.Questions.Append(q);
    p.Number = p.Questions.Length();
    return p;
}

// n questions of `answers` answers each, with texts that need no encoding.
TPacketInfo Generated(int n, int answers, const std::string& tag) {
    std::vector<TQuestProperties> questions;
    for (int i = 1; i <= n; ++i) {
        std::vector<std::string> a;
        for (int m = 1; m <= answers; ++m)
            a.push_back(tag + " " + std::to_string(i) + "." + std::to_string(m));
        auto q = Question(static_cast<std::int8_t>(i % 5 == 1 ? 0 : i % 5),
                          tag + " q" + std::to_string(i), a, std::to_string(i % 3),
                          0.25f * static_cast<float>(i));
        q.HelpFile = i % 2 ? "help.hlp" : "";
        q.HelpContext = i % 2 ? std::to_string(i) : "";
        questions.push_back(q);
    }
    return Packet(tag, questions);
}

// What the classic sequence of private-profile calls leaves in a file: erase
// the six sections, write the main keys, then each question's keys in order.
// Texts the classic reader would not give back go in the encoded form.
std::string SequenceBytes(const std::string& existing, const TPacketInfo& p, char separator) {
    auto stored = [](const std::string& v) {
        for (char c : v)
            if (static_cast<unsigned char>(c) < 0x20) return EncodeProfileValue(v);
        return DecodeProfileValue(v) == v ? v : EncodeProfileValue(v);
    };
    auto profile = TPrivateProfile::Parse(existing);
    for (const char* s : {"HelpFiles", "Questions", "QuestionTypes", "Counts", "RightAnswers",
                          "QuestionWeights", "PictureTexts", "QuestionGroups"})
        profile.EraseSection(s);
    profile.WriteString("MainInformation", "TestTitle", stored(p.Title));
    profile.WriteString("MainInformation", "TestTheme", stored(p.Theme));
    profile.WriteString("MainInformation", "Number", std::to_string(p.Number));
    for (int i = 0; i < p.Number; ++i) {
        const auto& q = p.Questions[i];
        const std::string n = std::to_string(i + 1);
        profile.WriteString("HelpFiles", "Help" + n, stored(q.HelpFile));
        profile.WriteString("HelpFiles", "Context" + n, stored(q.HelpContext));
        profile.WriteString("Questions", "Question" + n, stored(q.Question));
        profile.WriteString("QuestionTypes", "Type" + n, std::to_string(q.Type));
        profile.WriteString("Counts", "Count" + n, std::to_string(q.Count));
        profile.WriteString("RightAnswers", "RightAnswer" + n, stored(q.RightAnswer));
        std::string weight = FloatToStr(q.Weight, separator);
        profile.WriteString("QuestionWeights", "Weight" + n, weight);
        for (int m = 1; m <= q.Count; ++m) {
            std::string a = q.Answers[m - 1];
            if (q.Type == qtSelectPicture && !a.empty()) a = a.substr(a.find_last_of("/\\:") + 1);
            profile.WriteString("Answers" + n, "Answer" + std::to_string(m), stored(a));
        }
    }
    for (int i = 0; i < p.Number; ++i) {
        const auto& q = p.Questions[i];
        if (q.Type == qtSelectPicture && !q.PictureTexts.empty())
            profile.WriteString("PictureTexts", "PictureText" + std::to_string(i + 1),
                                stored(std::string(q.PictureTexts.View())));
    }
    for (int i = 0; i < p.Number; ++i) {
        const auto& q = p.Questions[i];
        const std::string n = std::to_string(i + 1);
        if (!QuestionGroup(q).empty())
            profile.WriteString("QuestionGroups", "Group" + n, stored(QuestionGroup(q)));
        if (!NearDuplicateSet(q).empty())
            profile.WriteString("QuestionGroups", "NearSet" + n, stored(NearDuplicateSet(q)));
        if (!PinnedText(q).empty())
            profile.WriteString("QuestionGroups", "Pinned" + n, PinnedText(q));
    }
    return profile.Serialize();
}

class PacketFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("kvelta-packet-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
        cwd_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    fs::path cwd_;
};

TEST(PacketFileLayout, NewFileHasTheSectionsInOrder) {
    auto picture = Question(qtSelectPicture, W("Где кот?"),
                            {"C:\\pics\\cat.bmp", "", "/home/t/dog.png", "", "", ""}, "1", 1.0f);
    picture.HelpFile = "Test.hlp";
    picture.HelpContext = "12";
    const auto p =
        Packet(W("Пакет"), {Question(qtSelectText, "2+2?", {"3", "4"}, "2", 0.5f), picture});
    EXPECT_EQ(BuildPacketFile(p, "", ','), W("[MainInformation]\r\n"
                                             "TestTitle=Пакет\r\n"
                                             "TestTheme=Тема\r\n"
                                             "Number=2\r\n"
                                             "[HelpFiles]\r\n"
                                             "Help1=\r\n"
                                             "Context1=\r\n"
                                             "Help2=Test.hlp\r\n"
                                             "Context2=12\r\n"
                                             "[Questions]\r\n"
                                             "Question1=2+2?\r\n"
                                             "Question2=Где кот?\r\n"
                                             "[QuestionTypes]\r\n"
                                             "Type1=0\r\n"
                                             "Type2=1\r\n"
                                             "[Counts]\r\n"
                                             "Count1=2\r\n"
                                             "Count2=6\r\n"
                                             "[RightAnswers]\r\n"
                                             "RightAnswer1=2\r\n"
                                             "RightAnswer2=1\r\n"
                                             "[QuestionWeights]\r\n"
                                             "Weight1=0,5\r\n"
                                             "Weight2=1\r\n"
                                             "[Answers1]\r\n"
                                             "Answer1=3\r\n"
                                             "Answer2=4\r\n"
                                             "[Answers2]\r\n"
                                             "Answer1=cat.bmp\r\n"
                                             "Answer2=\r\n"
                                             "Answer3=dog.png\r\n"
                                             "Answer4=\r\n"
                                             "Answer5=\r\n"
                                             "Answer6=\r\n"));
    EXPECT_NE(BuildPacketFile(p, "", '.').find("Weight1=0.5\r\n"), std::string::npos);
}

TEST(PacketFileLayout, PackageWithoutQuestionsWritesOnlyMainInformation) {
    TPacketInfo p;
    p.Title = "T";
    EXPECT_EQ(BuildPacketFile(p, "", ','),
              "[MainInformation]\r\nTestTitle=T\r\nTestTheme=\r\nNumber=0\r\n");
    // Over a package file: the six sections go, the answer sections stay.
    const std::string old = BuildPacketFile(Generated(2, 1, "x"), "", ',');
    EXPECT_EQ(BuildPacketFile(p, old, ','),
              "[MainInformation]\r\nTestTitle=T\r\nTestTheme=\r\nNumber=0\r\n[Answers1]\r\nAnswer1="
              "x 1.1\r\n[Answers2]\r\nAnswer1=x 2.1\r\n");
}

TEST(PacketFileLayout, ResaveKeepsPlacesForeignLinesAndStaleKeys) {
    const std::string existing =
        "; made by hand\r\n"
        "[MainInformation]\r\n"
        "TestTitle=Old\r\n"
        "Number=3\r\n"
        "Extra=keep\r\n"
        "\r\n"
        "[HelpFiles]\r\n"
        "Help1=old.hlp\r\n"
        "[Answers1]\r\n"
        "Answer1=a\r\n"
        "Answer2=b\r\n"
        "Answer3=c\r\n"
        "\r\n"
        "[Foreign]\r\n"
        "x=1\r\n"
        "[Questions]\r\n"
        "Question1=old\r\n"
        "[Answers3]\r\n"
        "Answer1=z\r\n";
    auto p = Packet("New", {Question(qtSelectText, "Q", {"x", "y"}, "1", 1.0f)});
    p.Theme = "Th";
    EXPECT_EQ(BuildPacketFile(p, existing, ','),
              "; made by hand\r\n"
              "[MainInformation]\r\n"
              "TestTitle=New\r\n"
              "Number=1\r\n"
              "Extra=keep\r\n"
              "TestTheme=Th\r\n"
              "\r\n"
              "[Answers1]\r\n"
              "Answer1=x\r\n"
              "Answer2=y\r\n"
              "Answer3=c\r\n"
              "\r\n"
              "[Foreign]\r\n"
              "x=1\r\n"
              "[Answers3]\r\n"
              "Answer1=z\r\n"
              "[HelpFiles]\r\n"
              "Help1=\r\n"
              "Context1=\r\n"
              "[Questions]\r\n"
              "Question1=Q\r\n"
              "[QuestionTypes]\r\n"
              "Type1=0\r\n"
              "[Counts]\r\n"
              "Count1=2\r\n"
              "[RightAnswers]\r\n"
              "RightAnswer1=1\r\n"
              "[QuestionWeights]\r\n"
              "Weight1=1\r\n");
}

std::string BigMainAmongForeignSections() {
    std::string bytes = "[x1]\n[Answers9]\nAnswer1=stale\r[answers1]\nAnswer2=old\n[x2]\r\n";
    bytes += "[ANSWERS1]\nAnswer1=second\n[MainInformation]\n";
    for (int i = 0; i < 300; ++i) {
        bytes += "key" + std::to_string(i) + "=" + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
        if (i == 150) bytes += "TestTitle=old\n";
    }
    bytes += "[Answers04]\nAnswer1=not the fourth\n[answers 2]\n[QuestionTypes]\nType1=1\n[y]";
    return bytes;
}

TEST_F(PacketFile, SaveLeavesWhatTheSequenceOfProfileWritesWouldLeave) {
    const std::string legacy = Get(fs::path(KVELTA_TEST_DATA) / "packet_legacy.tst");
    ASSERT_FALSE(legacy.empty());
    struct Case {
        std::string existing;
        TPacketInfo packet;
    };
    auto hostile = Generated(3, 2, "h");
    hostile.Questions[1].Question = "two\r\nlines [Questions]\r\nQuestion1=evil";
    hostile.Questions[2].Answers[0] = "  \"padded\"  ";
    auto described = Generated(4, 6, "pics");
    for (int i : {1, 3}) described.Questions[i].Type = qtSelectPicture;
    SetPictureText(described.Questions[1], 0, W("Красный круг"));
    SetPictureText(described.Questions[1], 4, W("50% и «кавычки»"));
    SetPictureText(described.Questions[3], 5, W("ёж"));
    SetQuestionGroup(described.Questions[0], W("Реки"));
    SetNearDuplicateSet(described.Questions[2], W("  'исток' "));
    SetPinned(described.Questions[2], 5, true);
    SetQuestionGroup(hostile.Questions[1], "%kv%[QuestionTypes]");
    const Case cases[] = {
        {legacy, described},
        {BuildPacketFile(described, "", ','), Generated(4, 6, "plain")},
        {legacy, LoadPacket(fs::path(KVELTA_TEST_DATA) / "packet_legacy.tst")},
        {legacy, Generated(7, 3, "more")},
        {legacy, TPacketInfo{}},
        {BuildPacketFile(Generated(5, 4, "five"), "", ','), Generated(2, 2, "two")},
        {BuildPacketFile(Generated(2, 2, "two"), "", ','), Generated(5, 4, "five")},
        {"junk line\r\n[Foreign]\r\nk=v\r\n", hostile},
        {"", Generated(40, 6, "new")},
        // A second section of a rewritten name takes the writes in its place.
        {"[Questions]\r\nQuestion1=a\r\n[x]\r\n[QUESTIONS]\r\nQuestion2=b\r\nQuestion9=c\r\n"
         "[Counts]\r\n[counts]\r\n",
         Generated(3, 1, "dup")},
        // Answer sections named in other letter case, one of them empty, and
        // no main section at all.
        {"[answers2]\r\nANSWER1=old\r\n\r\n[ANSWERS3]\r\n\r\n[Tail]\r\nt=1\r\n",
         Generated(4, 2, "case")},
        // Sections a save never looks up (answers beyond the questions, foreign
        // names) between those it does, with any line ends, and a main
        // section of many keys with the title among them.
        {BigMainAmongForeignSections(), Generated(3, 2, "among")},
    };
    for (const auto& c : cases) {
        const fs::path file = dir_ / "p.tst";
        Put(file, c.existing);
        TPacketInfo packet = c.packet;
        SavePacket(packet, file, kComma);
        EXPECT_EQ(Get(file), SequenceBytes(c.existing, c.packet, ','));
        EXPECT_EQ(LoadPacket(file), packet);
    }
}

TEST_F(PacketFile, FewerQuestionsAndAnswersLeaveStaleKeysTheReaderIgnores) {
    const fs::path file = dir_ / "p.tst";
    auto five = Generated(5, 4, "five");
    SavePacket(five, file, kComma);
    auto two = Generated(2, 2, "two");
    SavePacket(two, file, kComma);
    const std::string bytes = Get(file);
    for (const char* kept : {"[Answers3]", "[Answers5]", "Answer3=five 1.3", "Answer4=five 2.4"})
        EXPECT_NE(bytes.find(kept), std::string::npos) << kept;
    // "MainInformation" and the answer sections keep their places.
    EXPECT_EQ(bytes.find("[MainInformation]"), 0u);
    EXPECT_LT(bytes.find("[Answers5]"), bytes.find("[HelpFiles]"));
    const auto loaded = LoadPacket(file);
    EXPECT_EQ(loaded, two);
    EXPECT_EQ(loaded.Questions[1].Answers.Length(), 2);
}

TEST(PacketFileRead, LegacyFileReadsByTheClassicRules) {
    const auto p = LoadPacket(fs::path(KVELTA_TEST_DATA) / "packet_legacy.tst");
    EXPECT_EQ(p.Title, W("Старый пакет"));
    EXPECT_EQ(p.Theme, W("История"));  // blanks and the quotes dropped
    ASSERT_EQ(p.Number, 3);
    ASSERT_EQ(p.Questions.Length(), 3);
    EXPECT_EQ(p.Questions[0].HelpFile, "Test.hlp");
    EXPECT_EQ(p.Questions[0].HelpContext, "12");
    EXPECT_EQ(p.Questions[0].Question, W("Первая строка"));  // the second line stands alone
    EXPECT_EQ(p.Questions[0].Weight, 0.5f);
    EXPECT_EQ(p.Questions[0].Answers.Length(), 2);  // the stale third answer is not read
    EXPECT_EQ(p.Questions[1].Type, qtSelectPicture);
    EXPECT_EQ(p.Questions[1].Answers[0], "C:\\pics\\cat.bmp");
    EXPECT_EQ(p.Questions[1].Answers.Length(), 6);
    EXPECT_EQ(p.Questions[2].Question, W("Порядок = 3; [шаги]"));
    EXPECT_EQ(p.Questions[2].Type, 4);  // 260 cut to 8 bits
    EXPECT_EQ(p.Questions[2].RightAnswer, "312");
    EXPECT_EQ(p.Questions[2].Weight, 0.1f);
    EXPECT_EQ(p.Questions[2].Answers[0], W("в кавычках"));
}

TEST(PacketFileRead, MissingKeysAndConversionErrors) {
    const std::string head = "[MainInformation]\nNumber=1\n[QuestionTypes]\nType1=";
    EXPECT_EQ(ParsePacket(head + "256\n").Questions[0].Type, 0);
    EXPECT_EQ(ParsePacket(head + "255\n").Questions[0].Type, -1);
    EXPECT_EQ(ParsePacket(head + "-1\n").Questions[0].Type, -1);
    const auto defaults = ParsePacket(head + "2\n").Questions[0];
    EXPECT_EQ(defaults.Count, 0);
    EXPECT_EQ(defaults.RightAnswer, "0");
    EXPECT_EQ(defaults.Weight, 0.0f);
    EXPECT_EQ(defaults.Question, "");

    // A weight reads with either separator, so packages move between locales.
    const std::string weighted = head + "0\n[QuestionWeights]\nWeight1=";
    EXPECT_EQ(ParsePacket(weighted + "0,5\n").Questions[0].Weight, 0.5f);
    EXPECT_EQ(ParsePacket(weighted + "0.5\n").Questions[0].Weight, 0.5f);

    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case errors[] = {
        {"[MainInformation]\nNumber=3\n[QuestionTypes]\nType1=0\nType2=0\n",
         "'' is not a valid integer value"},
        {"[MainInformation]\nNumber=abc\n", "'abc' is not a valid integer value"},
        {"[MainInformation]\nNumber=1.0\n", "'1.0' is not a valid integer value"},
        {head + "0\n[Counts]\nCount1=x\n", "'x' is not a valid integer value"},
        {weighted + "x\n", "'x' is not a valid floating point value"},
        {weighted + "0,5.5\n", "'0,5.5' is not a valid floating point value"},
        {weighted + "1E39\n", "'1E39' is not a valid floating point value"},
    };
    for (const auto& c : errors) {
        try {
            (void)ParsePacket(c.bytes);
            ADD_FAILURE() << "no error for " << c.bytes;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(PacketFileRead, FirstSectionAndFirstKeyOfANameWin) {
    const auto p = ParsePacket(
        "[mainINFORMATION]\nnumber=2\nTestTitle=first\nTESTTITLE=second\n"
        "[MainInformation]\nNumber=5\n"
        "[QuestionTypes]\nType1=0\ntype2=3\n"
        "[Questions]\nQuestion01=leading zero\nquestion1=one\nQuestion1=again\n"
        "[Questions]\nQuestion2=hidden\n"
        "[Counts]\nCount2=2\n"
        "[answers2]\nanswer2=b\nAnswer1=a\nAnswer2=later\n"
        "[Answers2]\nAnswer1=hidden\n");
    EXPECT_EQ(p.Title, "first");
    ASSERT_EQ(p.Number, 2);
    EXPECT_EQ(p.Questions[0].Question, "one");
    EXPECT_EQ(p.Questions[1].Question, "");
    EXPECT_EQ(p.Questions[1].Type, 3);
    EXPECT_EQ(p.Questions[1].Answers, (TSequence<std::string>{"a", "b"}));
}

TEST(PacketFileRead, HundredMegabyteLine) {
    const std::size_t size = 100u << 20;
    std::string bytes =
        "[MainInformation]\nNumber=1\n[QuestionTypes]\nType1=2\n[Questions]\nQuestion1=";
    bytes.resize(bytes.size() + size, 'x');
    bytes += "\n";
    const auto p = ParsePacket(bytes);
    EXPECT_EQ(p.Questions[0].Question, std::string(TPrivateProfile::MaxReadLength, 'x'));
}

TEST_F(PacketFile, FileWithoutPackageKeysIsAnEmptyNewPackage) {
    Put(dir_ / "notes.txt", "just some text\r\nwith = signs\r\n");
    for (const fs::path& file : {dir_ / "notes.txt", dir_ / "missing.tst"}) {
        const auto p = LoadPacket(file);
        EXPECT_EQ(Cp1251ToUtf8(p.Title), "Новый пакет1");
        EXPECT_EQ(p.Theme, "");
        EXPECT_EQ(p.Number, 0);
        EXPECT_EQ(p.Questions.Length(), 0);
    }
    EXPECT_THROW((void)LoadPacket(dir_), EDamagedFile);
}

TEST(PacketFileRead, DamagedCountsAreReportedWithoutHugeAllocations) {
    const std::string one =
        "[MainInformation]\nNumber=1\n[QuestionTypes]\nType1=0\n[Counts]\nCount1=";
    for (const std::string& bytes :
         {std::string("[MainInformation]\nNumber=-1\n"),
          std::string("[MainInformation]\nNumber=2000000000\n[QuestionTypes]\nType1=0\n"),
          one + "-1\n", one + "2000000000\n[Answers1]\nAnswer1=a\nAnswer2=b\n", one + "65\n"}) {
        try {
            (void)ParsePacket(bytes);
            ADD_FAILURE() << "no error for " << bytes;
        } catch (const EDamagedFile& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Файл пакета повреждён: ", 0), 0u) << e.what();
        }
    }
    // A few answers without keys read as empty answers.
    const auto p = ParsePacket(one + "10\n");
    EXPECT_EQ(p.Questions[0].Answers.Length(), 10);
    EXPECT_EQ(p.Questions[0].Answers[9], "");
}

TEST(PacketFileRead, JunkNeverCrashes) {
    std::mt19937 rng(11);
    const std::string pieces[] = {"[MainInformation]",
                                  "Number=",
                                  "[QuestionTypes]",
                                  "Type1=",
                                  "[Counts]",
                                  "Count1=",
                                  "[Answers1]",
                                  "Answer1=",
                                  "%kv%",
                                  "%",
                                  "\r\n",
                                  "\n",
                                  "=",
                                  "3",
                                  "-",
                                  "99999999999"};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        for (int i = 0; i < 60; ++i) {
            if (rng() % 3 == 0)
                bytes += static_cast<char>(rng());
            else
                bytes += pieces[rng() % std::size(pieces)];
        }
        try {
            const auto p = ParsePacket(bytes);
            EXPECT_EQ(p.Number, p.Questions.Length());
        } catch (const EKveltaError&) {
        }
    }
}

TEST_F(PacketFile, AnyTextRoundTripsAndCannotTouchOtherKeys) {
    const std::string texts[] = {
        "",
        "plain",
        "two\r\nlines",
        "unix\nline\nbreaks",
        "mac\rbreak",
        "ends with a break\r\n",
        " leading blank",
        "trailing blank ",
        "   ",
        "\ttab\t",
        "\"quoted\"",
        "'single'",
        "\"",
        "''",
        "\"mixed'",
        "a=b",
        "=",
        "[Questions]",
        "x\r\n[MainInformation]\r\nNumber=99\r\nTestTitle=evil",
        ";comment",
        "back\\slash\\",
        "C:\\pics\\cat.bmp",
        "%kv%looks encoded",
        "%",
        "%25 and %0D%0A",
        std::string("nul\0inside", 10),
        std::string(5000, 'x'),
        W(std::string(3000, 'a') + "я\r\n" + std::string(2100, 'b')),
        W("Ёлка № 5 — «ёлочка»"),
        std::string("\x98\xFF\x01\x7F", 4),
    };
    const fs::path file = dir_ / "p.tst";
    for (const auto& text : texts) {
        auto q = Question(qtSequence, text, {text, "after", text}, text, 2.0f);
        q.HelpFile = text;
        q.HelpContext = text;
        auto p = Packet(text, {q, Question(qtCompletion, "second", {}, "ok", 1.0f)});
        p.Theme = text;
        const auto saved = p;
        SavePacket(p, file, kComma);
        EXPECT_EQ(p, saved);
        EXPECT_EQ(LoadPacket(file), saved) << text;
        // Exactly the package's own sections, each key once.
        const std::string bytes = Get(file);
        const auto profile = TPrivateProfile::Parse(bytes);
        // Four main lines, six sections of two questions (help files twice
        // over), one answer section.
        EXPECT_EQ(profile.LineCount(), 4u + 6 * 3 + 2 + 4);
        EXPECT_EQ(profile.KeyCount("MainInformation"), 3u);
        EXPECT_EQ(profile.KeyCount("Answers1"), 3u);
    }
}

TEST(PacketFileLayout, ValuesThatNeedNoEncodingAreWrittenRaw) {
    const std::string text = "a=b; [c] \"x\" C:\\pics\\cat.bmp %d 100%";
    auto p = Packet("T", {Question(qtSelectText, text, {std::string(2047, 'y')}, "1", 1.0f)});
    const std::string bytes = BuildPacketFile(p, "", ',');
    EXPECT_NE(bytes.find("\r\nQuestion1=" + text + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nAnswer1=" + std::string(2047, 'y') + "\r\n"), std::string::npos);
    // One byte more than the classic reader returns is encoded.
    p.Questions[0].Answers[0] += 'y';
    EXPECT_NE(BuildPacketFile(p, "", ',').find("\r\nAnswer1=%kv%yyy"), std::string::npos);
}

TEST(PacketFileLayout, EncodedValuesAreDecodedWithBlanksAroundThem) {
    EXPECT_EQ(EncodeProfileValue("a\r\nb "), "%kv%a%0D%0Ab%20");
    EXPECT_EQ(EncodeProfileValue("50%"), "%kv%50%25");
    EXPECT_EQ(DecodeProfileValue("  %kv%a%0D%0Ab%20  "), "a\r\nb ");
    // Escapes that were never written are taken literally.
    EXPECT_EQ(DecodeProfileValue("%kv%100%"), "100%");
    EXPECT_EQ(DecodeProfileValue("%kv%%zz"), "%zz");
    EXPECT_EQ(DecodeProfileValue(" 'classic' "), "classic");
}

TEST_F(PacketFile, WeightsUseTheLocaleSeparatorAndReadWithEither) {
    auto p = Packet("T", {Question(qtCompletion, "q", {}, "a", 0.5f),
                          Question(qtCompletion, "q", {}, "a", 0.1f)});
    const fs::path comma = dir_ / "comma.tst", point = dir_ / "point.tst";
    SavePacket(p, comma, kComma);
    SavePacket(p, point, kPoint);
    EXPECT_NE(Get(comma).find("Weight1=0,5\r\nWeight2=0,100000001490116\r\n"), std::string::npos);
    EXPECT_NE(Get(point).find("Weight1=0.5\r\nWeight2=0.100000001490116\r\n"), std::string::npos);
    EXPECT_EQ(LoadPacket(comma), p);
    EXPECT_EQ(LoadPacket(point), p);
}

TEST_F(PacketFile, FailedSaveLeavesFileAndPackageAsTheyWere) {
    auto p = Packet(
        "T", {Question(qtSelectPicture, "q", {"/nowhere/cat.bmp", "", "", "", "", ""}, "1", 1.0f)});
    const fs::path file = dir_ / "ro.tst";
    Put(file, "[MainInformation]\r\nTestTitle=Old\r\n");
    fs::permissions(file, fs::perms::owner_read);
    const auto before = p;
    try {
        SavePacket(p, file, kComma);
        ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.string());
    }
    EXPECT_EQ(Get(file), "[MainInformation]\r\nTestTitle=Old\r\n");
    EXPECT_EQ(p, before);

    EXPECT_THROW(SavePacket(p, dir_ / "missing" / "p.tst", kComma), EWriteError);
    EXPECT_THROW(SavePacket(p, dir_, kComma), EWriteError);

    // A count beyond the answers fails before anything is written.
    p.Questions[0].Count = 7;
    EXPECT_THROW(SavePacket(p, dir_ / "new.tst", kComma), EIndexError);
    EXPECT_FALSE(fs::exists(dir_ / "new.tst"));
}

class PacketPictures : public PacketFile {
protected:
    void SetUp() override {
        PacketFile::SetUp();
        src_ = dir_ / "src";
        dst_ = dir_ / "dst";
        fs::create_directories(src_ / "pics");
        fs::create_directories(dst_);
        Put(src_ / "cat.bmp", kBmp);
        Put(src_ / "pics" / "cat.bmp", kBmp + "pics");
        Put(src_ / "secret.bmp", "-----BEGIN OPENSSH PRIVATE KEY-----");
        fs::create_directory(src_ / "folder.bmp");
    }
    // Saves one picture question with these answers into dst/p.tst and
    // returns the answers as they are in memory and in the file afterwards.
    std::vector<std::string> Save(const std::vector<std::string>& answers,
                                  std::int8_t type = qtSelectPicture) {
        auto p = Packet("T", {Question(type, "q", answers, "1", 1.0f)});
        SavePacket(p, dst_ / "p.tst", kComma);
        const auto loaded = LoadPacket(dst_ / "p.tst");
        std::vector<std::string> out;
        for (int m = 0; m < p.Questions[0].Count; ++m) {
            EXPECT_EQ(p.Questions[0].Answers[m], loaded.Questions[0].Answers[m]);
            out.push_back(p.Questions[0].Answers[m]);
        }
        return out;
    }
    std::string Utf8(const fs::path& p) const { return Cp1251FromPath(p); }

    const std::string kBmp = "BM picture bytes";
    fs::path src_, dst_;
};

TEST_F(PacketPictures, PictureIsCopiedBesideThePackageAndNamedBare) {
    EXPECT_EQ(Save({Utf8(src_ / "cat.bmp"), ""}), (std::vector<std::string>{"cat.bmp", ""}));
    EXPECT_EQ(Get(dst_ / "cat.bmp"), kBmp);
    // A second save never overwrites the copy.
    Put(src_ / "cat.bmp", "BM changed");
    Save({Utf8(src_ / "cat.bmp")});
    EXPECT_EQ(Get(dst_ / "cat.bmp"), kBmp);
}

TEST_F(PacketPictures, OnlyPictureFilesAreCopied) {
    EXPECT_EQ(Save({Utf8(src_ / "secret.bmp"), Utf8(src_ / "folder.bmp"), Utf8(src_ / "none.bmp")}),
              (std::vector<std::string>{"secret.bmp", "folder.bmp", "none.bmp"}));
    EXPECT_FALSE(fs::exists(dst_ / "secret.bmp"));
    EXPECT_FALSE(fs::exists(dst_ / "folder.bmp"));
    EXPECT_FALSE(fs::exists(dst_ / "none.bmp"));
}

TEST_F(PacketPictures, RelativeNamesAreTakenFromTheCurrentDirectory) {
    fs::current_path(src_);
    // "\" ends a directory part; letter case may differ from the disk.
    EXPECT_EQ(Save({"cat.bmp", "PICS\\Cat.BMP", "C:\\pics\\cat.bmp"}),
              (std::vector<std::string>{"cat.bmp", "Cat.BMP", "cat.bmp"}));
    EXPECT_EQ(Get(dst_ / "cat.bmp"), kBmp);
    EXPECT_EQ(Get(dst_ / "Cat.BMP"), kBmp + "pics");

    // Saving again from the package's own directory finds the copies themselves.
    fs::current_path(dst_);
    EXPECT_EQ(Save({"cat.bmp"}), (std::vector<std::string>{"cat.bmp"}));
    EXPECT_EQ(Get(dst_ / "cat.bmp"), kBmp);
}

TEST_F(PacketPictures, APictureThatCannotBeWrittenKeepsTheOldPackage) {
    // A disk that takes only so much: a file-size limit, in a child process
    // so that the limit ends with it.
    Put(src_ / "big.bmp", "BM" + std::string(64 * 1024, 'x'));
    const std::string old = "[MainInformation]\r\nTestTitle=Old\r\nNumber=0\r\n";
    Put(dst_ / "p.tst", old);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto p =
            Packet("T", {Question(qtSelectPicture, "q",
                                  {Utf8(src_ / "cat.bmp"), Utf8(src_ / "big.bmp")}, "1", 1.0f)});
        const auto before = p;
        std::string report = "no error";
        try {
            SavePacket(p, dst_ / "p.tst", kComma);
        } catch (const EWriteError& e) {
            report = p == before ? e.what() : "the package changed";
        }
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    // Which picture, where, and the system's reason.
    EXPECT_NE(report.find("«" + (dst_ / "big.bmp").string() + "»"), std::string::npos) << report;
    EXPECT_NE(report.find(std::strerror(EFBIG)), std::string::npos) << report;
    EXPECT_EQ(Get(dst_ / "p.tst"), old);
    EXPECT_FALSE(fs::exists(dst_ / "big.bmp"));
    EXPECT_FALSE(fs::exists(dst_ / "cat.bmp")) << "the copies of the failed save are taken back";

    // Without the limit the same save goes through.
    EXPECT_EQ(Save({Utf8(src_ / "cat.bmp"), Utf8(src_ / "big.bmp")}),
              (std::vector<std::string>{"cat.bmp", "big.bmp"}));
    EXPECT_EQ(fs::file_size(dst_ / "big.bmp"), 2u + 64 * 1024);
}

TEST_F(PacketPictures, ACopyThatCannotBeMadeIsNoErrorWhenThereIsNothingToWrite) {
    // An existing picture of that name stays as it is, a bare name with no
    // file in the current directory and a full path that is gone are passed
    // over: none of them is a failed write.
    Put(dst_ / "cat.bmp", "BM already there");
    fs::current_path(dst_);
    EXPECT_EQ(Save({Utf8(src_ / "cat.bmp"), "elsewhere.bmp", Utf8(src_ / "gone.bmp")}),
              (std::vector<std::string>{"cat.bmp", "elsewhere.bmp", "gone.bmp"}));
    EXPECT_EQ(Get(dst_ / "cat.bmp"), "BM already there");
}

TEST_F(PacketPictures, CyrillicNamesAndOtherQuestionTypes) {
    fs::create_directories(src_ / "Рисунки");
    Put(src_ / "Рисунки" / "кот.bmp", kBmp);
    EXPECT_EQ(Save({Utf8(src_ / "Рисунки" / "кот.bmp")}), (std::vector<std::string>{W("кот.bmp")}));
    EXPECT_EQ(Get(dst_ / "кот.bmp"), kBmp);

    // Answers of other question types are texts, not pictures.
    const std::string path = Utf8(src_ / "cat.bmp");
    EXPECT_EQ(Save({path}, qtSequence), (std::vector<std::string>{path}));
    EXPECT_FALSE(fs::exists(dst_ / "cat.bmp"));
}

}  // namespace
}  // namespace kvelta

namespace kvelta {
namespace {

TEST_F(PacketFile, PictureDescriptionsRoundTripAndCostNothingWhenAbsent) {
    auto packet = Packet("T", {Question(qtSelectPicture, "q", {"a.png", "", "c.png"}, "1", 1.0f),
                               Question(qtSelectText, "t", {"x"}, "1", 1.0f)});
    const std::string plain = BuildPacketFile(packet, "", ',');
    EXPECT_EQ(plain.find("PictureText"), std::string::npos);

    // Slot 2 without a picture keeps its place; Cyrillic, "%", "=" and outer
    // blanks of the texts come back as written.
    SetPictureText(packet.Questions[0], 0, W("Чёрная кошка = кот"));
    SetPictureText(packet.Questions[0], 2, W(" 100% синий "));
    // A line end or tab would split the joined slots: it becomes a blank.
    SetPictureText(packet.Questions[0], 3, W("две\r\nстроки\tи"));
    const fs::path file = dir_ / "p.tst";
    SavePacket(packet, file, kComma);
    const std::string bytes = Get(file);
    EXPECT_EQ(bytes.substr(0, plain.size()), plain) << "only a section at the end is added";
    auto loaded = LoadPacket(file);
    EXPECT_EQ(loaded, packet);
    const TQuestProperties& q = loaded.Questions[0];
    EXPECT_EQ(PictureText(q, 0), W("Чёрная кошка = кот"));
    EXPECT_EQ(PictureText(q, 1), "");
    EXPECT_EQ(PictureText(q, 2), W(" 100% синий "));
    EXPECT_EQ(PictureText(q, 3), W("две  строки и"));
    EXPECT_EQ(PictureText(q, 5), "");
    EXPECT_EQ(PictureText(q, -1), "");

    // Cleared descriptions leave no key behind, and a question that is no
    // longer of pictures keeps none in the file.
    for (int m = 0; m < 4; ++m) SetPictureText(loaded.Questions[0], m, "");
    EXPECT_TRUE(loaded.Questions[0].PictureTexts.empty());
    SetPictureText(loaded.Questions[1], 0, "stray");
    SavePacket(loaded, file, kComma);
    EXPECT_EQ(Get(file), BuildPacketFile(loaded, plain, ','));
    EXPECT_EQ(Get(file).find("PictureText"), std::string::npos);
}

}  // namespace
}  // namespace kvelta
