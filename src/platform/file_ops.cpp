#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {
namespace fs = std::filesystem;

namespace {

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes and reports whether the close succeeded (a deferred write error shows here).
    bool Close() {
        if (fd_ < 0) return true;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string TempSuffix() {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    std::minstd_rand rng(seed ^ (static_cast<unsigned>(::getpid()) << 8) ^ counter++);
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 8; ++i) s += kAlphabet[rng() % 36];
    return s;
}

std::string ReadError(const fs::path& file, int error) {
    std::string reason;
    switch (error) {
        case ENOENT:
            reason = "файл не найден";
            break;
        case EACCES:
        case EPERM:
            reason = "нет доступа";
            break;
        case EISDIR:
            reason = "это папка, а не файл";
            break;
        case ENOMEM:
            reason = "не хватает памяти";
            break;
        case 0:
            reason = "это не обычный файл";
            break;
        default:
            reason = std::strerror(error);
            break;
    }
    return "Не удалось прочитать файл «" + file.string() + "»: " + reason;
}

// Lower-cases a file name for a case-blind comparison: through Windows-1251
// when the name fits in it (Cyrillic included), ASCII letters otherwise.
std::string FoldName(const std::string& utf8) {
    try {
        return Cp1251LowerCase(Utf8ToCp1251(utf8));
    } catch (const EEncodingError&) {
        std::string out = utf8;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return "\x01" + out;  // never equal to a folded Windows-1251 name
    }
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

namespace {

void ReplaceFile(const fs::path& file, const TFileContent& produce,
                 std::optional<mode_t> forcedMode, bool rootOwned, gid_t group = 0) {
    const std::string message = UnableToWriteMessage(file.string());
    // The system's reason is read at the moment of failure, before cleanup can change errno.
    auto failWith = [&](int error) -> void {
        throw EWriteError(message, file.string(), error ? std::strerror(error) : std::string());
    };
    auto fail = [&]() -> void { failWith(errno); };
    if (file.empty() || !file.has_filename()) failWith(EINVAL);

    // Replace the file a symbolic link names, not the link.
    fs::path target = file;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        target = fs::weakly_canonical(file, ec);
        if (ec) fail();
    }

    mode_t keepMode = 0;
    bool existed = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // A read-only file stays as it is, even for a user whom permissions do not bind.
        if (!S_ISREG(st.st_mode)) failWith(EISDIR);
        if ((st.st_mode & 0222) == 0) failWith(EACCES);
        if (::access(target.c_str(), W_OK) != 0) fail();
        existed = true;
        keepMode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail();
    }

    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const std::string base = "." + target.filename().string() + ".tmp-";
    fs::path temp;
    TFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = dir / (base + TempSuffix());
        fd.Reset(OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, forcedMode ? 0600 : 0666));
        if (!fd.Valid() && errno != EEXIST) break;
    }
    if (!fd.Valid()) fail();

    if (forcedMode) {
        existed = true;
        keepMode = *forcedMode;
    }
    // A forced mode is given once the contents are in (see the header); the
    // owner first, so that a group named by the mode is already the right one.
    bool ok = (forcedMode || !existed || ::fchmod(fd.Get(), keepMode) == 0);
    std::size_t size = 0;
    try {
        produce([&](std::string_view piece) {
            ok = ok && WriteAll(fd.Get(), piece.data(), piece.size());
            size += piece.size();
        });
    } catch (...) {
        fd.Close();
        ::unlink(temp.c_str());
        throw;
    }
    ok = ok && (!rootOwned || ::fchown(fd.Get(), 0, group) == 0);
    ok = ok && (!forcedMode || ::fchmod(fd.Get(), keepMode) == 0);
    ok = ok && ::fsync(fd.Get()) == 0;
    if (ok) {
        struct stat written {};
        ok = ::fstat(fd.Get(), &written) == 0 && static_cast<std::size_t>(written.st_size) == size;
    }
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        failWith(error);
    }
    // Make the rename itself durable; the new file is in place either way.
    TFd dirFd(OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (dirFd.Valid()) ::fsync(dirFd.Get());
}

}  // namespace

void WriteFileAtomically(const fs::path& file, std::string_view bytes) {
    ReplaceFile(
        file, [&](const TFileWrite& write) { write(bytes); }, std::nullopt, false);
}

void WriteFileAtomically(const fs::path& file, std::string_view bytes, unsigned mode,
                         bool rootOwned, unsigned group) {
    ReplaceFile(
        file, [&](const TFileWrite& write) { write(bytes); }, static_cast<mode_t>(mode & 07777),
        rootOwned, static_cast<gid_t>(group));
}

void WriteFileAtomically(const fs::path& file, const TFileContent& produce) {
    ReplaceFile(file, produce, std::nullopt, false);
}

