#include "model/sealed_packet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/packet_file.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

// Each test gets a directory with the example package and its two pictures.
class SealedPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kvelta-seal-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const char* name : {"geography.tst", "flag_france.bmp", "flag_russia.bmp"})
            fs::copy_file(fs::path(KVELTA_EXAMPLES) / name, dir_ / name);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Tst() const { return dir_ / "geography.tst"; }
    std::string Sealed(const std::string& password = "класс 7Б") const {
        return SealContents(GatherPackageFile(Tst()), password, MinimalSealCost());
    }

    fs::path dir_;
};

TEST_F(SealedPacketTest, RoundTripKeepsPackageBytesPicturesAndHash) {
    const std::string plain = ReadWholeFile(Tst());
    const std::string sealed = Sealed();
    WriteFileAtomically(dir_ / "out.tstx", sealed);
    EXPECT_TRUE(IsSealedPackageFile(dir_ / "out.tstx"));
    EXPECT_FALSE(IsSealedPackageFile(Tst()));

    const TSealedPacket opened = OpenSealedPacket(dir_ / "out.tstx", "класс 7Б");
    EXPECT_EQ(opened.Contents.PackageBytes, plain);
    EXPECT_EQ(opened.Contents.PackageName, "geography.tst");
    EXPECT_EQ(opened.Packet, LoadPacket(Tst()));
    ASSERT_EQ(opened.Contents.Pictures.size(), 2u);
    for (const char* name : {"flag_russia.bmp", "flag_france.bmp"}) {
        const TSealedPicture* picture = opened.Contents.FindPicture(name);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(picture->Bytes, ReadWholeFile(dir_ / name));
    }
    // Letter case of the answers' names does not matter, as on the systems packages come from.
    EXPECT_NE(opened.Contents.FindPicture("FLAG_Russia.BMP"), nullptr);
    EXPECT_EQ(opened.Contents.FindPicture("missing.bmp"), nullptr);

    // The results store knows one test by one hash, sealed or not.
    EXPECT_EQ(PackageHash(opened.Contents.PackageBytes), PackageHash(plain));
    EXPECT_EQ(PackageHash(plain).size(), 64u);
    EXPECT_NE(PackageHash(plain), PackageHash(plain + " "));

    // unseal gives back the same files.
    fs::create_directories(dir_ / "back");
    WriteUnsealedFiles(opened.Contents, dir_ / "back" / "g.tst");
    EXPECT_EQ(ReadWholeFile(dir_ / "back" / "g.tst"), plain);
    EXPECT_EQ(ReadWholeFile(dir_ / "back" / "flag_russia.bmp"),
              ReadWholeFile(dir_ / "flag_russia.bmp"));

    // Two seals of one package differ (fresh salt and nonce).
    EXPECT_NE(Sealed(), sealed);
}

TEST_F(SealedPacketTest, PictureDescriptionsTravelInside) {
    TPacketInfo packet = LoadPacket(Tst());
    std::int32_t pictures = -1;
    for (std::int32_t i = 0; i < packet.Number && pictures < 0; ++i)
        if (HoldsPictures(packet.Questions[i])) pictures = i;
    ASSERT_GE(pictures, 0) << "the example has a picture question";
    SetPictureText(packet.Questions[pictures], 1, Utf8ToCp1251("Флаг: белый, синий, красный"));
    SavePacket(packet, Tst(), TRegionalSettings::ForLocale("C"));
    WriteFileAtomically(dir_ / "out.tstx", Sealed());
    const TSealedPacket opened = OpenSealedPacket(dir_ / "out.tstx", "класс 7Б");
    EXPECT_EQ(Cp1251ToUtf8(PictureText(opened.Packet.Questions[pictures], 1)),
              "Флаг: белый, синий, красный");
    EXPECT_EQ(opened.Packet, packet);
}

