#pragma once
// Pictures crossing the exchange: the export embeds only a picture the
// application can show, found where a saved package keeps it; the import
// writes only such pictures, under names that are plain file names.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_ops.h"

namespace kvelta {

// The application refuses to show larger pictures.
inline constexpr std::size_t MaxPictureBytes = 64 * 1024 * 1024;

// The usual extension ("bmp", "ico", "wmf", "emf", "png", "jpg", "gif") of
// the picture kind whose first bytes these are; "" for anything else.
std::string PictureKindExtension(std::string_view bytes);
// True when a file named with `extension` (any case) is read as `kind`.
bool ExtensionFitsKind(std::string extension, const std::string& kind);

// A picture answer of a package as the tester would show it once the
// package is saved: its bare name in `packageDir`, letter case aside; a
// regular file inside that folder (a link out of it is refused), a picture
// by its content and extension, at most MaxPictureBytes. On failure the
// reason is returned in `why` (UTF-8) and nothing is read.
std::optional<std::string> ReadPackagePicture(const std::string& cp1251Answer,
                                              const std::filesystem::path& packageDir,
                                              TCaseInsensitiveResolver& resolver, std::string& why);

// The name Moodle's file storage keeps unchanged: control characters and
// & < > " ` | ' : \ / dropped; "picture.EXT" when nothing is left.
std::string MoodleFileName(const std::string& utf8Name, const std::string& extension);

// Writes the pictures of one import into a folder. Only pictures the
// application can show are written, each under a plain name (letters,
// digits and a few safe signs; no leading "." or "-", a picture extension
// that fits the content, a bounded length); never over an existing file, a
// reserved name (the package being written) or anything that is not a
// regular file. A picture already there with the same bytes is used again.
// The cost of one picture does not grow with the number written before.
class TPictureWriter {
public:
    TPictureWriter(std::filesystem::path dir, std::vector<std::filesystem::path> reserved = {});
    // Throws ESkipQuestion when `bytes` are no picture Write would write.
    static void Check(const std::string& utf8Name, const std::string& bytes);
    // The stored name (Windows-1251). Throws ESkipQuestion with the reason;
    // adds a note to `renamed` (UTF-8) when the name had to change.
    std::string Write(const std::string& utf8Name, const std::string& bytes, std::string& renamed);
    // Removes the files this writer created (a cancelled or failed import).
    void RemoveCreated();

private:
    std::filesystem::path dir_;
    std::vector<std::string> reserved_;                  // folded names
    std::unordered_map<std::string, int> next_;          // folded base name -> next number
    std::unordered_map<std::string, std::string> seen_;  // base + '\0' + bytes -> name
    std::vector<std::filesystem::path> created_;
};

}  // namespace kvelta
