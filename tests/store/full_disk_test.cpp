// The machine's own results file on a disk that is full or read-only: the
// test goes on, nothing is thrown at the window, and the recorder says the
// answers are not kept instead of letting the result look saved.

#include <gtest/gtest.h>

#include "results/attempt_recorder.h"
#include "store/store_samples.h"
#include "support/small_disk.h"

namespace kvelta::results {
namespace {

struct TDiskCase {
    const char* Name;
    bool ReadOnly;
    int AnswersBeforeFull;  // -1: full before the test begins
};

class FullDisk : public ::testing::TestWithParam<TDiskCase> {};

TEST_P(FullDisk, TheRecorderSaysTheAnswersAreNotKept) {
    const TDiskCase& c = GetParam();
    kvelta::testing::TSmallDisk disk(c.Name, c.ReadOnly);
    if (!disk.Available()) GTEST_SKIP() << "mounting a small file system needs root";
    if (c.AnswersBeforeFull < 0 && !c.ReadOnly) disk.Fill();

    const auto file = disk.Dir() / EmbeddedStoreName;
    const TPackageSnapshot package = testing::SamplePackage("full disk");
    TAttemptRecorder recorder("", file);
    EXPECT_FALSE(recorder.FindResumable(package, "Анна", "Иванова"));
    recorder.Begin(package, testing::SampleAttempt(package.Hash, "Анна", "Иванова"));
    TProgress progress;
    progress.Asked = {0};
    std::string notices;
    for (int seq = 0; seq < 6; ++seq) {
        if (seq == c.AnswersBeforeFull) disk.Fill();
        progress.Asked.push_back(seq % 3);
        EXPECT_NO_THROW(recorder.Answer({seq, seq % 3 + 1, std::string(300, 'a'), true, false, seq},
                                        progress, seq));
        notices += recorder.TakeNotice();
        // Kept exactly as long as the file took every answer.
        EXPECT_EQ(recorder.Kept(), c.AnswersBeforeFull > seq) << seq;
    }
    EXPECT_NO_THROW(recorder.End(TAttemptState::Finished, 100, progress, "5", "finish"));
    EXPECT_FALSE(recorder.Kept());
    EXPECT_EQ(notices,
              "Ответы не сохраняются: файл результатов на этом компьютере не записывается (нет "
              "места на диске или папка закрыта для записи). Сообщите учителю.");
    EXPECT_FALSE(recorder.LastError().empty());

    if (c.AnswersBeforeFull > 0) {
        // What went in before the disk filled is still there, whole.
        TResultsStore store(OpenSqlite(file.string()));
        const auto attempt = store.FindResumable(package.Hash, "Анна", "Иванова");
        ASSERT_TRUE(attempt);
        EXPECT_EQ(store.Answers(attempt->Token).size(),
                  static_cast<std::size_t>(c.AnswersBeforeFull));
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk,
                         ::testing::Values(TDiskCase{"FullFromTheStart", false, -1},
                                           TDiskCase{"FullAfterThreeAnswers", false, 3},
                                           TDiskCase{"ReadOnlyFolder", true, -1}),
                         [](const ::testing::TestParamInfo<TDiskCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace kvelta::results
