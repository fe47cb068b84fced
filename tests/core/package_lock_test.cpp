#include "platform/package_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/file_ops.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t Now = 1'800'000'000;

class PackageLock : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("kvelta-lock-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
        package_ = dir_ / "География.tst";
        WriteFileAtomically(package_, "[Main Information]\r\n");
    }
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Plant(const TLockOwner& owner) {
        std::ofstream(LockFileFor(package_), std::ios::binary) << LockText(owner);
    }
    // A process of this machine that runs until the test ends it.
    pid_t StartSleeper() {
        child_ = ::fork();
        if (child_ == 0) {
            ::pause();
            ::_exit(0);
        }
        return child_;
    }
    void EndSleeper() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    fs::path dir_, package_;
    pid_t child_ = -1;
};

TEST_F(PackageLock, LockNamesThisProcessAndGoesOnRelease) {
    EXPECT_EQ(LockFileFor(package_), dir_ / ".~lock.География.tst#");
    ASSERT_TRUE(TakeLock(package_, Now));
    const auto owner = ParseLockText(ReadWholeFile(LockFileFor(package_)));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, ThisProcess(Now));
    EXPECT_FALSE(owner->User.empty());
    // Its own lock is nobody else's: taking it again is allowed.
    EXPECT_EQ(CheckLock(package_, Now).Holder, TLockHolder::Nobody);
    EXPECT_TRUE(TakeLock(package_, Now + 5));
    ReleaseLock(package_);
    EXPECT_FALSE(fs::exists(LockFileFor(package_)));
    // No temporary file is left behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PackageLock, WhoseLockItIs) {
    const std::string here = ThisProcess(Now).Host;
    struct TCase {
        const char* Name;
        std::string Host;
        std::int64_t Since;
        bool LiveProcess;
        TLockHolder Expected;
    } cases[] = {
        {"live program here", here, Now - 3 * StaleLockSeconds, true, TLockHolder::Somebody},
        {"program here gone", here, Now, false, TLockHolder::Gone},
        {"other machine, an hour old", "класс-2", Now - 3600, false, TLockHolder::Somebody},
        {"other machine, two days old", "класс-2", Now - 2 * StaleLockSeconds, false,
         TLockHolder::Forgotten},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const pid_t pid = StartSleeper();
        if (!c.LiveProcess) EndSleeper();
        const TLockOwner owner{"Мария Ивановна (maria)", c.Host, pid, c.Since};
        Plant(owner);
        const TLockCheck check = CheckLock(package_, Now);
        EXPECT_EQ(check.Holder, c.Expected);
        EXPECT_EQ(check.Owner, owner);
        // Only what is gone is taken over without a question.
        const bool taken = TakeLock(package_, Now);
        EXPECT_EQ(taken, c.Expected == TLockHolder::Gone);
        if (!taken) {
            EXPECT_EQ(ParseLockText(ReadWholeFile(LockFileFor(package_))), owner);
            // Release never removes somebody else's lock.
            ReleaseLock(package_);
            EXPECT_TRUE(fs::exists(LockFileFor(package_)));
        }
        if (c.Expected == TLockHolder::Forgotten) {
            EXPECT_TRUE(TakeLock(package_, Now, true));
        }
        if (child_ > 0) EndSleeper();
        fs::remove(LockFileFor(package_));
    }
}

TEST_F(PackageLock, UnreadableLockIsAskedAbout) {
    std::ofstream(LockFileFor(package_)) << "not a lock";
    EXPECT_EQ(CheckLock(package_, Now).Holder, TLockHolder::Forgotten);
    EXPECT_FALSE(TakeLock(package_, Now));
    EXPECT_TRUE(TakeLock(package_, Now, true));
}

TEST_F(PackageLock, NamesCannotForgeFields) {
    const TLockOwner owner{"x\npid=1", "host\nsince=5", 42, 7};
    const auto back = ParseLockText(LockText(owner));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Pid, 42);
    EXPECT_EQ(back->Since, 7);
    EXPECT_FALSE(ParseLockText("user=a\nhost=b\n"));
}

TEST_F(PackageLock, FingerprintSeesOtherBytesNotATouch) {
    const TFileFingerprint opened = FingerprintOf(package_);
    ASSERT_TRUE(opened.Exists);
    EXPECT_EQ(TFileFingerprint::FromText(opened.Text()).Text(), opened.Text());

    // Same bytes written again (a newer time): not a change.
    WriteFileAtomically(package_, "[Main Information]\r\n");
    EXPECT_FALSE(ChangedSince(opened, FingerprintOf(package_)));
    // Same size, other bytes.
    WriteFileAtomically(package_, "[Main Informatioo]\r\n");
    EXPECT_TRUE(ChangedSince(opened, FingerprintOf(package_)));
    fs::remove(package_);
    EXPECT_TRUE(ChangedSince(opened, FingerprintOf(package_)));
    EXPECT_FALSE(ChangedSince(FingerprintOf(package_), FingerprintOf(package_)));
}

}  // namespace
}  // namespace kvelta
