#pragma once
// A package open for editing is marked in use by a lock file beside it, as
// office programs mark their documents: ".~lock.NAME#" naming the user, the
// machine, the process and the time it was opened. A second program (on this
// machine or another one sharing the folder) reads it and can tell the author
// who has the package, instead of letting the last save win.
//
// And the file's fingerprint, to notice a package changed on disk by somebody
// else between its opening and a save over it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kvelta {

struct TLockOwner {
    std::string User;  // UTF-8 login name
    std::string Host;  // UTF-8 machine name
    std::int64_t Pid = 0;
    std::int64_t Since = 0;  // seconds since 1970, UTC

    bool operator==(const TLockOwner&) const = default;
};

// A lock left by a machine other than this one counts as forgotten after this long.
inline constexpr std::int64_t StaleLockSeconds = 24 * 60 * 60;

// ".~lock.NAME#" in the package's folder.
std::filesystem::path LockFileFor(const std::filesystem::path& package);

// This process as a lock names it, at `now`.
TLockOwner ThisProcess(std::int64_t now);

// The lock file's text and back; a text that is not a lock gives nullopt.
std::string LockText(const TLockOwner& owner);
std::optional<TLockOwner> ParseLockText(const std::string& text);

enum class TLockHolder {
    Nobody,     // no lock, or this very process's own
    Somebody,   // a live program here, or a recent lock from elsewhere
    Gone,       // this machine, and its process no longer runs: removed without asking
    Forgotten,  // another machine, older than StaleLockSeconds (or unreadable): ask first
};

struct TLockCheck {
    TLockHolder Holder = TLockHolder::Nobody;
    TLockOwner Owner;  // as the lock names it (empty when unreadable)
};

// Whose lock lies beside `package` at `now`, judged as TLockHolder says.
TLockCheck CheckLock(const std::filesystem::path& package, std::int64_t now);

// Writes this process's lock beside `package` in one step (a complete file
// or none: a temporary file linked into place, which fails when a lock is
// there). A lock of this process is taken again; a Gone one is replaced;
// `replaceForgotten` also replaces a Forgotten one. False when somebody
// else's lock stays, or the folder takes no new file (a read-only share:
// nobody can save there either).
bool TakeLock(const std::filesystem::path& package, std::int64_t now,
              bool replaceForgotten = false);

// Removes the lock beside `package` when it is this process's own.
void ReleaseLock(const std::filesystem::path& package);

// What tells a file changed since it was last read or written.
struct TFileFingerprint {
    bool Exists = false;
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::string Sha256;  // lower-case hex of the contents

    std::string Text() const;  // "SIZE MTIME HASH", "" for a missing file
    static TFileFingerprint FromText(const std::string& text);
};

TFileFingerprint FingerprintOf(const std::filesystem::path& file);

// True when `now` has other contents than `then`: a file that appeared,
// went, or whose bytes differ. A touched file with the same bytes is the same.
bool ChangedSince(const TFileFingerprint& then, const TFileFingerprint& now);

}  // namespace kvelta
