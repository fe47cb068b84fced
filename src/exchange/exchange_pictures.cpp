/*
 * Reads pictures out of a package folder for export and writes imported ones into a folder. Both
 * directions judge a picture by its first bytes and require an extension that agrees with them.
 * ReadPackagePicture finds the file, checks that it really lies in the folder and only then loads
 * it, returning a reason on failure. TPictureWriter cleans the name, looks for a free or identical
 * file under it, and remembers across calls what it stored, which numbers are taken and which
 * files it made. That last list lets RemoveCreated undo an import without touching files that were
 * there before.
 */
#include "exchange/exchange_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exchange/exchange_text.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {

namespace fs = std::filesystem;

namespace {

// Changes only A to Z, so the bytes of multi-byte UTF-8 letters pass through intact. Names that
// differ in the case of Cyrillic letters stay different.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Owns one descriptor and closes it on every way out, exceptions included. Copying is forbidden
// because two owners would close the same number twice.
class TFile {
public:
    explicit TFile(int fd) : fd_(fd) {}
    ~TFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int Get() const { return fd_; }
    // Gives up the descriptor before closing, so the destructor does not close it again. The
    // result matters after writing, since some file systems report a failed write only at close.
    // With nothing open it returns true.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Repeats the call when a signal interrupts it. On failure errno is left as open set it, and Write
// relies on that to recognise EEXIST.
int Open(const fs::path& file, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A regular file of at most `limit` bytes, read without ever blocking on a
// FIFO or a device; std::nullopt otherwise.
std::optional<std::string> ReadRegular(const fs::path& file, std::size_t limit, int extraFlags) {
    TFile fd(Open(file, O_RDONLY | O_NONBLOCK | extraFlags));
    if (fd.Get() < 0) return std::nullopt;
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read, even if the name is pointed elsewhere meanwhile. The size is tested before the buffer
    // is allocated.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    // One read may return less than asked, so it is repeated until the size seen by fstat is
    // reached. If the file has become shorter, the buffer is cut to what arrived; bytes added
    // after fstat are not read.
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

// Splits at the last dot, as Stem does: "a.b.png" gives "png" here and "a.b" there. A name whose
// only dot comes first, such as ".bmp", has no extension and is all stem.
std::string Extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string Stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Length in bytes of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Counted in characters, not bytes. The non-ASCII letters that PlainStem keeps take two bytes each
// in UTF-8, so a stem is at most 128 bytes long.
constexpr std::size_t MaxStemCharacters = 64;

// Letters and digits (any the package can hold), "_", "-", "+", ",", "(",
// ")" and inner blanks and dots stay; everything else becomes "_". No
// leading dot, dash, tilde or blank and no trailing dot or blank, which
// desktops and shells read as hidden files, options or home folders.
std::string PlainStem(const std::string& stem) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < stem.size() && characters < MaxStemCharacters;) {
        const auto lead = static_cast<unsigned char>(stem[i]);
        // A sequence cut off at the end of the name is shortened to the bytes that are left, which
        // keeps i within the string.
        const std::size_t len = std::min(SequenceLength(lead), stem.size() - i);
        const std::string piece = stem.substr(i, len);
        i += len;
        ++characters;
        if (lead < 0x80) {
            const char c = piece[0];
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') ||
                              std::string_view("_-+,(). ").find(c) != std::string_view::npos;
            out += keep ? c : '_';
            continue;
        }
        bool fits = false;
        // A character that Windows-1251 cannot hold may end in an exception; it is swallowed here
        // because the only result needed is that the character becomes "_".
        try {
            const std::string cp = Utf8ToCp1251(piece);
            const auto b = static_cast<unsigned char>(cp.empty() ? 0 : cp[0]);
            // Cyrillic letters and Ё/ё; not the typographic signs of the page.
            fits = cp.size() == 1 && (b >= 0xC0 || b == 0xA8 || b == 0xB8);
        } catch (const EKveltaError&) {
        }
        out += fits ? piece : std::string("_");
    }
    // Done after the replacements and the length limit, since either may leave a dot or blank at
    // an end. A stem of nothing but such signs, like "-.-", ends up empty and becomes "picture".
    while (!out.empty() && std::string_view(".- ~").find(out.front()) != std::string_view::npos)
        out.erase(out.begin());
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    return out.empty() ? std::string("picture") : out;
}

}  // namespace

std::string PictureKindExtension(std::string_view b) {
    // The sv literals used with this carry their length, so signatures containing zero bytes are
    // compared in full; a plain C string would stop at the first zero. Content shorter than a
    // signature simply does not match.
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    using namespace std::string_view_literals;
    if (starts("BM"sv)) return "bmp";
    if (starts("\x00\x00\x01\x00"sv)) return "ico";
    if (starts("\xD7\xCD\xC6\x9A"sv) || starts("\x01\x00\x09\x00"sv) ||
        starts("\x02\x00\x09\x00"sv))
        return "wmf";
    // The first four bytes alone are a weak sign, so the mark at offset 40 is required too. The
    // size test must come before substr, which throws when the offset is past the end.
    if (starts("\x01\x00\x00\x00"sv) && b.size() >= 44 && b.substr(40, 4) == " EMF") return "emf";
    if (starts("\x89PNG\r\n\x1A\n"sv)) return "png";
    if (starts("\xFF\xD8\xFF"sv)) return "jpg";
    if (starts("GIF8"sv)) return "gif";
    return {};
}

bool ExtensionFitsKind(std::string extension, const std::string& kind) {
    extension = LowerAscii(std::move(extension));
    // Without this, a file with no extension and unknown content would pass, both strings being
    // empty.
    if (kind.empty()) return false;
    if (kind == "jpg") return extension == "jpg" || extension == "jpeg";
    return extension == kind;
}

std::optional<std::string> ReadPackagePicture(const std::string& cp1251Answer,
                                              const fs::path& packageDir,
                                              TCaseInsensitiveResolver& resolver,
                                              std::string& why) {
    const std::string bare = BareFileName(cp1251Answer);
    const std::string shown = Cp1251ToUtf8(cp1251Answer);
    if (bare.empty() || bare == "." || bare == "..") {
        why = "рисунок «" + shown + "» не назван";
        return std::nullopt;
    }
    const auto found = resolver.Find(packageDir / PathFromCp1251(bare));
    if (!found) {
        // When the answer carried a folder, the picture may exist elsewhere and not yet have been
        // copied, so the message advises saving the package. A bare name gets the short message.
        why = bare == cp1251Answer
                  ? "рисунка «" + shown + "» нет в папке пакета"
                  : "рисунка «" + Cp1251ToUtf8(bare) +
                        "» нет в папке пакета (сохраните пакет: сохранение копирует рисунки "
                        "в его папку)";
        return std::nullopt;
    }
    // A link may lead anywhere on the disk; only what lies in the package's
    // own folder is the package's.
    std::error_code realError, homeError;
    // Both paths are resolved, so a package folder that is itself reached through a link still
    // compares equal. A link to another file in the same folder passes.
    const fs::path real = fs::canonical(*found, realError);
    const fs::path home = fs::canonical(packageDir, homeError);
    if (realError || homeError || real.parent_path() != home) {
        why = "рисунок «" + shown + "» — ссылка на файл вне папки пакета";
        return std::nullopt;
    }
    // The extension comes from the name found on disk, not from the answer or from the target of a
    // link.
    const std::string name = found->filename().string();
    auto bytes = ReadRegular(*found, MaxPictureBytes, 0);
    if (!bytes) {
        why = "рисунок «" + shown + "» не прочитан: это не обычный файл или он больше 64 МБ";
        return std::nullopt;
    }
    if (!ExtensionFitsKind(Extension(name), PictureKindExtension(*bytes))) {
        why = "файл «" + shown + "» не рисунок, который программа может показать";
        return std::nullopt;
    }
    return bytes;
}

std::string MoodleFileName(const std::string& utf8Name, const std::string& extension) {
    std::string out;
    // Going byte by byte does not break UTF-8, because the bytes of multi-byte characters are all
    // 0x80 or above and the dropped ones are all below. "a:b.png" becomes "ab.png".
    for (char c : utf8Name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F ||
            std::string_view("&<>\"`|':\\/").find(c) != std::string_view::npos)
            continue;
        out += c;
    }
    if (out.empty() || out == "." || out == "..") out = "picture." + extension;
    return out;
}

