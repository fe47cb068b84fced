#pragma once
// Shared by the fuzz targets: a broken promise is reported like a crash, so
// libFuzzer keeps the input that shows it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/packet.h"
#include "platform/file_ops.h"

namespace kvelta::fuzz {

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "promise broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

// An exception the caller did not expect is a finding too: libFuzzer
// reports the uncaught exception as a crash with its input.

// What a save leaves in memory: picture answers by bare name.
inline TPacketInfo AsSaved(TPacketInfo packet) {
    for (TQuestProperties& q : packet.Questions) {
        if (q.Type != qtSelectPicture) continue;
        for (std::string& answer : q.Answers)
            if (!answer.empty()) answer = BareFileName(answer);
    }
    return packet;
}

// A file in a folder of the run's own (in memory where /dev/shm exists, so the
// many writes of a round stay off the disk), removed when the run ends.
inline std::filesystem::path ScratchFile(const char* folderPrefix, const char* name) {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/" + folderPrefix + "-XXXXXX";
    const char* dir = ::mkdtemp(pattern.data());
    if (!dir) std::abort();
    static std::filesystem::path directory;
    directory = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
    });
    return directory / name;
}

}  // namespace kvelta::fuzz

#define FUZZ_EXPECT(condition) \
    ((condition) ? (void)0 : ::kvelta::fuzz::Broken(#condition, __FILE__, __LINE__))
