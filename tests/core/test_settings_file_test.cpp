// The test's own settings in the package file and in a sealed package.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/packet_file.h"
#include "model/sealed_packet.h"
#include "model/test_settings.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

// Literals in the source are UTF-8, while the package text is expected in CP1251.
std::string W(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// Fills every field these tests use except Unknown. The second group name starts and ends with a
// blank and holds a percent sign, so it survives the file only if it is escaped.
TTestSettings Full() {
    TTestSettings s;
    s.TimeLimitMinutes = 25;
    s.Order = TTestOrder::Random;
    s.HintsAllowed = false;
    s.Navigation = TTestNavigation::ForwardOnly;
    s.ReviewShowsRightAnswers = true;
    // The first three shares appear in the file as the percents 50, 67.5 and 90. The fourth has no
    // line in the expected section, yet must read back as 0.5.
    s.Scale = TGradeScale{TGradeBasis::PointShare, 0.5, 0.675, 0.9, 0.5};
    s.Draw = {{W("Реки"), 5}, {W(" с пробелом; и % "), 2}};
    s.OneOfNearDuplicates = true;
    s.ShuffleOptions = true;
    return s;
}

// Number is set by hand and has to match the count of appended questions.
TPacketInfo OneQuestion() {
    TPacketInfo p;
    p.Title = W("Пакет");
    p.Number = 1;
    TQuestProperties q = NewQuestion(qtCompletion);
    q.RightAnswer = W("ответ");
    q.Weight = 1;
    p.Questions.Append(q);
    return p;
}

TEST(TestSettingsFile, EverySettingRoundTripsThroughTheFile) {
    TTestSettings passFail;
    passFail.Scale = TGradeScale{TGradeBasis::PassFail};
    passFail.Scale->Pass = 0.6;
    TTestSettings fixedScale;
    // A scale left at its defaults is still a scale that was set, and must not come back as an
    // absent one.
    fixedScale.Scale = TGradeScale{};
    // Zero and false are set values here; reading them back as unset would lose the test's choice.
    TTestSettings noLimit;
    noLimit.TimeLimitMinutes = 0;
    noLimit.Order = TTestOrder::InOrder;
    noLimit.HintsAllowed = true;
    noLimit.Navigation = TTestNavigation::Free;
    noLimit.ReviewShowsRightAnswers = false;
    TTestSettings rightShare;
    rightShare.Scale = TGradeScale{TGradeBasis::RightShare, 0.4, 0.6, 0.8, 0.5};
    // The first value already looks like the escaped form and the second has outer blanks. Both
    // must return character for character.
    TTestSettings unknown = Full();
    unknown.Unknown = {{"FutureKey", "%kv%a%0Db"}, {"Другой", " value "}};

    for (const TTestSettings& settings :
         {Full(), passFail, fixedScale, noLimit, rightShare, unknown, TTestSettings{}}) {
        TPacketInfo packet = OneQuestion();
        packet.Settings = settings;
        const std::string bytes = BuildPacketFile(packet, "", ',');
        const TPacketInfo back = ParsePacket(bytes);
        EXPECT_EQ(back, packet) << bytes;
        // Saving what was read changes nothing.
        EXPECT_EQ(BuildPacketFile(back, bytes, ','), bytes);
    }
}

TEST(TestSettingsFile, SectionIsWrittenLastInReadableKeys) {
    TPacketInfo packet = OneQuestion();
    packet.Settings = Full();
    const std::string bytes = BuildPacketFile(packet, "", ',');
    // The %kv% prefix marks an escaped value: the percent sign becomes %25 and the trailing blank
    // %20, while the leading blank can stay because the prefix now stands before it. Shares are
    // written with a dot even though ',' is passed to the build.
    const std::string expected =
        "[TestSettings]\r\nTimeLimit=25\r\nOrder=random\r\nHints=0\r\nNavigation=forward\r\n"
        "ReviewRightAnswers=1\r\nGradeBasis=points\r\nGrade3=50\r\nGrade4=67.5\r\nGrade5=90\r\n"
        "DrawGroup1=" +
        W("Реки") + "\r\nDrawCount1=5\r\nDrawGroup2=%kv%" + W(" с пробелом; и %25%20") +
        "\r\nDrawCount2=2\r\nOneOfNearDuplicates=1\r\nShuffleOptions=1\r\n";
    // The sizes are unsigned, so without this check a shorter file would wrap the subtraction
    // below and make substr throw.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
    // Without settings the package is written as it always was.
    EXPECT_EQ(BuildPacketFile(OneQuestion(), "", ',').find("TestSettings"), std::string::npos);
}

TEST(TestSettingsFile, ReadingIsLenientAndKeepsWhatItCannotRead) {
    struct Case {
        const char* name;
        std::vector<TSettingsLine> lines;
        TTestSettings expected;
    };
    TTestSettings limit;
    limit.TimeLimitMinutes = 10;
    TTestSettings commaScale;
    // Only the basis and Grade3 are given by the lines: 55,5 percent is read as 0.555, and the
    // other shares are what the reader fills in.
    commaScale.Scale = TGradeScale{TGradeBasis::RightShare, 0.555, 0.7, 0.85, 0.5};
    TTestSettings keptBad;
    // A rejected value sets nothing. Its line moves to Unknown with name, text and order intact,
    // so 120 percent or a count of -1 is neither clamped nor dropped.
    keptBad.Unknown = {{"TimeLimit", "ten"},
                       {"Order", "shuffled"},
                       {"Hints", "2"},
                       {"Grade5", "120"},
                       {"DrawCount1", "-1"}};
    TTestSettings halfDraw;
    // A group and its count are joined by their number. Group 1 has no count and stays as an
    // unknown line, so pair 2 becomes the first draw.
    halfDraw.Draw = {{"b", 3}};
    halfDraw.Unknown = {{"DrawGroup1", "a"}};
    TTestSettings repeated;
    repeated.TimeLimitMinutes = 5;
    // Names match in any case, so the second line is a repeat; it is kept under its own spelling.
    repeated.Unknown = {{"timelimit", "7"}};
    const Case cases[] = {
        {"names in any case, blanks and quotes as the classic read drops them",
         {{"TIMELIMIT", "  \"10\" "}},
         limit},
        {"a comma in a percent", {{"GradeBasis", "right"}, {"Grade3", "55,5"}}, commaScale},
        {"values that cannot be read stay as they are",
         {{"TimeLimit", "ten"},
          {"Order", "shuffled"},
          {"Hints", "2"},
          {"Grade5", "120"},
          {"DrawCount1", "-1"}},
         keptBad},
        {"a draw without its count",
         {{"DrawGroup1", "a"}, {"DrawGroup2", "b"}, {"DrawCount2", "3"}},
         halfDraw},
        {"the first line of a key wins", {{"TimeLimit", "5"}, {"timelimit", "7"}}, repeated},
    };
    for (const Case& c : cases) EXPECT_EQ(TestSettingsFromLines(c.lines), c.expected) << c.name;
}

TEST(TestSettingsFile, LegacyPackageWithTheSectionReadsAndSavesAsBefore) {
    const std::string legacy = ReadWholeFile(fs::path(KVELTA_TEST_DATA) / "packet_legacy.tst");
    const TPacketInfo plain = ParsePacket(legacy);
    EXPECT_TRUE(plain.Settings.Empty());

    // A newer program added its section, with a key this one does not know.
    const std::string withSection = legacy + "[TestSettings]\r\nTimeLimit=15\r\nFutureKey=x y\r\n";
    TPacketInfo read = ParsePacket(withSection);
    EXPECT_EQ(read.Settings.TimeLimitMinutes, 15);
    TPacketInfo same = read;
    // With the settings made equal, the comparison covers everything else in the packet.
    same.Settings = plain.Settings;
    EXPECT_EQ(same, plain) << "the questions read as without the section";
    EXPECT_EQ(BuildPacketFile(read, withSection, ','), BuildPacketFile(plain, legacy, ',') +
                                                           "[TestSettings]\r\nTimeLimit=15\r\n"
                                                           "FutureKey=x y\r\n");

    // Taking the limit back drops its line and keeps the unknown key.
    read.Settings.TimeLimitMinutes.reset();
    // The earlier bytes passed in still say TimeLimit=15; the packet's settings must win over
    // them.
    const std::string saved = BuildPacketFile(read, withSection, ',');
    EXPECT_EQ(saved.find("TimeLimit"), std::string::npos);
    EXPECT_EQ(ParsePacket(saved).Settings.Unknown,
              (std::vector<TSettingsLine>{{"FutureKey", "x y"}}));
    // Taking every setting back removes the section.
    read.Settings = {};
    // Emptying the settings also clears the unknown lines, so FutureKey goes too and no bare
    // section header is left.
    EXPECT_EQ(BuildPacketFile(read, withSection, ','), BuildPacketFile(plain, legacy, ','));
}

TEST(TestSettingsFile, SealedPackageCarriesTheSettings) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir =
        fs::temp_directory_path() / ("kvelta-settings-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TPacketInfo packet = OneQuestion();
    packet.Settings = Full();
    // The package has to be on disk first, because sealing gathers it from this path.
    SavePacket(packet, dir / "t.tst", TRegionalSettings::ForLocale("C"));
    WriteFileAtomically(dir / "t.tstx", SealContents(GatherPackageFile(dir / "t.tst"), "пароль",
                                                     MinimalSealCost()));
    EXPECT_EQ(OpenSealedPacket(dir / "t.tstx", "пароль").Packet.Settings, Full());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kvelta