TEST_F(SealedPacketTest, SealedFileHoldsNoQuestionAnswerOrPictureBytes) {
    const std::string sealed = Sealed();
    const TPacketInfo packet = LoadPacket(Tst());
    std::vector<std::string> secrets = {packet.Title, packet.Theme, "RightAnswer", "Question",
                                        "[Answers",   "geography",  "flag_russia", "BM"};
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const TQuestProperties& q = packet.Questions[i];
        secrets.push_back(q.Question);
        // One-character right answers ("3") occur in any random bytes.
        if (q.RightAnswer.size() >= 4) secrets.push_back(q.RightAnswer);
        for (std::int32_t m = 0; m < q.Count; ++m)
            if (q.Answers[m].size() >= 4) secrets.push_back(q.Answers[m]);
    }
    // The same texts in UTF-8, in case anything converted them on the way.
    const std::size_t cp1251Count = secrets.size();
    for (std::size_t i = 0; i < cp1251Count; ++i) secrets.push_back(Cp1251ToUtf8(secrets[i]));
    // The picture's header is generic ("BM..."); every 16-byte piece of its
    // pixels is not.
    for (const char* name : {"flag_russia.bmp", "flag_france.bmp"}) {
        const std::string bytes = ReadWholeFile(dir_ / name);
        for (std::size_t at = 64; at + 16 <= bytes.size(); at += 16)
            secrets.push_back(bytes.substr(at, 16));
    }
    for (const std::string& secret : secrets) {
        ASSERT_GE(secret.size(), 2u);
        if (secret == "BM") {
            // The file magic is ours, not the bitmap's.
            EXPECT_NE(sealed.substr(0, 2), "BM");
            continue;
        }
        EXPECT_EQ(sealed.find(secret), std::string::npos) << Cp1251ToUtf8(secret);
    }
}

TEST_F(SealedPacketTest, WrongPasswordAndEveryChangedByteAreRefused) {
    const std::string sealed = Sealed("верный");
    EXPECT_THROW(UnsealContents(sealed, "неверный"), EWrongSealPassword);
    EXPECT_THROW(UnsealContents(sealed, ""), EWrongSealPassword);
    EXPECT_THROW(UnsealContents(sealed, "верный "), EWrongSealPassword);
    EXPECT_NO_THROW(UnsealContents(sealed, "верный"));

    // Every header byte and the tag, every 13th byte between them, and every
    // bit of one header byte and one contents byte.
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        if (at >= 84 && at + 16 < sealed.size() && at % 13 != 0) continue;
        std::string changed = sealed;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_THROW(UnsealContents(changed, "верный"), EKveltaError) << "byte " << at;
    }
    for (std::size_t at : {std::size_t{20}, sealed.size() - 100})
        for (int bit = 1; bit < 8; ++bit) {
            std::string changed = sealed;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            EXPECT_THROW(UnsealContents(changed, "верный"), EKveltaError) << at << ":" << bit;
        }
    EXPECT_THROW(UnsealContents(sealed.substr(0, sealed.size() - 1), "верный"), EDamagedFile);
    EXPECT_THROW(UnsealContents(sealed + '\0', "верный"), EDamagedFile);
    EXPECT_THROW(UnsealContents(sealed.substr(0, 40), "верный"), EDamagedFile);
    EXPECT_THROW(UnsealContents("", "верный"), EDamagedFile);
    EXPECT_THROW(UnsealContents(ReadWholeFile(Tst()), "верный"), EDamagedFile);

    // A changed contents byte is told apart from a wrong password.
    std::string changed = sealed;
    changed[sealed.size() - 5] = static_cast<char>(changed[sealed.size() - 5] ^ 0x40);
    try {
        UnsealContents(changed, "верный");
        ADD_FAILURE() << "a changed file was opened";
    } catch (const EWrongSealPassword&) {
        ADD_FAILURE() << "a changed file was reported as a wrong password";
    } catch (const EDamagedFile& e) {
        EXPECT_NE(std::string(e.what()).find("повреждён"), std::string::npos) << e.what();
    }
}

