#include "settings/options.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/registry.h"

namespace kvelta {
namespace {

namespace fs = std::filesystem;

const char* const ValueNames[] = {"QuestionMode", "UseTime",  "TimeCount",  "AddToLog",
                                  "UseHelp",      "Password", "PassString", "StudentMode"};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The store as the program finds it: $XDG_CONFIG_HOME/kvelta/registry.ini in
// a fresh directory.
class OptionsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvelta-options-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        if (const char* xdg = getenv("XDG_CONFIG_HOME")) savedXdg_ = xdg;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        file_ = DefaultRegistryFile();
        ASSERT_EQ(file_, dir_ / "kvelta" / "registry.ini");
    }
    void TearDown() override {
        if (savedXdg_)
            setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }

    void WriteKey(const std::string& lines) {
        fs::create_directories(file_.parent_path());
        std::ofstream out(file_, std::ios::binary);
        out << "[HKEY_LOCAL_MACHINE\\Software\\KV]\r\n" << lines;
    }

    // The stored values in file order, as name=value lines.
    std::vector<std::string> StoredLines() {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(file_));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find('=') != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    std::string Stored(const std::string& name) {
        TIniRegistry registry(file_);
        EXPECT_TRUE(registry.OpenKey(OptionsKeyPath, false));
        return registry.ReadString(name).value_or("<missing>");
    }

    fs::path dir_;
    fs::path file_;
    std::optional<std::string> savedXdg_;
};

TEST_F(OptionsStoreTest, FirstRunUsesDefaultsAndWritesEveryValue) {
    TIniRegistry registry(file_);
    TOptions options;
    options.TimeCount = 42;
    EXPECT_FALSE(ReadOptions(registry, options));
    EXPECT_EQ(options.TimeCount, 42);  // untouched when the key is missing
    EXPECT_FALSE(fs::exists(file_));

    SetDefaultOptions(options);
    EXPECT_EQ(options, DefaultOptions());
    EXPECT_EQ(options.QuestionMode, 0);
    EXPECT_FALSE(options.UseTime);
    EXPECT_EQ(options.TimeCount, 0);
    EXPECT_TRUE(options.AddToLog);
    EXPECT_TRUE(options.UseHelp);
    EXPECT_FALSE(options.Password);
    EXPECT_EQ(options.PassString, "");
    EXPECT_FALSE(options.StudentMode);

    WriteOptions(registry, options);
    const std::vector<std::string> lines = StoredLines();
    const std::string expected[] = {"QuestionMode=0",
                                    "UseTime=0",
                                    "TimeCount=0",
                                    "AddToLog=1",
                                    "UseHelp=1",
                                    "Password=0",
                                    "",
                                    "StudentMode=0",
                                    "ExamMode=0",
                                    "ResultsStore=",
                                    "ShowRightAnswers=0",
                                    "HighContrast=0",
                                    "Navigation=0",
                                    "DataFolder=",
                                    "ClassServer="};
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        if (i == 6) continue;
        EXPECT_EQ(lines[i], expected[i]);
    }
    ASSERT_TRUE(lines[6].starts_with("PassString=$argon2id$")) << lines[6];
    const std::string hashed = lines[6].substr(std::string("PassString=").size());
    EXPECT_TRUE(PasswordMatches("", hashed));

    TOptions reread;
    ASSERT_TRUE(ReadOptions(registry, reread));
    TOptions expectedOptions = DefaultOptions();
    expectedOptions.PassString = hashed;
    EXPECT_EQ(reread, expectedOptions);
}

