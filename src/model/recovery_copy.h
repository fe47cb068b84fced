#pragma once
// The recovery copy: unsaved work written aside, never over the package, so
// that a crash, a kill or a logout without an answer loses at most a minute.
// One copy per running program, in the application's data folder:
// "recovery-PID.tst" (the package as a save would write it) and
// "recovery-PID.txt" (UTF-8: which package it belongs to, whose it is, and
// the full names of its pictures, which the .tst gives as bare names).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/packet.h"

namespace kvelta {

struct TRecoveryCopy {
    std::filesystem::path Data;         // the .tst
    std::filesystem::path Details;      // the .txt; both go together
    std::filesystem::path PackageFile;  // "" for a package never saved
    std::string OpenedFingerprint;      // the package file when it was opened or saved
    std::string Host;
    std::int64_t Pid = 0;
    std::int64_t SavedAt = 0;  // seconds since 1970
};

// Writes (or replaces) this process's copy of `packet` in `folder`, creating
// the folder. Picture answers are kept as full names: relative ones are
// taken from `pictureBase`. Throws EWriteError when it cannot be written.
TRecoveryCopy WriteRecoveryCopy(const std::filesystem::path& folder, const TPacketInfo& packet,
                                const std::filesystem::path& packageFile,
                                const std::string& openedFingerprint,
                                const std::filesystem::path& pictureBase, std::int64_t now,
                                char decimalSeparator);

// The copies in `folder` left by programs of this machine that no longer
// run (this process's own is never among them), newest first. A
// half-written pair is passed over.
std::vector<TRecoveryCopy> AbandonedRecoveryCopies(const std::filesystem::path& folder);

// The package a copy holds, its pictures by their full names.
TPacketInfo ReadRecoveryCopy(const TRecoveryCopy& copy);

void RemoveRecoveryCopy(const TRecoveryCopy& copy);

// This process's copy in `folder` (whether or not it exists).
TRecoveryCopy OwnRecoveryCopy(const std::filesystem::path& folder);

}  // namespace kvelta
