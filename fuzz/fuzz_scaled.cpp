// Small inputs scaled up: costs that grow with a number written in a file,
// or with a line repeated many times, stay hidden under the other targets'
// input limits. Here an input names a reader and the parts to repeat;
// the part is repeated until the file is about a megabyte, and the reader's
// peak heap must stay within a fixed allowance plus a multiple of the file,
// and the class report's page within a multiple of the journal.
//
// Input: one byte choosing the reader, then segments split by 0x01 that
// alternate between fixed and repeated text (see Scaled).
//   0  package load (ParsePacket)
//   1  package save over the file (BuildPacketFile)
//   2  options store: read the options from the file and write them back
//   3  class report: journal in, page out

#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "model/packet_file.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "report/class_report.h"
#include "settings/options.h"
#include "settings/registry.h"

using namespace kvelta;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kScaledSize = 1 << 20;
constexpr std::size_t kMaxRepeats = 200000;

// The heap's high-water mark while `measuring` is set, from the sanitizer's
// own count of bytes in use.
std::atomic<bool> measuring{false};
std::atomic<std::size_t> peak{0};

void OnMalloc(const volatile void*, std::size_t) {
    if (!measuring.load(std::memory_order_relaxed)) return;
    const std::size_t now = __sanitizer_get_current_allocated_bytes();
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
void OnFree(const volatile void*) {}

// Bytes the heap grew by, at its highest, while `run` ran.
template <typename Run>
std::size_t PeakGrowth(Run&& run) {
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    peak = before;
    measuring = true;
    run();
    measuring = false;
    return peak > before ? peak - before : 0;
}

// Segments split by 0x01 alternate: fixed, repeated, fixed, repeated...
// Every repeated segment is repeated the same number of times N, so that
// the whole is about `scaledSize`; "#" stands for N in a fixed segment and
// for the repetition's number in a repeated one.
std::string Scaled(std::string_view text, std::size_t scaledSize) {
    std::vector<std::string_view> segments;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\x01', from);
        segments.push_back(text.substr(from, end == std::string_view::npos ? end : end - from));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    std::size_t repeatedSize = 0;
    for (std::size_t i = 1; i < segments.size(); i += 2) repeatedSize += segments[i].size();
    const std::size_t repeats =
        repeatedSize == 0 ? 1 : std::min(kMaxRepeats, scaledSize / repeatedSize + 1);
    const std::string total = std::to_string(repeats);
    std::string out;
    out.reserve(text.size() + repeats * (repeatedSize + 8));
    auto append = [&out](std::string_view segment, const std::string& number) {
        for (char c : segment) {
            if (c == '#')
                out += number;
            else
                out += c;
        }
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i % 2 == 0) {
            append(segments[i], total);
        } else {
            for (std::size_t n = 1; n <= repeats; ++n) append(segments[i], std::to_string(n));
        }
    }
    return out;
}

const fs::path& StoreFile() {
    static const fs::path file = fuzz::ScratchFile("kvelta-fuzz-scaled", "registry.ini");
    return file;
}

// FUZZ_SCALED_VERBOSE=1 prints every measurement, not only those that fail.
bool Verbose() {
    static const bool verbose = std::getenv("FUZZ_SCALED_VERBOSE") != nullptr;
    return verbose;
}

void Report(const char* reader, std::size_t size, std::size_t used, std::size_t allowed) {
    std::fprintf(stderr, "%s: %zu bytes in, heap grew by %zu bytes, allowed %zu\n", reader, size,
                 used, allowed);
}

// The model keeps each question in a record of 64 bytes, while a question
// in the file may take twenty: loading may take more than other readers,
// but never in proportion to numbers the file merely states.
void LoadPackage(const std::string& bytes) {
    const std::size_t used = PeakGrowth([&] {
        try {
            const TPacketInfo packet = ParsePacket(bytes);
            (void)packet;
        } catch (const EKveltaError&) {
        }
    });
    const std::size_t allowed = (4u << 20) + 32 * bytes.size();
    if (used > allowed || Verbose()) Report("package load", bytes.size(), used, allowed);
    FUZZ_EXPECT(used <= allowed);
}

TPacketInfo SmallPacket() {
    TPacketInfo packet;
    packet.Title = "t";
    packet.Number = 2;
    packet.Questions.Resize(2);
    packet.Questions[0].Count = 2;
    packet.Questions[0].Answers.Resize(2);
    packet.Questions[0].Answers[0] = "a";
    packet.Questions[1].Type = qtCompletion;
    return packet;
}

// Saving keeps every line it does not write. The lines of a section, and
// sections the save never looks up or whose name came before, are runs of
// text; only a section looked up many times is split into key records of
// some 40 bytes with their index entries, which for lines of three bytes is
// a good multiple of the file. The bound catches costs beyond that; the
// process-wide limit is checked by hostile-memory.sh.
void SaveOver(const std::string& bytes) {
    const TPacketInfo packet = SmallPacket();
    std::size_t written = 0;
    const std::size_t used = PeakGrowth([&] {
        try {
            written = BuildPacketFile(packet, bytes, ',').size();
        } catch (const EKveltaError&) {
        }
    });
    const std::size_t allowed = (4u << 20) + 48 * bytes.size();
    if (used > allowed || Verbose()) Report("package save", bytes.size(), used, allowed);
    FUZZ_EXPECT(used <= allowed);
    (void)written;
}

void Options(const std::string& bytes) {
    const fs::path& file = StoreFile();
    WriteFileAtomically(file, bytes);
    const std::size_t used = PeakGrowth([&] {
        TIniRegistry registry(file);
        TOptions options;
        if (ReadOptions(registry, options)) {
            options.TimeCount += 1;
            WriteOptions(registry, options);
        }
    });
    const std::size_t allowed = (4u << 20) + 48 * bytes.size();
    if (used > allowed || Verbose()) Report("options store", bytes.size(), used, allowed);
    FUZZ_EXPECT(used <= allowed);
}

// The page lists every row and charts the questions the rows name: a row of
// a package of its own brings a section of some 5 KB (tables, charts) for
// some 40 bytes of journal, never the thousands of chart lines a claimed
// number of questions would.
void ReportPage(const std::string& journal) {
    std::size_t page = 0;
    const std::size_t used = PeakGrowth([&] {
        try {
            const auto rows = ParseClassResults(journal);
            if (!rows.empty()) page = ClassReportHtml(BuildClassReport(rows)).size();
        } catch (const EKveltaError&) {
        }
    });
    const std::size_t allowed = (4u << 20) + 256 * journal.size();
    if (used > allowed || page > allowed || Verbose()) {
        Report("class report", journal.size(), used, allowed);
        std::fprintf(stderr, "class report: page of %zu bytes\n", page);
    }
    FUZZ_EXPECT(page <= allowed);
    FUZZ_EXPECT(used <= allowed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Journals are scaled less: a row of a package of its own is a section
    // of the page, and a megabyte of them takes the sanitizer half a minute.
    const std::size_t scaledSize = data[0] % 4 == 3 ? kScaledSize / 4 : kScaledSize;
    const std::string bytes =
        Scaled(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), scaledSize);
    switch (data[0] % 4) {
        case 0:
            LoadPackage(bytes);
            break;
        case 1:
            SaveOver(bytes);
            break;
        case 2:
            Options(bytes);
            break;
        default:
            ReportPage(bytes);
            break;
    }
    return 0;
}
