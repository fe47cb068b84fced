/*
 * Checks the settings store kept in an INI file: opening a key as a section, reading and writing
 * its values, and picking the file to use. Changes are held in memory from OpenKey on and reach
 * the disk at CloseKey, so the tests compare the file's bytes before and after the close. The
 * later tests cover what may stand in the store's place, the machine-wide store against the
 * account's own, and file modes. Several tests change the environment or the umask of the whole
 * process and put them back at the end.
 */
#include "settings/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/errors.h"
#include "settings/options.h"

namespace kvelta {
namespace {

namespace fs = std::filesystem;

const char* const Key = "\\Software\\KV";
// The section that Key maps to; the root name is added by the store, not by the caller.
const std::string Section = "[HKEY_LOCAL_MACHINE\\Software\\KV]";

// Binary mode keeps CR LF as it is, since the tests compare exact bytes.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

class RegistryTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string. The
    // kvelta folder is left uncreated, which is the state before a first run.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvelta-registry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "kvelta" / "registry.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    fs::path file_;
};

TEST_F(RegistryTest, OpenWithoutCreateNeedsFileAndSection) {
    TIniRegistry registry(file_);
    // Opening without create must also leave no file behind.
    EXPECT_FALSE(registry.OpenKey(Key, false));
    EXPECT_FALSE(fs::exists(file_));

    fs::create_directories(file_.parent_path());
    // A file that lacks the section counts the same as no file.
    WriteAll(file_, "[Other]\r\nx=1\r\n");
    EXPECT_FALSE(registry.OpenKey(Key, false));

    WriteAll(file_, "[Other]\r\nx=1\r\n" + Section + "\r\nUseTime=1\r\n");
    ASSERT_TRUE(registry.OpenKey(Key, false));
    EXPECT_EQ(registry.ReadString("UseTime"), std::optional<std::string>("1"));
    // Value names match in any letter case.
    EXPECT_EQ(registry.ReadString("usetime"), std::optional<std::string>("1"));
    EXPECT_EQ(registry.ReadString("x"), std::nullopt);  // another key's value
    EXPECT_TRUE(registry.CloseKey());
    // A close with nothing written leaves the bytes untouched.
    EXPECT_EQ(ReadAll(file_), "[Other]\r\nx=1\r\n" + Section + "\r\nUseTime=1\r\n");
}

TEST_F(RegistryTest, CreateWritesOnCloseAndKeepsTheRestOfTheFile) {
    fs::create_directories(file_.parent_path());
    const std::string foreign = "; prepared by the administrator\r\n[Other]\r\nx=1\r\n";
    WriteAll(file_, foreign);

    TIniRegistry registry(file_);
    ASSERT_TRUE(registry.OpenKey(Key, true));
    // Windows-1251 text and "=" inside a value.
    registry.WriteString("PassString", "\xCF\xE0\xF0\xEE\xEB\xFC=1");
    registry.WriteString("TimeCount", "15");
    EXPECT_EQ(ReadAll(file_), foreign);  // nothing reaches the disk before the close
    ASSERT_TRUE(registry.CloseKey());

    const std::string bytes = ReadAll(file_);
    // The administrator's comment and the other section stay at the head of the file, and the new
    // section follows them.
    EXPECT_TRUE(bytes.starts_with(foreign)) << bytes;
    EXPECT_NE(bytes.find(Section + "\r\nPassString=\xCF\xE0\xF0\xEE\xEB\xFC=1\r\nTimeCount=15\r\n"),
              std::string::npos)
        << bytes;

    TIniRegistry again(file_);
    ASSERT_TRUE(again.OpenKey(Key, false));
    // Only the first "=" divides name from value, so the one inside the value comes back with it.
    EXPECT_EQ(again.ReadString("PassString"),
              std::optional<std::string>("\xCF\xE0\xF0\xEE\xEB\xFC=1"));
    EXPECT_EQ(again.ReadString("Missing"), std::nullopt);
    // The new value takes the line of the old one, after PassString, rather than being added as a
    // second TimeCount.
    again.WriteString("TimeCount", "-5");  // replaced in place
    ASSERT_TRUE(again.CloseKey());
    EXPECT_NE(ReadAll(file_).find("PassString=\xCF\xE0\xF0\xEE\xEB\xFC=1\r\nTimeCount=-5\r\n"),
              std::string::npos);
}

TEST_F(RegistryTest, HandPreparedValuesReadTheClassicWay) {
    fs::create_directories(file_.parent_path());
    // Spaces around a name or an unquoted value are dropped, and quotes protect the spaces inside
    // them. An empty value is still a value, so it reads as "" where a missing one gives nullopt.
    WriteAll(file_, Section + "\r\nQuestionMode = 1 \r\nPassString=\" two words \"\r\nEmpty=\r\n");
    TIniRegistry registry(file_);
    ASSERT_TRUE(registry.OpenKey(Key, false));
    EXPECT_EQ(registry.ReadString("QuestionMode"), std::optional<std::string>("1"));
    EXPECT_EQ(registry.ReadString("PassString"), std::optional<std::string>(" two words "));
    EXPECT_EQ(registry.ReadString("Empty"), std::optional<std::string>(""));
    EXPECT_EQ(registry.ReadString("Missing"), std::nullopt);
    EXPECT_TRUE(registry.CloseKey());
}

TEST_F(RegistryTest, CloseCreatesTheDirectory) {
    // Two levels of directories are missing here, and the close has to create both.
    const fs::path deep = dir_ / "a" / "b" / "registry.ini";
    TIniRegistry registry(deep);
    ASSERT_TRUE(registry.OpenKey(Key, true));
    registry.WriteString("UseHelp", "1");
    EXPECT_TRUE(registry.CloseKey());
    EXPECT_EQ(ReadAll(deep), Section + "\r\nUseHelp=1\r\n");
}

TEST_F(RegistryTest, FailedWriteLeavesNothingAndReportsFalse) {
    WriteAll(dir_ / "plain", "x");
    // A regular file stands where a directory is needed, so the store's path can never be created.
    TIniRegistry blocked(dir_ / "plain" / "kvelta" / "registry.ini");
    // Refusing to open is acceptable too; if the key does open, the failure has to show in the
    // result of CloseKey.
    if (blocked.OpenKey(Key, true)) {
        blocked.WriteString("UseHelp", "1");
        EXPECT_FALSE(blocked.CloseKey());
    }
    EXPECT_EQ(ReadAll(dir_ / "plain"), "x");

    // A store that exists but cannot be read is never replaced.
    fs::create_directories(file_);
    TIniRegistry directory(file_);
    // Asking to create the key does not turn an unreadable store into a fresh one.
    EXPECT_THROW(directory.OpenKey(Key, true), EDamagedFile);
    EXPECT_TRUE(fs::is_directory(file_));
}

// Something in the store's place that is not a readable file is an error, not
// "no store": read as no store it would give a run without a password.
TEST_F(RegistryTest, WhatIsNotAFileInTheStoresPlaceIsAnError) {
    fs::create_directories(file_.parent_path());
    struct Case {
        const char* What;
        std::function<void()> Make;
    };
    // Both links matter: a check that follows links would report the broken one as absent, and the
    // other leads to something that is not a file.
    const Case cases[] = {
        {"directory", [&] { fs::create_directory(file_); }},
        {"pipe", [&] { ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0); }},
        {"link to nowhere", [&] { fs::create_symlink(dir_ / "nowhere.ini", file_); }},
        {"link to a directory", [&] { fs::create_symlink(dir_, file_); }},
    };
    for (const Case& c : cases) {
        // For a link this removes the link itself and not its target, so dir_ survives the last
        // case.
        fs::remove_all(file_);
        c.Make();
        for (bool create : {false, true}) {
            TIniRegistry registry(file_);
            // The exception is caught by hand because its message is checked too: it has to name
            // the store's path.
            try {
                // Opening a pipe for reading normally blocks until a writer appears, so a store
                // that opened it blindly would hang here.
                registry.OpenKey(Key, create);
                ADD_FAILURE() << c.What << ": opened";
            } catch (const EDamagedFile& error) {
                EXPECT_NE(std::string(error.what()).find(file_.string()), std::string::npos)
                    << c.What;
            }
            TOptions options;
            // Reading the options must pass the error on rather than report that there are none.
            EXPECT_THROW(ReadOptions(registry, options), EDamagedFile) << c.What;
            EXPECT_FALSE(registry.CanWrite()) << c.What;
        }
    }
    fs::remove_all(file_);
}

