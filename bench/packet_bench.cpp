// LoadPacket and SavePacket on generated packages of 1,000 to 100,000
// questions, beside the floor: reading and writing the same bytes with no
// parsing or formatting at all. Save is atomic and durable (a temporary file,
// fsync, rename), so a second write floor pays the same fsync and rename.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "model/packet.h"
#include "model/packet_file.h"
#include "platform/file_ops.h"
#include "platform/regional_settings.h"

namespace {

using namespace kvelta;
namespace fs = std::filesystem;

class TTextMaker {
public:
    explicit TTextMaker(unsigned seed) : random_(seed) {}

    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

    // Russian-looking words: Windows-1251 small letters (0xE0..0xFF), now and
    // then a capital, a digit or punctuation, as typed questions are.
    std::string Words(int length) {
        std::string text;
        text.reserve(static_cast<std::size_t>(length));
        int word = Between(2, 9);
        while (static_cast<int>(text.size()) < length) {
            if (word-- == 0) {
                text += Between(0, 9) == 0 ? ", " : " ";
                word = Between(2, 9);
                continue;
            }
            const int kind = Between(0, 40);
            if (kind == 0)
                text += static_cast<char>('0' + Between(0, 9));
            else if (kind == 1)
                text += static_cast<char>(0xC0 + Between(0, 31));
            else
                text += static_cast<char>(0xE0 + Between(0, 31));
        }
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

private:
    std::mt19937 random_;
};

constexpr int PictureCount = 16;

// Mixed types in turn, texts of the lengths authors type: questions of one
// to three lines, short variants, matching lists of several items.
TPacketInfo MakePacket(int questions, bool pictures) {
    TTextMaker make(20240607u + static_cast<unsigned>(questions));
    TPacketInfo packet;
    packet.Title = make.Words(30);
    packet.Theme = make.Words(20);
    packet.Questions.Reserve(static_cast<std::size_t>(questions));
    const float weights[] = {1.0f, 2.0f, 0.5f, 1.0f, 1.5f};
    for (int i = 0; i < questions; ++i) {
        TQuestProperties q = NewQuestion(static_cast<std::int8_t>(i % 5));
        q.Question = make.Words(make.Between(60, 240));
        if (make.Between(0, 9) == 0) q.Question += "\r\n" + make.Words(make.Between(20, 80));
        q.Weight = weights[make.Between(0, 4)];
        if (make.Between(0, 3) == 0) {
            q.HelpFile = "help.hlp";
            q.HelpContext = std::to_string(make.Between(1, 400));
        }
        switch (q.Type) {
            case qtSelectText:
                q.Count = make.Between(3, 5);
                q.Answers.Resize(q.Count);
                for (auto& a : q.Answers) a = make.Words(make.Between(8, 60));
                q.RightAnswer = std::to_string(make.Between(1, q.Count));
                break;
            case qtSelectPicture:
                // Bare names of pictures beside the package, as in any
                // package saved once; saving again beside them copies nothing.
                for (int m = 0; m < make.Between(2, 4); ++m)
                    if (pictures)
                        q.Answers[m] = "pic" +
                                       std::to_string(make.Between(10, 10 + PictureCount - 1)) +
                                       ".bmp";
                q.RightAnswer = std::to_string(make.Between(1, 2));
                break;
            case qtCompletion:
                q.RightAnswer = make.Words(make.Between(4, 24));
                break;
            case qtMatching: {
                const int items = make.Between(3, 6);
                std::string left, right, answer;
                for (int k = 0; k < items; ++k) {
                    left += make.Words(make.Between(5, 25)) + ";";
                    right += make.Words(make.Between(5, 25)) + ";";
                    answer += std::string(1, static_cast<char>('a' + (k + 1) % items)) + ";";
                }
                q.Count = 2;
                q.Answers = {left, right};
                q.RightAnswer = answer;
                break;
            }
            case qtSequence:
                q.Count = make.Between(4, 8);
                q.Answers.Resize(q.Count);
                for (auto& a : q.Answers) a = make.Words(make.Between(5, 40));
                for (int k = q.Count; k >= 1; --k)
                    q.RightAnswer += std::to_string(k) + (k > 1 ? "," : "");
                break;
        }
        packet.Questions.Append(std::move(q));
    }
    packet.Number = packet.Questions.Length();
    return packet;
}

// One directory per run, made the working directory so that picture names
// resolve inside it, and removed at exit.
const fs::path& WorkDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "kvelta-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory");
        fs::current_path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(WorkDir(), ec);
        });
        return fs::path(pattern);
    }();
    return dir;
}

// The picture files the packages name, in the working directory, where every
// package of the benchmark is saved.
void MakePictures() {
    static const bool made = [] {
        // A 1x1 24-bit bitmap: the header is all the picture check reads.
        const unsigned char bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                          0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
        for (int k = 10; k < 10 + PictureCount; ++k) {
            std::ofstream out(WorkDir() / ("pic" + std::to_string(k) + ".bmp"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bitmap), sizeof bitmap);
        }
        return true;
    }();
    (void)made;
}