TEST_F(OptionsStoreTest, ValuesSetByHandAreReadAndWrittenBack) {
    WriteKey(
        "QuestionMode=5\r\nUseTime=2\r\nTimeCount=-3\r\nAddToLog=0\r\nUseHelp=-1\r\n"
        "Password=1\r\nPassString=secret\r\nStudentMode=1\r\n");
    TIniRegistry registry(file_);
    TOptions options;
    ASSERT_TRUE(ReadOptions(registry, options));
    EXPECT_EQ(options.QuestionMode, 5);
    EXPECT_TRUE(options.UseTime);
    EXPECT_EQ(options.TimeCount, -3);
    EXPECT_FALSE(options.AddToLog);
    EXPECT_TRUE(options.UseHelp);
    EXPECT_TRUE(options.Password);
    EXPECT_EQ(options.PassString, "secret");  // plain until the next write
    EXPECT_TRUE(options.StudentMode);
    EXPECT_TRUE(PasswordMatches("secret", options.PassString));
    EXPECT_FALSE(PasswordMatches("Secret", options.PassString));

    WriteOptions(registry, options);
    EXPECT_EQ(Stored("QuestionMode"), "5");
    EXPECT_EQ(Stored("UseTime"), "1");
    EXPECT_EQ(Stored("TimeCount"), "-3");
    EXPECT_EQ(Stored("AddToLog"), "0");
    EXPECT_EQ(Stored("UseHelp"), "1");
    const std::string hashed = Stored("PassString");
    EXPECT_TRUE(IsHashedPassword(hashed));
    EXPECT_TRUE(PasswordMatches("secret", hashed));

    // A second run that changes nothing writes the hashed form back unchanged.
    TOptions second;
    ASSERT_TRUE(ReadOptions(registry, second));
    const std::string before = ReadAll(file_);
    WriteOptions(registry, second);
    EXPECT_EQ(ReadAll(file_), before);
}

TEST_F(OptionsStoreTest, OneBadValueTakesItsOwnDefaultOnly) {
    // Every value set away from its default, then one of them damaged or removed.
    const std::string good[] = {"QuestionMode=1", "UseTime=1",  "TimeCount=20",  "AddToLog=0",
                                "UseHelp=0",      "Password=1", "PassString=pw", "StudentMode=1"};
    TOptions allSet;
    allSet.QuestionMode = 1;
    allSet.UseTime = true;
    allSet.TimeCount = 20;
    allSet.AddToLog = false;
    allSet.UseHelp = false;
    allSet.Password = true;
    allSet.PassString = "pw";
    allSet.StudentMode = true;
    const TOptions defaults = DefaultOptions();

    for (std::size_t damaged = 0; damaged < 8; ++damaged) {
        for (const char* badText : {"", "abc", "1.5", "99999999999"}) {
            const bool remove = badText[0] == '\0';
            if (damaged == 6 && !remove) continue;  // any text is a password
            std::string lines;
            for (std::size_t i = 0; i < 8; ++i) {
                if (i != damaged)
                    lines += good[i] + "\r\n";
                else if (!remove)
                    lines += std::string(ValueNames[i]) + "=" + badText + "\r\n";
            }
            WriteKey(lines);
            TIniRegistry registry(file_);
            TOptions read;
            ASSERT_TRUE(ReadOptions(registry, read));

            TOptions expected = allSet;
            switch (damaged) {
                case 0:
                    expected.QuestionMode = defaults.QuestionMode;
                    break;
                case 1:
                    expected.UseTime = defaults.UseTime;
                    break;
                case 2:
                    expected.TimeCount = defaults.TimeCount;
                    break;
                case 3:
                    expected.AddToLog = defaults.AddToLog;
                    break;
                case 4:
                    expected.UseHelp = defaults.UseHelp;
                    break;
                case 5:
                    expected.Password = defaults.Password;
                    break;
                case 6:
                    expected.PassString = defaults.PassString;
                    break;
                case 7:
                    expected.StudentMode = defaults.StudentMode;
                    break;
            }
            EXPECT_EQ(read, expected) << ValueNames[damaged] << " = '" << badText << "'";
        }
    }
}

TEST_F(OptionsStoreTest, UnwritableStoreIsSkippedSilently) {
    { std::ofstream(dir_ / "plain") << "x"; }
    TIniRegistry blocked(dir_ / "plain" / "registry.ini");
    TOptions source = DefaultOptions();
    source.PassString = "$argon2id$stand-in";  // no slow hash needed for this check
    EXPECT_NO_THROW(WriteOptions(blocked, source));
    EXPECT_EQ(ReadAll(dir_ / "plain"), "x");
    TOptions options;
    EXPECT_FALSE(ReadOptions(blocked, options));
}