TEST_F(RegistryTest, TheMachineStoreWinsOverEveryAccountSetting) {
    const fs::path machine = dir_ / "etc" / "registry.ini";
    SetMachineRegistryFileForTesting(machine);
    const char* savedXdg = getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may stop being valid once the variable
    // is set again.
    const std::optional<std::string> xdg =
        savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;

    setenv("XDG_CONFIG_HOME", (dir_ / "account").c_str(), 1);
    // While the machine file is absent, the account's store under XDG_CONFIG_HOME is the one
    // opened.
    EXPECT_FALSE(MachineRegistryExists());
    EXPECT_EQ(OpenOptionsStore()->File(), dir_ / "account" / "kvelta" / "registry.ini");
    EXPECT_EQ(OpenOptionsStore()->Scope(), TIniRegistry::TScope::Account);

    fs::create_directories(machine.parent_path());
    WriteAll(machine, Section + "\r\nPassword=1\r\n");
    // An absolute, a relative and an empty setting are tried, and none of them may lead away from
    // the machine store.
    for (const char* config : {"/tmp/x", "relative", ""}) {
        setenv("XDG_CONFIG_HOME", config, 1);
        const auto store = OpenOptionsStore();
        EXPECT_EQ(store->File(), machine) << config;
        EXPECT_EQ(store->Scope(), TIniRegistry::TScope::Machine);
        TOptions options;
        ASSERT_TRUE(ReadOptions(*store, options));
        EXPECT_TRUE(options.Password);
    }
    // Replaced by something that is not a file, it is still the store.
    fs::remove(machine);
    fs::create_directory(machine);
    // Existence here means that something stands at the path, whatever its kind; otherwise the
    // account's store would quietly take over.
    EXPECT_TRUE(MachineRegistryExists());
    EXPECT_EQ(OpenOptionsStore()->File(), machine);

    // An empty path ends the override, and the built-in location applies again for the tests that
    // follow.
    SetMachineRegistryFileForTesting({});
    EXPECT_EQ(MachineRegistryFile(), fs::path(KVELTA_MACHINE_REGISTRY_FILE));
    if (xdg)
        setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, EachStoreIsWrittenWithItsOwnMode) {
    // A zero mask takes no bits away, so the mode seen below is the one the store chose and not an
    // effect of the environment.
    const mode_t savedMask = umask(0);
    struct Case {
        TIniRegistry::TScope Scope;
        mode_t Mode;
    };
    for (const Case& c :
         {Case{TIniRegistry::TScope::Account, 0600}, Case{TIniRegistry::TScope::Machine, 0644}}) {
        fs::remove_all(file_.parent_path());
        // The second run replaces the file that the first one left with mode 0666.
        for (int run = 0; run < 2; ++run) {  // a new file, then one replaced
            TIniRegistry registry(file_, c.Scope);
            ASSERT_TRUE(registry.CanWrite());
            ASSERT_TRUE(registry.OpenKey(Key, true));
            registry.WriteString("Run", std::to_string(run));
            ASSERT_TRUE(registry.CloseKey());
            struct stat st {};
            ASSERT_EQ(stat(file_.c_str(), &st), 0);
            // The type bits are masked off, leaving the permission bits together with setuid,
            // setgid and sticky.
            EXPECT_EQ(st.st_mode & 07777, c.Mode) << run;
            // Ownership can only be checked when the test runs as root, because files made by
            // others belong to them.
            if (geteuid() == 0 && c.Scope == TIniRegistry::TScope::Machine) {
                EXPECT_EQ(st.st_uid, 0u);
                EXPECT_EQ(st.st_gid, 0u);
            }
            chmod(file_.c_str(), 0666);  // a careless mode is not kept either
        }
    }
    umask(savedMask);

    // A store nobody may write (not even root: no write bit) is not written.
    chmod(file_.c_str(), 0444);
    TIniRegistry readOnly(file_);
    // For root an actual write would succeed in spite of the mode, so the answer has to come from
    // the permission bits.
    EXPECT_FALSE(readOnly.CanWrite());
    TOptions options = DefaultOptions();
    options.PassString = "$argon2id$stand-in";
    const std::string before = ReadAll(file_);
    // WriteOptions returns quietly for such a store, and the bytes show that nothing was changed.
    WriteOptions(readOnly, options);
    EXPECT_EQ(ReadAll(file_), before);
}

TEST(RegistryFile, FollowsXdgConfigHome) {
    const char* savedXdg = getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> xdg =
        savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
    // HOME is saved as well, because the fallback path is built from it.
    const std::optional<std::string> home =
        getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;

    // The directory need not exist: only the resulting paths are compared.
    setenv("HOME", "/home/teacher", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(DefaultRegistryFile(), fs::path("/tmp/cfg/kvelta/registry.ini"));
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
    EXPECT_EQ(DefaultRegistryFile(), fs::path("/home/teacher/.config/kvelta/registry.ini"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultRegistryFile(), fs::path("/home/teacher/.config/kvelta/registry.ini"));

    // No else is needed, since the variable was already unset above.
    if (xdg) setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
    if (home)
        setenv("HOME", home->c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
}  // namespace kvelta