const TRegionalSettings& Russian() {
    static const TRegionalSettings settings = TRegionalSettings::ForLocale("ru_RU.UTF-8");
    return settings;
}

struct TFixture {
    TPacketInfo Packet;
    fs::path File;  // the package as SavePacket wrote it
    std::string Bytes;
};

// `pictures` false leaves the picture slots empty, to tell the cost of the
// picture checks and copies from that of the file itself.
const TFixture& Fixture(int questions, bool pictures = true) {
    static std::map<std::pair<int, bool>, TFixture> cache;
    auto [it, added] = cache.try_emplace({questions, pictures});
    if (added) {
        TFixture& f = it->second;
        MakePictures();
        f.Packet = MakePacket(questions, pictures);
        f.File =
            WorkDir() / ("package" + std::to_string(questions) + (pictures ? "" : "np") + ".tst");
        SavePacket(f.Packet, f.File, Russian());
        f.Bytes = ReadWholeFile(f.File);
    }
    return it->second;
}

void Report(benchmark::State& state, const TFixture& f) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.Bytes.size()));
    state.counters["file_MB"] = static_cast<double>(f.Bytes.size()) / 1e6;
    state.counters["questions"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_LoadPacket(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPacketInfo packet = LoadPacket(f.File);
        benchmark::DoNotOptimize(packet);
    }
    Report(state, f);
}

void BM_FloorRead(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(f.File, std::ios::binary);
        std::string bytes(f.Bytes.size(), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, f);
}

// The two halves of the cost without the file system: parsing the bytes and
// building them (for a new file and over the file's own bytes).
void BM_ParsePacket(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPacketInfo packet = ParsePacket(f.Bytes);
        benchmark::DoNotOptimize(packet);
    }
    Report(state, f);
}

void BM_BuildPacketFileNew(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string bytes = BuildPacketFile(f.Packet, "", ',');
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, f);
}

void BM_BuildPacketFileOver(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string bytes = BuildPacketFile(f.Packet, f.Bytes, ',');
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, f);
}

// Save into a file that does not exist yet.
void BM_SavePacketNew(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    TPacketInfo packet = f.Packet;
    const fs::path target = WorkDir() / "new.tst";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        SavePacket(packet, target, Russian());
    }
    Report(state, f);
}

void BM_SavePacketNewNoPictures(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)), false);
    TPacketInfo packet = f.Packet;
    const fs::path target = WorkDir() / "new-np.tst";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        SavePacket(packet, target, Russian());
    }
    Report(state, f);
}

// Save again over the package's own file: the existing file is read and its
// foreign lines kept.
void BM_SavePacketResave(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    TPacketInfo packet = f.Packet;
    const fs::path target = WorkDir() / "resave.tst";
    SavePacket(packet, target, Russian());
    for (auto _ : state) SavePacket(packet, target, Russian());
    Report(state, f);
}

// Plain write of the same bytes, no durability.
void BM_FloorWrite(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    const fs::path target = WorkDir() / "plain.tst";
    for (auto _ : state) {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(f.Bytes.data(), static_cast<std::streamsize>(f.Bytes.size()));
        out.close();
        if (!out) state.SkipWithError("write failed");
    }
    Report(state, f);
}

// The least any crash-safe save pays: write a temporary file, fsync it, rename
// it over the target and fsync the directory.
void BM_FloorWriteDurable(benchmark::State& state) {
    const TFixture& f = Fixture(static_cast<int>(state.range(0)));
    const fs::path target = WorkDir() / "durable.tst";
    const fs::path temp = WorkDir() / "durable.tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = fd >= 0 && ::write(fd, f.Bytes.data(), f.Bytes.size()) ==
                                 static_cast<ssize_t>(f.Bytes.size());
        ok = ok && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        const int dirFd = ::open(WorkDir().c_str(), O_RDONLY | O_DIRECTORY);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        if (!ok) state.SkipWithError("write failed");
    }
    Report(state, f);
}

#define SIZES Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_FloorRead)->SIZES;
BENCHMARK(BM_LoadPacket)->SIZES;
BENCHMARK(BM_ParsePacket)->SIZES;
BENCHMARK(BM_FloorWrite)->SIZES;
BENCHMARK(BM_FloorWriteDurable)->SIZES;
BENCHMARK(BM_SavePacketNew)->SIZES;
BENCHMARK(BM_SavePacketResave)->SIZES;
BENCHMARK(BM_SavePacketNewNoPictures)->SIZES;
BENCHMARK(BM_BuildPacketFileNew)->SIZES;
BENCHMARK(BM_BuildPacketFileOver)->SIZES;

}  // namespace

BENCHMARK_MAIN();
