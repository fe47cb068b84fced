#include "platform/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

class FileOps : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("kvelta-file-ops-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    static void Put(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir_;
};

TEST_F(FileOps, WriteFileAtomicallyCreatesAndReplaces) {
    const fs::path file = dir_ / "a.tst";
    WriteFileAtomically(file, std::string("one\0two", 7));
    EXPECT_EQ(Get(file), std::string("one\0two", 7));
    WriteFileAtomically(file, "second");
    EXPECT_EQ(Get(file), "second");
    WriteFileAtomically(file, "");
    EXPECT_EQ(Get(file), "");
    EXPECT_EQ(Listing(), std::set<std::string>{"a.tst"});  // no temporary left behind
}

TEST_F(FileOps, WriteFileAtomicallyKeepsPermissionBitsAndLinks) {
    const fs::path file = dir_ / "a.tst";
    Put(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically(file, "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const fs::path link = dir_ / "link.tst";
    fs::create_symlink(file, link);
    WriteFileAtomically(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(file), "through the link");
}

TEST_F(FileOps, WriteFileAtomicallyRefusesAndLeavesEverythingAsItWas) {
    const fs::path readOnly = dir_ / "ro.tst";
    Put(readOnly, "keep me");
    fs::permissions(readOnly, fs::perms::owner_read);
    fs::create_directory(dir_ / "folder.tst");
    const auto before = Listing();

    for (const fs::path& target :
         {readOnly, dir_ / "folder.tst", dir_ / "missing" / "x.tst", dir_ / "ro.tst" / "x.tst"}) {
        try {
            WriteFileAtomically(target, "new bytes");
            ADD_FAILURE() << "no error for " << target;
        } catch (const EWriteError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + target.string());
            EXPECT_EQ(e.File(), target.string());
            EXPECT_FALSE(e.SystemReason().empty()) << target;
        }
    }
    EXPECT_EQ(Get(readOnly), "keep me");
    EXPECT_EQ(Listing(), before);
}

// A file size limit makes the write itself fail half way, as a full disk would.
TEST_F(FileOps, FailedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path file = dir_ / "a.tst";
    Put(file, "old contents");
    const auto before = Listing();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<EWriteError> error;
    try {
        WriteFileAtomically(file, std::string(100000, 'x'));
    } catch (const EWriteError& e) {
        error = e;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(error);
    // The windows name the file and give the system's reason for it.
    EXPECT_EQ(error->File(), file.string());
    EXPECT_EQ(error->SystemReason(), std::strerror(EFBIG));
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Get(file), "old contents");
    EXPECT_EQ(Listing(), before);
}

// A page written in pieces is the pieces in order; a producer that fails
// half way leaves the old file and no temporary.
TEST_F(FileOps, WriteFileAtomicallyInPieces) {
    const fs::path file = dir_ / "report.html";
    Put(file, "old page");
    const auto before = Listing();
    EXPECT_THROW(WriteFileAtomically(file,
                                     [](const TFileWrite& write) {
                                         write(std::string(100000, 'x'));
                                         throw std::runtime_error("the store went away");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(Get(file), "old page");
    EXPECT_EQ(Listing(), before);

    WriteFileAtomically(file, [](const TFileWrite& write) {
        write("<html>");
        write("");
        write(std::string("a\0b", 3));
        write("</html>");
    });
    EXPECT_EQ(Get(file), std::string("<html>a\0b</html>", 16));
    EXPECT_EQ(Listing(), before);
}

TEST_F(FileOps, WriteFileAtomicallyRefusesAnUnwritableDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path sub = dir_ / "locked";
    fs::create_directory(sub);
    Put(sub / "a.tst", "old");
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomically(sub / "a.tst", "new"), EWriteError);
    EXPECT_THROW(WriteFileAtomically(sub / "b.tst", "new"), EWriteError);
    EXPECT_EQ(Get(sub / "a.tst"), "old");
}

TEST_F(FileOps, ReadWholeFile) {
    const std::string bytes("a\0b\r\nc", 6);
    Put(dir_ / "f", bytes);
    EXPECT_EQ(ReadWholeFile(dir_ / "f"), bytes);
    EXPECT_THROW((void)ReadWholeFile(dir_ / "missing"), EDamagedFile);
    EXPECT_THROW((void)ReadWholeFile(dir_), EDamagedFile);
    // A pipe could block or never end: refused at once.
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_THROW((void)ReadWholeFile(dir_ / "pipe"), EDamagedFile);
}

TEST_F(FileOps, CopyFileNeverOverwrites) {
    Put(dir_ / "src", "picture");
    EXPECT_TRUE(CopyFileNoOverwrite(dir_ / "src", dir_ / "dst"));
    EXPECT_EQ(Get(dir_ / "dst"), "picture");

    Put(dir_ / "src", "changed");
    EXPECT_FALSE(CopyFileNoOverwrite(dir_ / "src", dir_ / "dst"));
    EXPECT_EQ(Get(dir_ / "dst"), "picture");

    // A link in the target's place is not followed.
    fs::create_symlink(dir_ / "elsewhere", dir_ / "dangling");
    EXPECT_FALSE(CopyFileNoOverwrite(dir_ / "src", dir_ / "dangling"));
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));

    EXPECT_FALSE(CopyFileNoOverwrite(dir_ / "missing", dir_ / "dst2"));
    EXPECT_FALSE(CopyFileNoOverwrite(dir_, dir_ / "dst3"));
    EXPECT_FALSE(fs::exists(dir_ / "dst2"));
    EXPECT_FALSE(fs::exists(dir_ / "dst3"));
}

TEST_F(FileOps, AppendToFileCreatesAndAppendsWholeLines) {
    const fs::path log = dir_ / "test.log";
    EXPECT_TRUE(AppendToFile(log, "one\r\n"));
    EXPECT_TRUE(AppendToFile(log, "two\r\n"));
    EXPECT_EQ(Get(log), "one\r\ntwo\r\n");
    EXPECT_FALSE(AppendToFile(dir_ / "missing" / "test.log", "x"));
    EXPECT_FALSE(AppendToFile(dir_, "x"));
}

// Things in the log's place that are no file: refused at once, never waited on.
TEST_F(FileOps, AppendToFileRefusesWhatIsNoRegularFile) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(AppendToFile(dir_ / "pipe", "line\r\n"));  // no reader: open fails
    // With a reader the open succeeds; the file type refuses it.
    const int reader = ::open((dir_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(AppendToFile(dir_ / "pipe", "line\r\n"));
    char buffer[16];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "the line went into the pipe";
    ::close(reader);
    EXPECT_FALSE(AppendToFile("/dev/null", "line\r\n"));
}

// A write cut short (full disk, file size limit) is taken back: the next
// line starts a line of its own instead of gluing onto half a record.
TEST_F(FileOps, AShortAppendIsTakenBack) {
    const fs::path log = dir_ / "test.log";
    ASSERT_TRUE(AppendToFile(log, "first\r\n"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{7 + 4, 7 + 4};  // room for four bytes of the line
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(2);
        _exit(AppendToFile(log, "second line\r\n") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short append was not reported";
    EXPECT_EQ(Get(log), "first\r\n");
    ASSERT_TRUE(AppendToFile(log, "third\r\n"));
    EXPECT_EQ(Get(log), "first\r\nthird\r\n");
}

// A "picture" the application would never show is not copied on save: a
// sparse file of 2 GB that starts like a bitmap took 2 GB of real disk.
TEST_F(FileOps, PicturesOverTheLimitAreNeitherPicturesNorCopied) {
    const fs::path sparse = dir_ / "huge.bmp";
    Put(sparse, "BM");
    fs::resize_file(sparse, 2ull * 1024 * 1024 * 1024);
    EXPECT_FALSE(IsPictureFile(sparse));
    EXPECT_FALSE(CopyFileNoOverwrite(sparse, dir_ / "copy.bmp", kMaxPictureBytes));
    EXPECT_FALSE(fs::exists(dir_ / "copy.bmp"));

    const fs::path largest = dir_ / "largest.bmp";
    Put(largest, "BM");
    fs::resize_file(largest, kMaxPictureBytes);
    EXPECT_TRUE(IsPictureFile(largest));
    // The limit itself, on a smaller scale: up to it is copied, beyond is not.
    Put(dir_ / "small.bmp", "BM" + std::string(998, 'x'));
    EXPECT_FALSE(CopyFileNoOverwrite(dir_ / "small.bmp", dir_ / "copy.bmp", 999));
    EXPECT_FALSE(fs::exists(dir_ / "copy.bmp"));
    EXPECT_TRUE(CopyFileNoOverwrite(dir_ / "small.bmp", dir_ / "copy.bmp", 1000));
    EXPECT_EQ(fs::file_size(dir_ / "copy.bmp"), 1000u);
}

// Several writers at once: each line arrives whole, none overwrites another.
TEST_F(FileOps, ConcurrentAppendsDoNotMixLines) {
    const fs::path log = dir_ / "test.log";
    constexpr int kWriters = 6, kLines = 300;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            const std::string line = std::string(200, static_cast<char>('a' + w)) + "\r\n";
            for (int i = 0; i < kLines; ++i) AppendToFile(log, line);
        });
    for (auto& t : writers) t.join();
    const std::string all = Get(log);
    ASSERT_EQ(all.size(), std::size_t{kWriters} * kLines * 202);
    for (std::size_t pos = 0; pos < all.size(); pos += 202)
        EXPECT_EQ(all.substr(pos, 202), std::string(200, all[pos]) + "\r\n") << pos;
}

TEST(FileNames, BareNameAndDirectoryPart) {
    struct Case {
        const char* name;
        const char* bare;
        const char* directory;
    };
    const Case cases[] = {
        {"C:\\pics\\cat.bmp", "cat.bmp", "C:\\pics\\"},
        {"D:cat.bmp", "cat.bmp", "D:"},
        {"/tmp/a/b.png", "b.png", "/tmp/a/"},
        {"pics/sub\\x.ico", "x.ico", "pics/sub\\"},
        {"cat.bmp", "cat.bmp", ""},
        {"dir\\", "", "dir\\"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BareFileName(c.name), c.bare) << c.name;
        EXPECT_EQ(DirectoryPart(c.name), c.directory) << c.name;
    }
}

TEST(FileNames, PathsCarryWindows1251NamesAsUtf8) {
    const std::string cp = Utf8ToCp1251("Рисунки/кот.bmp");
    EXPECT_EQ(PathFromCp1251(cp).string(), "Рисунки/кот.bmp");
    EXPECT_EQ(Cp1251FromPath(PathFromCp1251(cp)), cp);
    EXPECT_THROW((void)Cp1251FromPath(fs::path("x²")), EEncodingError);
}

TEST_F(FileOps, ResolveCaseInsensitive) {
    fs::create_directories(dir_ / "Pics");
    Put(dir_ / "Pics" / "Cat.BMP", "x");
    Put(dir_ / "Рисунок.bmp", "x");
    EXPECT_EQ(ResolveCaseInsensitive(dir_ / "pics" / "cat.bmp"), dir_ / "Pics" / "Cat.BMP");
    EXPECT_EQ(ResolveCaseInsensitive(dir_ / "Pics" / "Cat.BMP"), dir_ / "Pics" / "Cat.BMP");
    EXPECT_EQ(ResolveCaseInsensitive(dir_ / "рисунок.BMP"), dir_ / "Рисунок.bmp");
    EXPECT_EQ(ResolveCaseInsensitive(dir_ / "pics" / "dog.bmp"), dir_ / "pics" / "dog.bmp");
}

TEST_F(FileOps, IsPictureFileByMagicBytes) {
    std::string emf(44, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    struct Case {
        const char* name;
        std::string bytes;
        bool picture;
    };
    const Case cases[] = {
        {"a.bmp", "BM\x36\x00\x00\x00", true},
        {"a.ico", std::string("\x00\x00\x01\x00\x01\x00", 6), true},
        {"a.wmf", "\xD7\xCD\xC6\x9A\x00\x00", true},
        {"b.wmf", std::string("\x01\x00\x09\x00\x00\x03", 6), true},
        {"c.wmf", std::string("\x02\x00\x09\x00\x00\x03", 6), true},
        {"a.emf", emf, true},
        {"a.png", "\x89PNG\r\n\x1A\n....", true},
        {"a.jpg", "\xFF\xD8\xFF\xE0", true},
        {"a.gif", "GIF89a..", true},
        {"b.gif", "GIF87a..", true},
        {"not.emf", std::string("\x01\x00\x00\x00", 4) + std::string(40, 'x'), false},
        {"key.bmp", "-----BEGIN OPENSSH PRIVATE KEY-----", false},
        {"doc.png", "%PDF-1.4", false},
        {"empty.bmp", "", false},
        {"short.png", "\x89PN", false},
    };
    for (const auto& c : cases) {
        Put(dir_ / c.name, c.bytes);
        EXPECT_EQ(IsPictureFile(dir_ / c.name), c.picture) << c.name;
    }
    fs::create_directory(dir_ / "dir.bmp");
    EXPECT_FALSE(IsPictureFile(dir_ / "dir.bmp"));
    EXPECT_FALSE(IsPictureFile(dir_ / "missing.bmp"));
}

}  // namespace
}  // namespace kvelta