std::string ReadWholeFile(const fs::path& file) {
    TFd fd(OpenRetrying(file.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.Valid()) throw EDamagedFile(ReadError(file, errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) throw EDamagedFile(ReadError(file, errno));
    if (S_ISDIR(st.st_mode)) throw EDamagedFile(ReadError(file, EISDIR));
    // Devices and pipes could give endless data.
    if (!S_ISREG(st.st_mode)) throw EDamagedFile(ReadError(file, 0));

    // One byte beyond the size, so that the read which finds the end needs
    // no growth: growing would copy the whole file once more.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
        ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EDamagedFile(ReadError(file, errno));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

TCopyResult CopyNewFile(const fs::path& from, const fs::path& to, std::uint64_t maxBytes) {
    TFd in(OpenRetrying(from.c_str(), O_RDONLY | O_NONBLOCK));
    if (!in.Valid()) return {TCopyResult::SourceUnusable, errno};
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {TCopyResult::SourceUnusable, 0};
    // Checked before the target exists: a sparse file claiming gigabytes
    // must not become as many gigabytes of real disk.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return {TCopyResult::SourceUnusable, 0};
    // O_EXCL: an existing target (or a link in its place) is never touched.
    TFd out(OpenRetrying(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (!out.Valid())
        return {errno == EEXIST ? TCopyResult::TargetExists : TCopyResult::Failed, errno};
    int error = 0;
    std::uint64_t copied = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
        // The file grew past the limit while being copied.
        if (copied > maxBytes) {
            error = EFBIG;
            break;
        }
        if (!WriteAll(out.Get(), buffer, static_cast<std::size_t>(n))) {
            error = errno != 0 ? errno : EIO;
            break;
        }
    }
    if (!out.Close() && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0) return {TCopyResult::Copied, 0};
    ::unlink(to.c_str());
    return {TCopyResult::Failed, error};
}

bool CopyFileNoOverwrite(const fs::path& from, const fs::path& to, std::uint64_t maxBytes) {
    return CopyNewFile(from, to, maxBytes).Outcome == TCopyResult::Copied;
}

bool AppendToFile(const fs::path& file, std::string_view bytes) {
    TFd fd(OpenRetrying(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, 0666));
    if (!fd.Valid()) return false;
    struct stat before {};
    if (::fstat(fd.Get(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
    // Held while a short write is taken back, so that no other appender's
    // line is cut with it; a file system without locks still gets whole
    // lines from the single write.
    int locked;
    do {
        locked = ::flock(fd.Get(), LOCK_EX);
    } while (locked < 0 && errno == EINTR);
    struct stat start {};
    if (::fstat(fd.Get(), &start) != 0) return false;
    // One write: concurrent appenders cannot interleave inside the line.
    ssize_t n;
    do {
        n = ::write(fd.Get(), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    const bool ok = n >= 0 && static_cast<std::size_t>(n) == bytes.size();
    if (!ok && n > 0 && locked == 0) {
        int cut;
        do {
            cut = ::ftruncate(fd.Get(), start.st_size);
        } while (cut < 0 && errno == EINTR);
    }
    return fd.Close() && ok;
}

fs::path PathFromCp1251(const std::string& cp1251Name) {
    return fs::path(Cp1251ToUtf8(cp1251Name));
}

std::string Cp1251FromPath(const fs::path& path) { return Utf8ToCp1251(path.string()); }

std::string BareFileName(const std::string& name) {
    auto slash = name.find_last_of("/\\:");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string DirectoryPart(const std::string& name) {
    auto slash = name.find_last_of("/\\:");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

fs::path ResolveCaseInsensitive(const fs::path& name) {
    return TCaseInsensitiveResolver().Resolve(name);
}

fs::path TCaseInsensitiveResolver::Resolve(const fs::path& name) {
    return Find(name).value_or(name);
}

std::optional<fs::path> TCaseInsensitiveResolver::Find(const fs::path& name) {
    if (name.empty()) return std::nullopt;
    if (Exists(name)) return name;
    // Walk the name part by part, keeping parts that exist as written and
    // replacing the others by the one entry whose name differs only in case.
    fs::path resolved = name.root_path();
    for (const fs::path& part : name.relative_path()) {
        fs::path candidate = resolved / part;
        // The whole name is known to be missing; its directories may exist.
        if (part == "." || part == ".." || (candidate != name && Exists(candidate))) {
            resolved = std::move(candidate);
            continue;
        }
        const fs::path dir = resolved.empty() ? fs::path(".") : resolved;
        auto [listing, added] = listings_.try_emplace(dir.string());
        if (added) {
            // Several entries may fold alike; the smallest name is taken, so
            // the choice does not depend on the order of the listing.
            std::error_code ec;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                std::string entry = it->path().filename().string();
                auto [slot, fresh] = listing->second.try_emplace(FoldName(entry), entry);
                if (!fresh && entry < slot->second) slot->second = std::move(entry);
            }
        }
        const auto found = listing->second.find(FoldName(part.string()));
        if (found == listing->second.end()) return std::nullopt;
        resolved /= found->second;
    }
    return resolved;
}

bool IsPictureFile(const fs::path& file) {
    TFd fd(OpenRetrying(file.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.Valid()) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxPictureBytes)
        return false;
    unsigned char h[64] = {};
    std::size_t have = 0;
    while (have < sizeof h) {
        ssize_t n = ::read(fd.Get(), h + have, sizeof h - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    auto starts = [&](std::initializer_list<unsigned char> magic) {
        if (have < magic.size()) return false;
        return std::equal(magic.begin(), magic.end(), h);
    };
    if (starts({'B', 'M'})) return true;                // BMP
    if (starts({0x00, 0x00, 0x01, 0x00})) return true;  // ICO
    if (starts({0xD7, 0xCD, 0xC6, 0x9A})) return true;  // placeable WMF
    if (starts({0x01, 0x00, 0x09, 0x00}) || starts({0x02, 0x00, 0x09, 0x00})) return true;  // WMF
    if (starts({0x01, 0x00, 0x00, 0x00}) && have >= 44 && std::memcmp(h + 40, " EMF", 4) == 0)
        return true;                                                         // EMF
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return true;  // PNG
    if (starts({0xFF, 0xD8, 0xFF})) return true;                             // JPEG
    if (starts({'G', 'I', 'F', '8'})) return true;                           // GIF
    return false;
}

}  // namespace kvelta