TPictureWriter::TPictureWriter(fs::path dir, std::vector<fs::path> reserved)
    : dir_(std::move(dir)) {
    // Only the file name is kept, in lower case, to match the folded candidates in Write. A folder
    // given with a reserved path plays no part.
    for (const fs::path& r : reserved) reserved_.push_back(LowerAscii(r.filename().string()));
}

// Needs no writer and touches no disk, so a picture can be tested before anything is written.
// Write runs the same check first.
void TPictureWriter::Check(const std::string& utf8Name, const std::string& bytes) {
    const std::string name = BareFileName(utf8Name);
    const std::string shown = name.empty() ? utf8Name : name;
    if (PictureKindExtension(bytes).empty())
        throw ESkipQuestion("«" + shown +
                            "» — не рисунок BMP, ICO, WMF, EMF, PNG, JPEG или GIF; программа его "
                            "не покажет");
    if (bytes.size() > MaxPictureBytes)
        throw ESkipQuestion("рисунок «" + shown + "» больше 64 МБ; программа его не покажет");
}

std::string TPictureWriter::Write(const std::string& utf8Name, const std::string& bytes,
                                  std::string& renamed) {
    Check(utf8Name, bytes);
    const std::string name = BareFileName(utf8Name);
    const std::string shown = name.empty() ? utf8Name : name;
    const std::string kind = PictureKindExtension(bytes);
    std::string extension = Extension(name);
    // An extension that fits keeps its spelling, so "photo.JPG" with JPEG content stays as it is;
    // "photo.png" with the same content becomes "photo.jpg".
    if (!ExtensionFitsKind(extension, kind)) extension = kind;
    // Only letters and digits of ASCII stay in the extension: it fits the kind.
    const std::string stem = PlainStem(Stem(name));
    const std::string base = stem + "." + extension;
    const std::string folded = LowerAscii(base);

    // The cleaned name holds no zero byte, so the separator keeps name and content apart. A
    // picture met again under the same name returns the stored name without going to the disk.
    const std::string key = folded + '\0' + bytes;
    if (const auto seen = seen_.find(key); seen != seen_.end()) return seen->second;

    // The reference points into next_, so the number reached outlives the call: after "a.png" and
    // "a-2.png" the next different "a.png" starts at 3 instead of trying the taken names again.
    // Each `continue` below moves on to the next number.
    int& next = next_.try_emplace(folded, 1).first->second;
    for (;; ++next) {
        const std::string candidate =
            next == 1 ? base : stem + "-" + std::to_string(next) + "." + extension;
        const std::string foldedCandidate = LowerAscii(candidate);
        if (std::find(reserved_.begin(), reserved_.end(), foldedCandidate) != reserved_.end())
            continue;
        const fs::path target = dir_ / candidate;
        struct stat st {};
        // lstat does not follow links, so even a link that leads nowhere counts as a taken name.
        // Comparing sizes first avoids reading files that cannot be equal.
        if (::lstat(target.c_str(), &st) == 0) {
            // Used again only when it is a regular file with the same bytes.
            if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != bytes.size())
                continue;
            const auto existing = ReadRegular(target, MaxPictureBytes, O_NOFOLLOW);
            if (!existing || *existing != bytes) continue;
        } else {
            // O_EXCL makes the test for a free name and the creation one step. If another program
            // took the name after lstat, EEXIST leads to the next number and its file is not
            // overwritten.
            TFile fd(Open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
            if (fd.Get() < 0 && errno == EEXIST) continue;
            if (fd.Get() < 0)
                throw ESkipQuestion("рисунок «" + candidate +
                                    "» не записан в папку пакета: нет доступа к папке или "
                                    "места на диске");
            std::size_t done = 0;
            bool ok = true;
            while (ok && done < bytes.size()) {
                const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) continue;
                ok = n > 0;
                if (ok) done += static_cast<std::size_t>(n);
            }
            // Close stands first so that it runs even after a failed write; with the operands
            // swapped, && would skip it.
            ok = fd.Close() && ok;
            if (!ok) {
                ::unlink(target.c_str());
                // The partial file has just been removed by hand because it is not in created_
                // yet, so RemoveCreated would not find it.
                throw ESkipQuestion("рисунок «" + candidate +
                                    "» не записан в папку пакета: нет места на диске");
            }
            // Only files made here are listed; an identical file that was found and reused is not,
            // so undoing the import leaves it in place.
            created_.push_back(target);
        }
        ++next;
        if (base != name)
            renamed = "рисунок «" + shown + "» записан под именем «" + candidate + "»";
        // The conversion can hold the whole name, because PlainStem kept only characters that
        // Windows-1251 has.
        std::string stored = Utf8ToCp1251(candidate);
        seen_.emplace(key, stored);
        return stored;
    }
}

// Belongs after the last Write, since seen_ still holds the names of the removed files. Errors
// from unlink are ignored, and a second call finds an empty list and does nothing.
void TPictureWriter::RemoveCreated() {
    for (const fs::path& file : created_) ::unlink(file.c_str());
    created_.clear();
}

}  // namespace kvelta
