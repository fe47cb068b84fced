#pragma once
// File operations with the guarantees the application promises: a save either
// leaves the new file or the old one byte for byte, never a mixture; a copy
// never overwrites; the log gets whole lines from one append each.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kvelta {

// Writes `bytes` to a temporary file in the same directory, flushes it to disk,
// checks its size and renames it over `file`. Refuses a read-only target, a
// directory or an unwritable directory. Throws EWriteError "Unable to write to %s".
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The same, but the new file gets exactly `mode` (not the old file's mode nor
// the umask's), and with `rootOwned` the owner root and the group `group`:
// stores that hold secrets or a machine's policy must not inherit a careless
// mode. Until its contents are written the new file is its owner's alone, so
// nobody else can open it early and read what comes.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, unsigned mode,
                         bool rootOwned, unsigned group = 0);

// The same, with the contents handed over in pieces: `produce` calls its
// argument once per piece, in order, so a large page need not be held whole.
// When `produce` throws, the old file stays and the exception goes on.
using TFileWrite = std::function<void(std::string_view)>;
using TFileContent = std::function<void(const TFileWrite&)>;
void WriteFileAtomically(const std::filesystem::path& file, const TFileContent& produce);

// Reads a whole file; throws EDamagedFile (Russian message naming the file) on failure.
std::string ReadWholeFile(const std::filesystem::path& file);

// The largest picture the application shows, copies on save or reads at
// all: far above any picture a question needs, and it keeps a wrong (or a
// sparse) file from filling memory or the disk.
inline constexpr std::uint64_t kMaxPictureBytes = 64 * 1024 * 1024;

// Copies the regular file `from` (at most `maxBytes` of it, else nothing) to
// `to` unless `to` exists; returns whether a copy was made.
bool CopyFileNoOverwrite(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::uint64_t maxBytes = UINT64_MAX);

// The same copy, telling why none was made: the target exists, the source
// cannot be copied (missing, unreadable, no regular file, over `maxBytes`),
// or the copy failed (Error: the errno, e.g. ENOSPC); a failed copy leaves
// no target behind.
struct TCopyResult {
    enum TOutcome { Copied, TargetExists, SourceUnusable, Failed } Outcome = Copied;
    int Error = 0;
};
TCopyResult CopyNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::uint64_t maxBytes = UINT64_MAX);

// Appends `bytes` in one write(2) to a regular file opened with O_APPEND and
// without waiting (a FIFO in its place must not hang the caller), creating
// it. A write that took only part of `bytes` (a full disk) is taken back, so
// the next append does not glue onto half a line. Returns false, without
// reporting, when the file cannot be opened or written.
bool AppendToFile(const std::filesystem::path& file, std::string_view bytes);

// Model strings (Windows-1251) name files on disk through UTF-8.
std::filesystem::path PathFromCp1251(const std::string& cp1251Name);
std::string Cp1251FromPath(const std::filesystem::path& path);  // throws EEncodingError

// The part behind the last "/", "\" or ":" (older packages use "\" and "C:").
std::string BareFileName(const std::string& name);
// The part up to and including the last "/", "\" or ":" ("" when there is none).
std::string DirectoryPart(const std::string& name);

// `name` when it exists; otherwise a file in the same directory whose name
// differs only in letter case (packages come from case-blind systems);
// otherwise `name` unchanged.
std::filesystem::path ResolveCaseInsensitive(const std::filesystem::path& name);

// The same for many names: each directory is listed once, so the listings
// describe the directories as they were at the first look.
class TCaseInsensitiveResolver {
public:
    std::filesystem::path Resolve(const std::filesystem::path& name);
    // The name of an existing file, std::nullopt when there is none.
    std::optional<std::filesystem::path> Find(const std::filesystem::path& name);

private:
    // directory -> folded name -> the entry's name
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings_;
};

// True when the file is a regular file of at most kMaxPictureBytes whose
// first bytes are those of a picture the application reads: BMP, ICO, WMF,
// EMF, PNG, JPEG or GIF.
bool IsPictureFile(const std::filesystem::path& file);

}  // namespace kvelta
