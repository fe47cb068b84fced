#pragma once
// Our private-profile (INI) engine: a whole file held in memory as lines, with
// the classic rules the package format depends on. Section and key names
// compare without regard to case, the first match wins, writing a key that
// exists replaces its line in place, a new key goes to the end of its section,
// a new section to the end of the file, and every line the application does
// not write (foreign sections, keys, comments, stray lines) stays as it was.
// Lookups are indexed so that building a whole package costs linear time.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvelta {

class TPrivateProfile {
public:
    TPrivateProfile() = default;

    // Parses file bytes; CR LF, LF or CR end a line.
    static TPrivateProfile Parse(std::string_view bytes);
    // Reads a file; a missing file gives an empty profile. Throws EDamagedFile
    // when the file exists but cannot be read.
    static TPrivateProfile Load(const std::filesystem::path& file);

    // The raw value (text behind the first "=" of the key's line), untrimmed.
    std::optional<std::string_view> RawValue(std::string_view section, std::string_view key) const;

    // Classic private-profile read: blanks around the value dropped, a value
    // enclosed in a matching pair of quotes loses them, at most 2047 bytes.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Replace the key's line in place or add "key=value" at the end of the section.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first section of that name with all its lines; no-op if missing.
    void EraseSection(std::string_view section);

    bool HasSection(std::string_view section) const;
    // Number of "key=value" lines of the section (0 when missing).
    std::size_t KeyCount(std::string_view section) const;
    std::size_t LineCount() const;

    // The file bytes, every line ended by CR LF.
    std::string Serialize() const;

    static constexpr std::size_t MaxReadLength = 2047;

private:
    struct TLine {
        std::string Text;
        std::string Key;  // lower-cased key for key lines, empty otherwise
        bool IsKey = false;
    };
    struct TSection {
        std::string Header;  // the raw header line; empty for the lines before any header
        std::string Name;    // lower-cased
        std::vector<TLine> Lines;
        std::unordered_map<std::string, std::size_t> FirstKey;
        bool Erased = false;
    };

    TSection* FindSection(std::string_view section);
    const TSection* FindSection(std::string_view section) const;
    void Reindex();

    std::vector<TSection> sections_;  // sections_[0] holds lines before any header
    std::unordered_map<std::string, std::size_t> firstSection_;
};

}  // namespace kvelta