TEST(Passwords, PlainAndHashedForms) {
    struct Case {
        std::string Entered;
        std::string Stored;
        bool Matches;
    };
    const Case plain[] = {
        {"", "", true},         {"", "a", false},
        {"a", "", false},       {"abc", "abc", true},
        {"abc", "abd", false},  {"abc", "ABC", false},
        {"abc", "abc ", false}, {std::string("a\0b", 3), std::string("a\0b", 3), true},
    };
    for (const auto& c : plain)
        EXPECT_EQ(PasswordMatches(c.Entered, c.Stored), c.Matches) << c.Entered << "/" << c.Stored;

    const std::string cyrillic = "\xEF\xE0\xF0\xEE\xEB\xFC";  // «пароль» in Windows-1251
    const std::string hashed = HashPassword(cyrillic);
    EXPECT_TRUE(IsHashedPassword(hashed));
    EXPECT_TRUE(PasswordMatches(cyrillic, hashed));
    EXPECT_FALSE(PasswordMatches("\xCF\xE0\xF0\xEE\xEB\xFC", hashed));  // capital П
}

// Any argon2 form is a hash: checked by libsodium when it can be, refused as
// damaged otherwise, and never compared as the plain text of a password.
TEST(Passwords, EveryArgon2FormIsAHash) {
    const std::string password = "secret";
    char argon2i[crypto_pwhash_STRBYTES];
    ASSERT_EQ(sodium_init() >= 0, true);
    ASSERT_EQ(crypto_pwhash_argon2i_str(argon2i, password.data(), password.size(),
                                        crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE),
              0);
    const std::string argon2iHash = argon2i;
    ASSERT_TRUE(argon2iHash.starts_with("$argon2i$"));
    EXPECT_TRUE(IsHashedPassword(argon2iHash));
    EXPECT_EQ(CheckPassword(password, argon2iHash), TPasswordCheck::Right);
    EXPECT_EQ(CheckPassword("Secret", argon2iHash), TPasswordCheck::Wrong);
    // Typing the stored text itself opens nothing.
    EXPECT_EQ(CheckPassword(argon2iHash, argon2iHash), TPasswordCheck::Wrong);
    EXPECT_TRUE(PasswordNeedsRehash(argon2iHash));

    const std::string salt = "c29tZXNhbHRzb21lc2FsdA";
    const std::string digest = "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo";
    struct Case {
        std::string Stored;
        const char* Why;
    };
    const Case damaged[] = {
        {"$argon2d$v=19$m=65536,t=2,p=1$" + salt + "$" + digest, "a form libsodium cannot check"},
        {"$argon2$v=19$m=65536,t=2,p=1$" + salt + "$" + digest, "no variant"},
        {"$argon2id$v=19$m=65536,t=20000000,p=1$" + salt + "$" + digest, "passes beyond the cap"},
        {"$argon2id$v=19$m=4194304,t=2,p=1$" + salt + "$" + digest, "4 GiB beyond the cap"},
        {"$argon2id$v=19$m=65536,t=2,p=0$" + salt + "$" + digest, "no lanes"},
        {"$argon2id$v=19$m=65536,t=2,p=99$" + salt + "$" + digest, "lanes beyond the cap"},
        {"$argon2id$v=19$m=65536,t=2$" + salt + "$" + digest, "a field missing"},
        {"$argon2id$v=19$m=6x,t=2,p=1$" + salt + "$" + digest, "not a number"},
        {"$argon2id$v=16$m=65536,t=2,p=1$" + salt + "$" + digest, "another version"},
        {"$argon2id$", "nothing after the marker"},
        {std::string("$argon2id$v=19$m=65536,t=2,p=1$\0$x", 34), "a NUL inside"},
    };
    for (const Case& c : damaged) {
        EXPECT_TRUE(IsHashedPassword(c.Stored)) << c.Why;
        EXPECT_EQ(CheckPassword(c.Stored, c.Stored), TPasswordCheck::Damaged) << c.Why;
        EXPECT_EQ(CheckPassword("", c.Stored), TPasswordCheck::Damaged) << c.Why;
        EXPECT_FALSE(PasswordMatches(c.Stored, c.Stored)) << c.Why;
    }
}