// Another process of the same user may read a process's memory while it is
// dumpable; once a sealed package is opened, it no longer may.
TEST_F(SealedPacketTest, OpeningMakesTheProcessUnreadableToOthers) {
    WriteFileAtomically(dir_ / "out.tstx", Sealed());
    // Root may read any process; run as a student would, one ordinary account
    // for the program and for the one prying.
    const bool root = ::geteuid() == 0;
    const auto becomeStudent = [root] {
        return !root || (::setgid(65534) == 0 && ::setuid(65534) == 0);
    };
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_ / "out.tstx", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!becomeStudent()) ::_exit(5);
        // As a program starts, whatever an earlier test here did.
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        char step = 0;
        if (::write(up[1], "a", 1) != 1 || ::read(down[0], &step, 1) != 1) ::_exit(2);
        try {
            const TSealedPacket opened = OpenSealedPacket(dir_ / "out.tstx", "класс 7Б");
            if (opened.Packet.Number == 0) ::_exit(3);
        } catch (...) {
            ::_exit(4);
        }
        const char dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? '0' : '1';
        if (::write(up[1], &dumpable, 1) != 1 || ::read(down[0], &step, 1) != 1) ::_exit(2);
        ::_exit(0);
    }
    const std::string mem = "/proc/" + std::to_string(child) + "/mem";
    const auto readable = [&] {
        const pid_t prying = ::fork();
        if (prying == 0) {
            if (!becomeStudent()) ::_exit(2);
            ::_exit(::open(mem.c_str(), O_RDONLY) >= 0 ? 0 : 1);
        }
        int status = 0;
        return prying > 0 && ::waitpid(prying, &status, 0) == prying && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    };
    char step = 0;
    ASSERT_EQ(::read(up[0], &step, 1), 1);
    const bool readableBefore = readable();
    ASSERT_EQ(::write(down[1], "g", 1), 1);
    char dumpable = 0;
    ASSERT_EQ(::read(up[0], &dumpable, 1), 1) << "the child could not open the package";
    EXPECT_EQ(dumpable, '0');
    EXPECT_FALSE(readable()) << mem << " can still be opened";
    ASSERT_EQ(::write(down[1], "q", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {up[0], up[1], down[0], down[1]}) ::close(fd);
    if (!readableBefore) GTEST_SKIP() << "this system keeps " << mem << " closed anyway";
}

TEST_F(SealedPacketTest, CostBeyondTheCapsIsRefusedBeforeHashing) {
    std::string sealed = Sealed();
    struct Case {
        std::size_t offset;
        std::uint32_t value;
    };
    // ops at 12, memory (KiB) at 16: a damaged or hostile file must not make a
    // try last seconds or ask for a gigabyte. No file the program writes asks
    // for more than the default cost, so more is damage, whatever the password
    // (16 passes over 1 GiB took some 15 seconds a try, then said the
    // password was wrong).
    const TSealCost most = DefaultSealCost();
    for (const Case& c : {Case{12, 20000000u}, Case{12, 16u}, Case{12, most.OpsLimit + 1},
                          Case{12, 0u}, Case{16, 1024u * 1024u}, Case{16, most.MemLimitKiB + 1},
                          Case{16, 0xFFFFFFFFu}, Case{16, 1u}}) {
        std::string changed = sealed;
        for (int i = 0; i < 4; ++i) changed[c.offset + i] = static_cast<char>(c.value >> (8 * i));
        for (const char* password : {"класс 7Б", "не тот"}) {
            try {
                UnsealContents(changed, password);
                ADD_FAILURE() << "opened with " << c.offset << "=" << c.value;
            } catch (const EWrongSealPassword&) {
                ADD_FAILURE() << c.offset << "=" << c.value << ": said the password was wrong";
            } catch (const EDamagedFile& e) {
                EXPECT_NE(std::string(e.what()).find("повреждён"), std::string::npos) << e.what();
            }
        }
    }
    // A later format version is named as such.
    sealed[8] = 2;
    try {
        UnsealContents(sealed, "класс 7Б");
        ADD_FAILURE();
    } catch (const EDamagedFile& e) {
        EXPECT_NE(std::string(e.what()).find("более новой версией"), std::string::npos);
    }
    TSealedContents contents = GatherPackageFile(Tst());
    EXPECT_THROW(SealContents(contents, "x", {most.OpsLimit + 1, 8}), EKveltaError);
    EXPECT_THROW(SealContents(contents, "x", {1, most.MemLimitKiB + 1}), EKveltaError);
    EXPECT_THROW(SealContents(contents, "", MinimalSealCost()), EKveltaError);
}

