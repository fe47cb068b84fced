#include "tool/policy_command.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "settings/machine_test_password.h"
#include "settings/options.h"
#include "settings/registry.h"

namespace kvelta {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The name of this process's group, which the tests let read the test password.
std::string OwnGroupName() {
    const ::group* entry = ::getgrgid(::getegid());
    return entry ? entry->gr_name : std::to_string(::getegid());
}

class PolicyCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvelta-policy-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "etc" / "kvelta" / "registry.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `kvelta-tool policy ARGS` with `input` on standard input.
    int Run(std::vector<std::string> args, const std::string& input = {}, bool mayWrite = true,
            std::vector<std::string> secrets = {}) {
        std::istringstream in(input);
        out_.str({});
        err_.str({});
        TPolicyIo io{in, out_, err_, [secrets](const std::string&) mutable {
                         if (secrets.empty()) return std::optional<std::string>();
                         std::string next = secrets.front();
                         secrets.erase(secrets.begin());
                         return std::optional<std::string>(next);
                     }};
        return RunPolicyCommand(args, file_, mayWrite, io);
    }

    TOptions Read() {
        TIniRegistry store(file_, TIniRegistry::TScope::Machine);
        TOptions options;
        EXPECT_TRUE(ReadOptions(store, options));
        return options;
    }

