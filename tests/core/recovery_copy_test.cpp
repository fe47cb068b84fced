/*
 * Checks that a recovery copy is offered only when the process that wrote it is gone and its
 * details are complete. Each test writes copies of one small package into a data folder under a
 * temporary directory, then asks which of them are abandoned. A forked child plays the program
 * that died, while the test process is the one still running. A copy is a pair of files, data and
 * details, and both take part in the checks.
 */
#include "model/recovery_copy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/cp1251.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

class RecoveryCopy : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The process id and a random number keep parallel or repeated runs out of each other's
        // directories.
        dir_ = fs::temp_directory_path() /
               ("kvelta-recovery-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_ / "pictures");
        packet_.Title = Utf8ToCp1251("География");
        packet_.Theme = Utf8ToCp1251("Россия");
        // The line break and the fractional weight are there because a text format with a comma as
        // decimal separator could easily lose either.
        TQuestProperties text;
        text.Type = qtCompletion;
        text.Question = Utf8ToCp1251("Столица?\r\nВторая строка");
        text.RightAnswer = Utf8ToCp1251("Москва");
        text.Weight = 1.5f;
        TQuestProperties pictures;
        pictures.Type = qtSelectPicture;
        pictures.RightAnswer = "2";
        pictures.Weight = 1;
        // The three pictures cover the three kinds of name: none, relative and absolute.
        pictures.Answers.Append("");
        pictures.Answers.Append(Utf8ToCp1251("карта.bmp"));                   // beside the package
        pictures.Answers.Append(Utf8ToCp1251((dir_ / "флаг.bmp").string()));  // a full name
        pictures.Count = 3;
        packet_.Questions.Append(text);
        packet_.Questions.Append(pictures);
        packet_.Number = 2;
    }
    void TearDown() override {
        // The error code overload keeps a failed cleanup from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    TPacketInfo packet_;
};

// A program that wrote its copy and died leaves it to the next start, with
// the package as it was and its pictures by their full names; the copy of a
// program still running is nobody else's to offer.
TEST_F(RecoveryCopy, CopyOfADeadProgramComesBackWhole) {
    const fs::path folder = dir_ / "data";
    const fs::path package = dir_ / "География.tst";
    const pid_t child = ::fork();
    // The child must leave through _exit on both paths. Returning would run the rest of the test
    // in a second process, and its teardown would delete the directory the parent still needs.
    if (child == 0) {
        try {
            WriteRecoveryCopy(folder, packet_, package, "12 34 abcd", dir_ / "pictures", 1000, ',');
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    // Waiting also reaps the child; until then its process id would still exist as a zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // This copy carries the id of the running test, so the list below must hold one entry, not
    // two.
    WriteRecoveryCopy(folder, packet_, {}, {}, dir_, 2000, ',');  // this program's own
    const std::vector<TRecoveryCopy> found = AbandonedRecoveryCopies(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].PackageFile, package);
    EXPECT_EQ(found[0].OpenedFingerprint, "12 34 abcd");
    EXPECT_EQ(found[0].Pid, child);
    EXPECT_EQ(found[0].SavedAt, 1000);

    const TPacketInfo back = ReadRecoveryCopy(found[0]);
    ASSERT_EQ(back.Number, 2);
    EXPECT_EQ(back.Title, packet_.Title);
    EXPECT_EQ(back.Questions[0].Question, packet_.Questions[0].Question);
    EXPECT_EQ(back.Questions[0].Weight, 1.5f);
    const TQuestProperties& q = back.Questions[1];
    ASSERT_EQ(q.Answers.Length(), 3);
    EXPECT_EQ(q.Answers[0], "");
    // The relative name is resolved against the picture directory given when the copy was written,
    // not against the package's folder.
    EXPECT_EQ(q.Answers[1], Utf8ToCp1251((dir_ / "pictures" / "карта.bmp").string()));
    EXPECT_EQ(q.Answers[2], Utf8ToCp1251((dir_ / "флаг.bmp").string()));

    RemoveRecoveryCopy(found[0]);
    EXPECT_TRUE(AbandonedRecoveryCopies(folder).empty());
    EXPECT_FALSE(fs::exists(found[0].Data));
    // The package's own folder was never written.
    EXPECT_FALSE(fs::exists(package));
}

TEST_F(RecoveryCopy, HalfWrittenCopyIsNotOffered) {
    const fs::path folder = dir_ / "data";
    // A complete copy is written first to serve as the template for the damaged one.
    const TRecoveryCopy mine = WriteRecoveryCopy(folder, packet_, {}, {}, dir_, 1, ',');
    // A copy whose details were cut short, of a process that cannot run.
    const std::string details = ReadWholeFile(mine.Details);
    // Everything from the end= line on is cut away and the pid line is given the largest 32-bit
    // id, which Linux does not hand out.
    std::string cut = details.substr(0, details.find("end="));
    cut.replace(cut.find("pid="), cut.find('\n', cut.find("pid=")) - cut.find("pid="),
                "pid=2147483647");
    WriteFileAtomically(folder / "recovery-2147483647.txt", cut);
    fs::copy_file(mine.Data, folder / "recovery-2147483647.tst");
    EXPECT_TRUE(AbandonedRecoveryCopies(folder).empty());
    // Adding the end= line alone makes the copy appear, which shows that its absence was the
    // reason for the empty list above.
    WriteFileAtomically(folder / "recovery-2147483647.txt", cut + "end=\n");
    EXPECT_EQ(AbandonedRecoveryCopies(folder).size(), 1u);
}

}  // namespace
}  // namespace kvelta