TEST(Passwords, WeakerHashesAreReplacedStrongerOnesKept) {
    const std::string password = "secret";
    auto argon2id = [&](unsigned long long passes, std::size_t memory) {
        char hashed[crypto_pwhash_STRBYTES];
        EXPECT_EQ(crypto_pwhash_str_alg(hashed, password.data(), password.size(), passes, memory,
                                        crypto_pwhash_ALG_ARGON2ID13),
                  0);
        return std::string(hashed);
    };
    ASSERT_GE(sodium_init(), 0);
    const std::string today = HashPassword(password);
    EXPECT_FALSE(PasswordNeedsRehash(today));
    const std::string fewerPasses = argon2id(1, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const std::string lessMemory = argon2id(crypto_pwhash_OPSLIMIT_INTERACTIVE, 8 * 1024 * 1024);
    const std::string stronger = argon2id(3, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    for (const std::string* weak : {&fewerPasses, &lessMemory}) {
        EXPECT_EQ(CheckPassword(password, *weak), TPasswordCheck::Right);
        EXPECT_TRUE(PasswordNeedsRehash(*weak)) << *weak;
    }
    EXPECT_EQ(CheckPassword(password, stronger), TPasswordCheck::Right);
    EXPECT_FALSE(PasswordNeedsRehash(stronger));
    EXPECT_TRUE(PasswordNeedsRehash("plain"));
}

TEST_F(OptionsStoreTest, ExamModeIsStoredAndAnArgon2iHashKeptAsItIs) {
    WriteKey("ExamMode=1\r\nPassString=$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$ZGlnZXN0\r\n");
    TIniRegistry registry(file_);
    TOptions options;
    ASSERT_TRUE(ReadOptions(registry, options));
    EXPECT_TRUE(options.ExamMode);
    WriteOptions(registry, options);
    EXPECT_EQ(Stored("ExamMode"), "1");
    // A hash of another form is not hashed again as if it were a password.
    EXPECT_EQ(Stored("PassString"), "$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$ZGlnZXN0");
    options.ExamMode = false;
    WriteOptions(registry, options);
    EXPECT_EQ(Stored("ExamMode"), "0");
}

// A text option with a line break in it would start a key of its own in the
// line-based store: it is left out, and nothing it carries is read back.
TEST_F(OptionsStoreTest, ALineBreakInATextOptionNeverReachesTheStore) {
    for (const char* text : {"a.sqlite\r\nExamMode=1", "a.sqlite\nExamMode=1", "a\rExamMode=1"}) {
        TOptions options = DefaultOptions();
        options.ResultsStore = text;
        {
            TIniRegistry registry(file_);
            WriteOptions(registry, options);
        }
        EXPECT_EQ(Stored("ResultsStore"), "<missing>") << text;
        TIniRegistry registry(file_);
        TOptions back;
        ASSERT_TRUE(ReadOptions(registry, back));
        EXPECT_FALSE(back.ExamMode) << text;
        EXPECT_EQ(back.ResultsStore, "") << text;
    }
}

// The defaults are the option list's: every key written on a first run holds
// the default its declaration names.
TEST_F(OptionsStoreTest, EveryDeclaredKeyIsWrittenWithItsDeclaredDefault) {
    {
        TIniRegistry registry(file_);
        WriteOptions(registry, DefaultOptions());
    }
    for (const TOptionKey& key : OptionKeys()) {
        if (key.Name == "PassString") continue;  // hashed
        EXPECT_EQ(Stored(std::string(key.Name)), key.Default) << key.Name;
    }
    EXPECT_EQ(FindOptionKey("ExamMode")->Type, TOptionType::Boolean);
    EXPECT_EQ(FindOptionKey("NoSuchKey"), nullptr);
}

}  // namespace
}  // namespace kvelta
