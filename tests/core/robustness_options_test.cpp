// Finding of fuzz/fuzz_options_store.cpp: a hand-prepared store whose
// PassString looked hashed but had blanks at its ends (kept by quotes) was
// written back without the quotes, so the next start read another value.
// Values the classic read would change are written quoted now.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "settings/options.h"
#include "settings/registry.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

class RobustnessOptions : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvelta-robust-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RobustnessOptions, EveryOneLineValueReadsBackAsWritten) {
    const fs::path file = dir_ / "registry.ini";
    const std::string values[] = {
        "plain", " lead", "trail ", "\ttab\t", "\"quoted\"", "'single'",        "\"",
        "'",     "a\"",   "\"a",    "\"\"",    " \" ",       "$argon2id$  x  ", ""};
    for (const std::string& value : values) {
        TIniRegistry writer(file);
        ASSERT_TRUE(writer.OpenKey("\\Software\\KV", true));
        writer.WriteString("PassString", value);
        ASSERT_TRUE(writer.CloseKey());
        TIniRegistry reader(file);
        ASSERT_TRUE(reader.OpenKey("\\Software\\KV", false));
        EXPECT_EQ(reader.ReadString("PassString"), value) << "[" << value << "]";
        reader.CloseKey();
    }
}

TEST_F(RobustnessOptions, HandPreparedStoreWritesBackWhatItRead) {
    const fs::path file = dir_ / "registry.ini";
    fs::copy_file(fs::path(KVELTA_TEST_DATA) / "fuzz_options_store_blank_hash.ini", file);
    TIniRegistry registry(file);
    TOptions read;
    ASSERT_TRUE(ReadOptions(registry, read));
    ASSERT_EQ(read.PassString, "$argon2id$  sxaced  ");
    WriteOptions(registry, read);
    TOptions again;
    ASSERT_TRUE(ReadOptions(registry, again));
    EXPECT_EQ(again, read);
}

}  // namespace
}  // namespace kvelta