    fs::path dir_;
    fs::path file_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(PolicyCommandTest, SetWritesAHashedPasswordAndTheModesAsRootsFile) {
    ASSERT_EQ(Run({"set", "--password-stdin", "--student-mode", "1", "--exam-mode", "1",
                   "--results-store", "postgresql://kvelta@school/kvelta", "--data-folder",
                   "/srv/школа/результаты"},
                  "учитель\n"),
              0)
        << err_.str();
    const TOptions options = Read();
    EXPECT_TRUE(options.Password);
    EXPECT_TRUE(options.StudentMode);
    EXPECT_TRUE(options.ExamMode);
    EXPECT_TRUE(options.PassString.starts_with("$argon2id$"));
    EXPECT_TRUE(PasswordMatches("\xF3\xF7\xE8\xF2\xE5\xEB\xFC", options.PassString));  // cp1251
    EXPECT_EQ(options, [&] {
        TOptions expected = DefaultOptions();
        expected.Password = expected.StudentMode = expected.ExamMode = true;
        expected.PassString = options.PassString;
        expected.ResultsStore = "postgresql://kvelta@school/kvelta";
        expected.DataFolder = Utf8ToCp1251("/srv/школа/результаты");
        return expected;
    }());
    const std::string text = ReadAll(file_);
    EXPECT_EQ(text.find("учитель"), std::string::npos);
    EXPECT_NE(text.find("ResultsStore=postgresql://kvelta@school/kvelta"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(file_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 0u);
    }

    // show names every value but never the hash.
    ASSERT_EQ(Run({"show"}), 0) << err_.str();
    const std::string shown = out_.str();
    for (const char* line : {"Password=1", "PassString: set", "StudentMode=1", "ExamMode=1",
                             "ResultsStore=postgresql://kvelta@school/kvelta"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in\n" << shown;
    EXPECT_EQ(shown.find("$argon2"), std::string::npos);
}

TEST_F(PolicyCommandTest, SetChangesOnlyWhatItNamesAndKeepsTheRest) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary)
        << "[Other]\r\nx=1\r\n[HKEY_LOCAL_MACHINE\\Software\\KV]\r\nUseTime=1\r\nTimeCount=25\r\n"
           "Password=1\r\nPassString=old\r\nResultsStore=keep.sqlite\r\n";
    ASSERT_EQ(Run({"set", "--exam-mode", "1", "--high-contrast", "1"}), 0) << err_.str();
    TOptions options = Read();
    EXPECT_TRUE(options.ExamMode);
    EXPECT_TRUE(options.HighContrast);
    EXPECT_TRUE(options.UseTime);
    EXPECT_EQ(options.TimeCount, 25);
    EXPECT_TRUE(options.Password);
    // A plain password is never left in a file others can read.
    EXPECT_TRUE(options.PassString.starts_with("$argon2id$"));
    EXPECT_TRUE(PasswordMatches("old", options.PassString));
    const std::string text = ReadAll(file_);
    EXPECT_NE(text.find("[Other]\r\nx=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("ResultsStore=keep.sqlite"), std::string::npos);

    ASSERT_EQ(Run({"set", "--no-password", "--exam-mode", "0"}), 0) << err_.str();
    options = Read();
    EXPECT_FALSE(options.Password);
    EXPECT_FALSE(options.ExamMode);
    EXPECT_EQ(options.Navigation, 0);

    ASSERT_EQ(Run({"set", "--navigation", "forward"}), 0) << err_.str();
    EXPECT_EQ(Read().Navigation, 1);
    EXPECT_EQ(Run({"set", "--navigation", "back"}), 2);
    EXPECT_EQ(Read().Navigation, 1);
    ASSERT_EQ(Run({"set", "--navigation", "free"}), 0) << err_.str();
    EXPECT_EQ(Read().Navigation, 0);
    EXPECT_TRUE(PasswordMatches("old", options.PassString));  // kept for a later --password

    ASSERT_EQ(Run({"set", "--password"}, {}, true, {"новый", "новый"}), 0) << err_.str();
    EXPECT_TRUE(PasswordMatches("\xED\xEE\xE2\xFB\xE9", Read().PassString));
}

// The policy and an account's own options are one store format: the tool
// writes every key the options window writes, and the guards travel with
// them (a password in the results store's name is never written again).
TEST_F(PolicyCommandTest, SetWritesTheKeysTheOptionsWriterWrites) {
    const fs::path own = dir_ / "own.ini";
    {
        TIniRegistry store(own);
        TOptions options = DefaultOptions();
        options.ResultsStore = "postgresql://student@school/kvelta";
        WriteOptions(store, options);
    }
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary)
        << "[HKEY_LOCAL_MACHINE\\Software\\KV]\r\nResultsStore=postgresql://a:secret@school/k\r\n";
    ASSERT_EQ(Run({"set", "--exam-mode", "1"}), 0) << err_.str();

    const auto keys = [](const fs::path& file) {
        std::vector<std::string> names;
        std::istringstream lines(ReadAll(file));
        for (std::string line; std::getline(lines, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                names.push_back(line.substr(0, eq));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(keys(file_), keys(own));

    ASSERT_EQ(Run({"show"}), 0) << err_.str();
    EXPECT_EQ(out_.str().find("secret"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("ResultsStore: names a password"), std::string::npos) << out_.str();
}

TEST_F(PolicyCommandTest, RefusalsAndMistakesChangeNothing) {
    struct Case {
        std::vector<std::string> Args;
        std::string Input;
        bool MayWrite;
        std::vector<std::string> Secrets;
        int Status;
        const char* Why;
    };
    const std::string group = OwnGroupName();
    const Case cases[] = {
        {{"set", "--exam-mode", "1"}, "", false, {}, 1, "not root"},
        {{"set", "--password-stdin"}, "x\n", false, {}, 1, "not root, with a password"},
        {{"set"}, "", true, {}, 2, "nothing to set"},
        {{"set", "--exam-mode", "yes"}, "", true, {}, 2, "not 0 or 1"},
        {{"set", "--exam-mode"}, "", true, {}, 2, "no value"},
        {{"set", "--password", "--password-stdin"}, "", true, {}, 2, "two password sources"},
        {{"set", "--bogus"}, "", true, {}, 2, "unknown option"},
        {{"set", "--password-stdin"}, "", true, {}, 1, "no line on standard input"},
        {{"set", "--password-stdin"}, "\n", true, {}, 1, "an empty password"},
        {{"set", "--password-stdin"},
         "\xE2\x82\xAC\xE2\x84\x96\xF0\x9F\x98\x80\n",
         true,
         {},
         1,
         "a character Windows-1251 lacks"},
        {{"set", "--password"}, "", true, {"a", "b"}, 1, "the two entries differ"},
        {{"set", "--password"}, "", true, {}, 1, "no terminal"},
        {{"set", "--results-store", "postgresql://kvelta:secret@school/kvelta"},
         "",
         true,
         {},
         1,
         "a password in the results store"},
        {{"set", "--results-store", "a.sqlite\nExamMode=1"},
         "",
         true,
         {},
         1,
         "a line break in the results store"},
        {{"set", "--show-right-answers", "2"}, "", true, {}, 2, "not 0 or 1"},
        {{"set", "--question-mode", "1"}, "", true, {}, 2, "an option no policy forces"},
        {{"set", "--test-password-stdin", "--test-password-group", group},
         "x\n",
         false,
         {},
         1,
         "not root, with a test password"},
        {{"set", "--test-password-stdin"}, "x\n", true, {}, 1, "no group, and none held"},
        {{"set", "--test-password-stdin", "--test-password-group", "no-such-group-kvelta"},
         "x\n",
         true,
         {},
         1,
         "an unknown group"},
        {{"set", "--test-password-stdin", "--test-password-group", group},
         "\n",
         true,
         {},
         1,
         "an empty test password"},
        {{"set", "--test-password", "--test-password-group", group},
         "",
         true,
         {"a", "b"},
         1,
         "the two test passwords differ"},
        {{"set", "--test-password-group", group}, "", true, {}, 2, "a group without a password"},
        {{"set", "--test-password", "--no-test-password"},
         "",
         true,
         {},
         2,
         "two test password sources"},
        {{"set", "--password-stdin", "--test-password-stdin", "--test-password-group", group},
         "x\ny\n",
         true,
         {},
         2,
         "both passwords on standard input"},
        {{"frobnicate"}, "", true, {}, 2, "unknown command"},
        {{}, "", true, {}, 2, "no command"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.Args, c.Input, c.MayWrite, c.Secrets), c.Status) << c.Why;
        EXPECT_FALSE(err_.str().empty()) << c.Why;
        EXPECT_FALSE(fs::exists(file_)) << c.Why;
        EXPECT_FALSE(fs::exists(file_.parent_path())) << c.Why;
    }

    // show needs no rights; without a file it says where each account's options are.
    EXPECT_EQ(Run({"show"}, "", false), 0);
    EXPECT_NE(out_.str().find("No machine policy"), std::string::npos);
    // A directory in the file's place is an error, for show as for set.
    fs::create_directories(file_);
    EXPECT_EQ(Run({"show"}), 1);
    EXPECT_EQ(Run({"set", "--exam-mode", "1"}), 1);
    EXPECT_TRUE(fs::is_directory(file_));
}

// The test password goes beside the policy, never into it, readable by root
// and the exam account's group only; show tells of it without showing it.
TEST_F(PolicyCommandTest, TheTestPasswordIsHeldBesideThePolicyForOneGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to root needs root";
    const fs::path held = file_.parent_path() / "test-password";
    ASSERT_EQ(Run({"set", "--test-password-stdin", "--test-password-group", OwnGroupName()},
                  "Пароль 9А\r\n"),
              0)
        << err_.str();
    struct stat st {};
    ASSERT_EQ(::stat(held.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, ::getegid());
    EXPECT_EQ(ReadHeldTestPassword(held), "Пароль 9А");
    EXPECT_FALSE(fs::exists(file_)) << "the policy is not written for the test password";
    ASSERT_EQ(Run({"show"}), 0);
    EXPECT_NE(out_.str().find("TestPassword: held in " + held.string() + " for the group " +
                              OwnGroupName() + " (mode 0640)"),
              std::string::npos)
        << out_.str();
    EXPECT_EQ(out_.str().find("Пароль 9А"), std::string::npos);

    // A later set keeps the group, beside the policy's own values.
    ASSERT_EQ(Run({"set", "--exam-mode", "1", "--test-password"}, "", true, {"новый", "новый"}), 0)
        << err_.str();
    EXPECT_EQ(ReadHeldTestPassword(held), "новый");
    EXPECT_TRUE(Read().ExamMode);
    EXPECT_EQ(ReadAll(file_).find("новый"), std::string::npos);
    ASSERT_EQ(::stat(held.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, ::getegid());

    // Readable by every account it is not used, and show says so.
    fs::permissions(held, fs::perms::others_read, fs::perm_options::add);
    EXPECT_EQ(ReadHeldTestPassword(held), std::nullopt);
    ASSERT_EQ(Run({"show"}), 0);
    EXPECT_NE(out_.str().find("NOT used"), std::string::npos) << out_.str();

    // Removed: the proctor types it again.
    ASSERT_EQ(Run({"set", "--no-test-password"}), 0);
    EXPECT_FALSE(fs::exists(held));
    ASSERT_EQ(Run({"show"}), 0);
    EXPECT_NE(out_.str().find("TestPassword: not held"), std::string::npos) << out_.str();
}

// What the program takes from the file: the first line, and only from a
// file nobody but root and its group may read.
TEST_F(PolicyCommandTest, OnlyASafeFileWithAPasswordInItIsUsed) {
    const fs::path held = dir_ / "test-password";
    struct Case {
        std::string Bytes;
        unsigned Mode;
        std::optional<std::string> Used;
        THeldPasswordState State;
    };
    const Case cases[] = {
        {"Пароль 9А\n", 0640, "Пароль 9А", THeldPasswordState::Usable},
        {"Пароль 9А", 0600, "Пароль 9А", THeldPasswordState::Usable},
        {"a\r\nb\n", 0640, "a", THeldPasswordState::Usable},
        {"a b \n", 0640, "a b ", THeldPasswordState::Usable},
        {"\nsecond\n", 0640, std::nullopt, THeldPasswordState::Damaged},
        {std::string(2000, 'x'), 0640, std::nullopt, THeldPasswordState::Damaged},
        {"secret\n", 0644, std::nullopt, THeldPasswordState::Exposed},
        {"secret\n", 0660, std::nullopt, THeldPasswordState::Exposed},
        {"secret\n", 0602, std::nullopt, THeldPasswordState::Exposed},
    };
    for (const Case& c : cases) {
        WriteFileAtomically(held, c.Bytes, c.Mode, false);
        EXPECT_EQ(ReadHeldTestPassword(held), c.Used) << c.Bytes.substr(0, 20);
        EXPECT_EQ(DescribeHeldTestPassword(held).State, c.State) << c.Bytes.substr(0, 20);
    }
    fs::remove(held);
    EXPECT_EQ(DescribeHeldTestPassword(held).State, THeldPasswordState::Absent);
    fs::create_directory(held);
    EXPECT_EQ(ReadHeldTestPassword(held), std::nullopt);
    EXPECT_EQ(DescribeHeldTestPassword(held).State, THeldPasswordState::Damaged);
}

// Every option the list lets a policy force has its flag, and the flag sets
// that option and nothing else.
TEST_F(PolicyCommandTest, EveryForcedOptionIsSetByItsOwnFlag) {
    for (const TOptionKey& key : OptionKeys()) {
        if (key.Policy != TPolicyForce::Value) continue;
        std::string flag = "--";
        for (const char c : key.Name) {
            if (c >= 'A' && c <= 'Z' && flag.size() > 2) flag += '-';
            flag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Navigation's values go by their names on the command line.
        const bool named = key.Name == "Navigation";
        const std::string value = key.Type == TOptionType::Boolean   ? "1"
                                  : named                            ? "forward"
                                  : key.Type == TOptionType::Integer ? "7"
                                                                     : "школа.sqlite";
        std::filesystem::remove(file_);
        ASSERT_EQ(Run({"set", flag, value}), 0) << flag << ": " << err_.str();
        TOptions expected = DefaultOptions();
        if (key.Boolean) expected.*key.Boolean = true;
        if (key.Integer) expected.*key.Integer = named ? 1 : 7;
        if (key.Text) expected.*key.Text = "\xF8\xEA\xEE\xEB\xE0.sqlite";
        TOptions read = Read();
        read.PassString = expected.PassString;  // the empty password's hash
        EXPECT_EQ(read, expected) << flag;
    }
    ASSERT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.str().find("--show-right-answers 0|1"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace kvelta
