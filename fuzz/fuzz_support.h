#pragma once
// Shared by the fuzz targets: a broken promise is reported like a crash, so
// libFuzzer keeps the input that shows it.

#include <cstdio>
#include <cstdlib>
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

}  // namespace kvelta::fuzz

#define FUZZ_EXPECT(condition) \
    ((condition) ? (void)0 : ::kvelta::fuzz::Broken(#condition, __FILE__, __LINE__))
