// The machine's own results file on a disk that is full or read-only: the
// test goes on, nothing is thrown at the window, and the recorder says the
// answers are not kept instead of letting the result look saved. The disk is
// a small tmpfs of the test's own (as root), else a file-size limit set in a
// child process, which SQLite meets the same way (the write is refused).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "results/attempt_recorder.h"
#include "store/store_samples.h"
#include "support/small_disk.h"

namespace kvelta::results {
namespace {

namespace fs = std::filesystem;

struct TDiskCase {
    const char* Name;
    bool ReadOnly;
    int AnswersBeforeFull;  // -1: full before the test begins
};

constexpr const char* NotKept =
    "Ответы не сохраняются: файл результатов на этом компьютере не записывается (нет места на "
    "диске или папка закрыта для записи). Сообщите учителю.";

// One test of six answers as the window gives them, `fill` taking the last
// room at the case's moment. Returns what went wrong ("" when nothing did),
// so that it can run in a child process as well.
std::string RunTest(const TDiskCase& c, const fs::path& dir, const std::function<void()>& fill) {
    if (c.AnswersBeforeFull < 0) fill();
    const auto file = dir / EmbeddedStoreName;
    const TPackageSnapshot package = testing::SamplePackage("full disk");
    try {
        TAttemptRecorder recorder("", file);
        recorder.FindResumable(package, "Анна", "Иванова");
        recorder.Begin(package, testing::SampleAttempt(package.Hash, "Анна", "Иванова"));
        TProgress progress;
        progress.Asked = {0};
        std::string notices;
        for (int seq = 0; seq < 6; ++seq) {
            if (seq == c.AnswersBeforeFull) fill();
            progress.Asked.push_back(seq % 3);
            recorder.Answer({seq, seq % 3 + 1, std::string(300, 'a'), true, false, seq}, progress,
                            seq);
            notices += recorder.TakeNotice();
            // Kept exactly as long as the file took every answer.
            if (recorder.Kept() != (c.AnswersBeforeFull > seq))
                return "kept " + std::to_string(recorder.Kept()) + " after answer " +
                       std::to_string(seq);
        }
        recorder.End(TAttemptState::Finished, 100, progress, "5", "finish");
        if (recorder.Kept()) return "kept after the end";
        if (notices != NotKept) return "notices: " + notices;
        if (recorder.LastError().empty()) return "no error kept for the teacher";
    } catch (const std::exception& e) {
        return std::string("thrown: ") + e.what();
    }
    if (c.AnswersBeforeFull > 0) {
        // What went in before the disk filled is still there, whole.
        TResultsStore store(OpenSqlite(file.string()));
        const auto attempt = store.FindResumable(package.Hash, "Анна", "Иванова");
        if (!attempt) return "the attempt begun before is gone";
        if (store.Answers(attempt->Token).size() != static_cast<std::size_t>(c.AnswersBeforeFull))
            return "answers before the disk filled: " +
                   std::to_string(store.Answers(attempt->Token).size());
    }
    return {};
}

// The same under a file-size limit, in a child: no file may grow past what
// it holds when `fill` runs. The child's answer comes down a pipe.
std::string RunUnderSizeLimit(const TDiskCase& c) {
    const fs::path dir =
        fs::temp_directory_path() / ("kvelta_fsize_" + std::to_string(::getpid()) + c.Name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const std::string result = RunTest(c, dir, [&] {
            std::uintmax_t largest = 0;
            for (const auto& entry : fs::directory_iterator(dir))
                largest = std::max(largest, entry.file_size());
            const rlimit limit{static_cast<rlim_t>(largest), static_cast<rlim_t>(largest)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(dir);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child died: " + result;
    return result;
}

class FullDisk : public ::testing::TestWithParam<TDiskCase> {};

TEST_P(FullDisk, TheRecorderSaysTheAnswersAreNotKept) {
    const TDiskCase& c = GetParam();
    kvelta::testing::TSmallDisk disk(c.Name, c.ReadOnly);
    if (disk.Available()) {
        EXPECT_EQ(RunTest(c, disk.Dir(), [&] { disk.Fill(); }), "");
        return;
    }
    // A read-only folder needs the mount (the superuser writes through modes).
    if (c.ReadOnly) GTEST_SKIP() << "mounting a read-only file system needs root";
    EXPECT_EQ(RunUnderSizeLimit(c), "");
}

// Without the mount: the file-size limit alone, whoever runs the tests.
TEST(FullDiskBySizeLimit, TheRecorderSaysTheAnswersAreNotKept) {
    EXPECT_EQ(RunUnderSizeLimit({"LimitAfterThreeAnswers", false, 3}), "");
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