TEST_F(SealedPacketTest, GatheringRefusesMissingOrAmbiguousPictures) {
    // Answers that differ from the files in letter case are found.
    fs::rename(dir_ / "flag_russia.bmp", dir_ / "FLAG_RUSSIA.BMP");
    EXPECT_EQ(GatherPackageFile(Tst()).Pictures.size(), 2u);

    fs::remove(dir_ / "FLAG_RUSSIA.BMP");
    try {
        GatherPackageFile(Tst());
        ADD_FAILURE() << "a package without its picture was gathered";
    } catch (const EKveltaError& e) {
        EXPECT_NE(std::string(e.what()).find("flag_russia.bmp"), std::string::npos) << e.what();
    }

    // Two answers naming different files by one bare name cannot both travel.
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    WriteFileAtomically(dir_ / "a" / "p.bmp", "BM one");
    WriteFileAtomically(dir_ / "b" / "p.bmp", "BM two");
    TPacketInfo packet;
    TQuestProperties q = NewQuestion(qtSelectPicture);
    q.Answers[0] = Cp1251FromPath(dir_ / "a" / "p.bmp");
    q.Answers[1] = Cp1251FromPath(dir_ / "b" / "p.bmp");
    packet.Questions.Append(q);
    packet.Number = 1;
    // BuildPacketFile writes bare names; put the full names back as an
    // unsaved package's file would hold them.
    std::string bytes = BuildPacketFile(packet, "", ',');
    const std::string bare = "Answer1=p.bmp";
    bytes.replace(bytes.find(bare), bare.size(), "Answer1=" + q.Answers[0]);
    const std::string bare2 = "Answer2=p.bmp";
    bytes.replace(bytes.find(bare2), bare2.size(), "Answer2=" + q.Answers[1]);
    WriteFileAtomically(dir_ / "two.tst", bytes);
    EXPECT_THROW(GatherPackageFile(dir_ / "two.tst"), EKveltaError);
}

TEST_F(SealedPacketTest, UnsealingOverwritesNothing) {
    const TSealedContents contents = UnsealContents(Sealed(), "класс 7Б");
    // The package file exists: refused.
    EXPECT_THROW(WriteUnsealedFiles(contents, Tst()), EKveltaError);

    // A different picture of the same name beside the target: refused, and
    // nothing at all is written.
    fs::create_directories(dir_ / "out");
    WriteFileAtomically(dir_ / "out" / "flag_france.bmp", "BM other");
    EXPECT_THROW(WriteUnsealedFiles(contents, dir_ / "out" / "g.tst"), EKveltaError);
    EXPECT_FALSE(fs::exists(dir_ / "out" / "g.tst"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "flag_russia.bmp"));
    EXPECT_EQ(ReadWholeFile(dir_ / "out" / "flag_france.bmp"), "BM other");

    // The same picture already there is fine.
    fs::copy_file(dir_ / "flag_france.bmp", dir_ / "out" / "flag_france.bmp",
                  fs::copy_options::overwrite_existing);
    WriteUnsealedFiles(contents, dir_ / "out" / "g.tst");
    EXPECT_EQ(ReadWholeFile(dir_ / "out" / "g.tst"), ReadWholeFile(Tst()));
}

TEST(SealedPayloadTest, PayloadOfWrongShapeIsRefused) {
    TSealedContents contents;
    contents.PackageName = "t.tst";
    contents.PackageBytes = "[MainInformation]\r\nNumber=0\r\n";
    contents.Pictures.push_back({"a.bmp", "BM"});
    const std::string payload = BuildSealedPayload(contents);
    const TSealedContents back = ParseSealedPayload(payload);
    EXPECT_EQ(back.PackageBytes, contents.PackageBytes);
    ASSERT_EQ(back.Pictures.size(), 1u);

    EXPECT_THROW(ParseSealedPayload(payload.substr(0, payload.size() - 1)), EDamagedFile);
    EXPECT_THROW(ParseSealedPayload(payload + "x"), EDamagedFile);
    EXPECT_THROW(ParseSealedPayload("KVP1"), EDamagedFile);
    for (const std::string& bad : {std::string("../a.bmp"), std::string("a/b"), std::string(""),
                                   std::string("c:x"), std::string("a\nb")}) {
        TSealedContents hostile = contents;
        hostile.Pictures[0].Name = bad;
        EXPECT_THROW(BuildSealedPayload(hostile), EKveltaError) << bad;
    }
    // Two pictures whose names differ only in letter case would be one file on
    // the systems packages come from.
    TSealedContents twice = contents;
    twice.Pictures.push_back({"A.BMP", "BM2"});
    EXPECT_THROW(ParseSealedPayload(BuildSealedPayload(twice)), EDamagedFile);
}

}  // namespace
}  // namespace kvelta
