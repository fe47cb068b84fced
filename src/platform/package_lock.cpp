/*
 * Marks a package as in use through a lock file beside it, and detects whether a file's contents
 * changed between two looks. Taking a lock tries to create it first; only when that fails is the
 * existing lock read, judged and perhaps removed before another try. Ownership rests on host name
 * and process id together, and release checks it again before deleting. Fingerprints are separate
 * from the locks: one is taken from the disk, can be stored as text, and is later compared with a
 * fresh one. No state is kept in memory between calls, so the lock file itself is the only record.
 */
#include "platform/package_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/file_ops.h"

namespace kvelta {

namespace fs = std::filesystem;

namespace {

std::string LoginName() {
    if (const passwd* entry = ::getpwuid(::getuid())) {
        // The full name when the account has one, as a colleague knows it.
        std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
        // The field may hold further comma-separated details; without a comma, find returns npos
        // and the whole text stays.
        gecos = gecos.substr(0, gecos.find(','));
        const std::string login = entry->pw_name ? entry->pw_name : "";
        if (!gecos.empty() && gecos != login) return gecos + " (" + login + ")";
        if (!login.empty()) return login;
    }
    if (const char* user = std::getenv("USER")) return user;
    return "?";
}

std::string HostName() {
    // The buffer starts zeroed and its last byte is withheld from gethostname, so even a truncated
    // name is terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "?";
    return name;
}

bool ProcessRuns(std::int64_t pid) {
    // Zero and negative numbers would make kill address process groups instead of one process, and
    // a larger number would not survive the cast.
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text, so "12x", an empty text and an overflowing value all
    // give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One line: no line breaks inside a value, so a name cannot forge a field.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::optional<TLockOwner> ReadLock(const fs::path& lock) {
    try {
        return ParseLockText(ReadWholeFile(lock));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool IsThisProcess(const TLockOwner& owner) {
    return owner.Host == HostName() && owner.Pid == static_cast<std::int64_t>(::getpid());
}

// Creates `lock` holding `text`, or fails when it exists: the text is whole
// before the name appears, so a reader never sees half a lock.
bool CreateExclusively(const fs::path& lock, const std::string& text) {
    std::random_device random;
    // The temporary file lies in the lock's own folder because a hard link cannot cross file
    // systems.
    const fs::path temporary = lock.parent_path() / (".~lock-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(random()) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // link fails when the name already exists, where rename would silently replace another
    // program's lock. Afterwards the temporary name can go, as the lock name refers to the same
    // file.
    const bool linked = written && ::link(temporary.c_str(), lock.c_str()) == 0;
    ::unlink(temporary.c_str());
    return linked;
}

}  // namespace

fs::path LockFileFor(const fs::path& package) {
    return package.parent_path() / (".~lock." + package.filename().string() + "#");
}

TLockOwner ThisProcess(std::int64_t now) {
    return {LoginName(), HostName(), static_cast<std::int64_t>(::getpid()), now};
}

std::string LockText(const TLockOwner& owner) {
    return "user=" + OneLine(owner.User) + "\nhost=" + OneLine(owner.Host) +
           "\npid=" + std::to_string(owner.Pid) + "\nsince=" + std::to_string(owner.Since) + "\n";
}

// Fields may come in any order and unknown ones are skipped, but a numeric pid and a non-empty
// host are required, since ownership is decided by them. A missing or malformed "since" becomes 0,
// which makes another machine's lock look long forgotten.
std::optional<TLockOwner> ParseLockText(const std::string& text) {
    TLockOwner owner;
    bool pid = false, host = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "user") {
            owner.User = value;
        } else if (key == "host") {
            owner.Host = value;
            host = !value.empty();
        } else if (key == "pid") {
            const auto number = Number(value);
            if (!number) return std::nullopt;
            owner.Pid = *number;
            pid = true;
        } else if (key == "since") {
            owner.Since = Number(value).value_or(0);
        }
    }
    if (!pid || !host) return std::nullopt;
    return owner;
}

TLockCheck CheckLock(const fs::path& package, std::int64_t now) {
    const fs::path lock = LockFileFor(package);
    std::error_code ec;
    // Looks at the entry itself without following it, so a dangling symbolic link still counts as
    // a lock.
    if (!fs::exists(fs::symlink_status(lock, ec))) return {};
    const std::optional<TLockOwner> owner = ReadLock(lock);
    if (!owner) return {TLockHolder::Forgotten, {}};
    // The owner is returned along with Nobody so that TakeLock can tell its own lock from no lock
    // at all.
    if (IsThisProcess(*owner)) return {TLockHolder::Nobody, *owner};
    // On this machine the process decides and age plays no part: a program open for three days
    // still holds its lock.
    if (owner->Host == HostName())
        return {ProcessRuns(owner->Pid) ? TLockHolder::Somebody : TLockHolder::Gone, *owner};
    // Another machine's process cannot be asked; a day-old lock is most
    // likely one its crash or a pulled cable left behind.
    if (now - owner->Since > StaleLockSeconds) return {TLockHolder::Forgotten, *owner};
    return {TLockHolder::Somebody, *owner};
}

bool TakeLock(const fs::path& package, std::int64_t now, bool replaceForgotten) {
    const fs::path lock = LockFileFor(package);
    const std::string text = LockText(ThisProcess(now));
    // The second round is for creating the lock after an old one was removed; if another program
    // gets in between, link fails and its lock is judged anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (CreateExclusively(lock, text)) return true;
        const TLockCheck check = CheckLock(package, now);
        const bool replace = check.Holder == TLockHolder::Gone ||
                             (check.Holder == TLockHolder::Forgotten && replaceForgotten) ||
                             (check.Holder == TLockHolder::Nobody && IsThisProcess(check.Owner));
        std::error_code ec;
        // With no lock present, the creation failed for another reason, such as a read-only
        // folder, and trying again would not help.
        if (!replace || !fs::exists(fs::symlink_status(lock, ec))) return false;
        if (!fs::remove(lock, ec)) return false;
    }
    return false;
}

void ReleaseLock(const fs::path& package) {
    const fs::path lock = LockFileFor(package);
    const std::optional<TLockOwner> owner = ReadLock(lock);
    // Reading first leaves a lock alone that another program has since put in place of this one.
    if (owner && IsThisProcess(*owner)) ::unlink(lock.c_str());
}

std::string TFileFingerprint::Text() const {
    if (!Exists) return {};
    return std::to_string(Size) + " " + std::to_string(ModifiedNs) + " " + Sha256;
}

TFileFingerprint TFileFingerprint::FromText(const std::string& text) {
    TFileFingerprint print;
    std::istringstream in(text);
    std::string size, modified;
    // All three fields must be present; otherwise the result is the fingerprint of a missing file.
    if (!(in >> size >> modified >> print.Sha256)) return {};
    const auto s = Number(size), m = Number(modified);
    if (!s || !m || *s < 0) return {};
    print.Exists = true;
    print.Size = static_cast<std::uint64_t>(*s);
    print.ModifiedNs = *m;
    return print;
}

TFileFingerprint FingerprintOf(const fs::path& file) {
    struct stat st {};
    // Directories and other special files are treated like a missing file.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    TFileFingerprint print;
    print.Exists = true;
    print.Size = static_cast<std::uint64_t>(st.st_size);
    print.ModifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::string bytes;
    try {
        bytes = ReadWholeFile(file);
    } catch (const std::exception&) {
        return print;  // unreadable: no hash, so any later look differs
    }
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) return print;
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    print.Sha256 = hex;
    return print;
}

// Compares the cheap facts first. Modification times matter only when a hash is missing; with both
// hashes present, a file rewritten with the same bytes counts as unchanged.
bool ChangedSince(const TFileFingerprint& then, const TFileFingerprint& now) {
    if (then.Exists != now.Exists) return true;
    if (!then.Exists) return false;
    if (then.Size != now.Size) return true;
    if (then.Sha256.empty() || now.Sha256.empty()) return then.ModifiedNs != now.ModifiedNs;
    return then.Sha256 != now.Sha256;
}

}  // namespace kvelta
