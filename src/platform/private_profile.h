#pragma once
// Our private-profile (INI) engine: a whole file held in memory as lines, with
// the classic rules the package format depends on. Section and key names
// compare without regard to case, the first match wins, writing a key that
// exists replaces its line in place, a new key goes to the end of its section,
// a new section to the end of the file, and every line the application does
// not write (foreign sections, keys, comments, stray lines) stays as it was.
// Lookups are indexed so that building a whole package costs linear time.
// Not for use from several threads at once, not even for reading.
//
// Memory follows the file's bytes, not its lines: a run of key lines is one
// record until lookups in its section grow frequent enough to pay for an
// index, and a reader that names the sections it will use keeps every other
// section as part of a run of text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvelta {

class TPrivateProfile {
public:
    TPrivateProfile();
    // A copy holds its own texts: it is parsed again from the serialized bytes.
    TPrivateProfile(const TPrivateProfile& other);
    TPrivateProfile& operator=(const TPrivateProfile& other);
    TPrivateProfile(TPrivateProfile&&) noexcept = default;
    TPrivateProfile& operator=(TPrivateProfile&&) noexcept = default;

    // The sections a reader will look up, write or erase, by name. Others
    // are kept as text and written back as they were (lines re-ended with
    // CR LF); looking one up is a fault of the caller (std::logic_error).
    using TSectionFilter = std::function<bool(std::string_view name)>;
    // A filter taking the one section of that name (compared as lookups do).
    static TSectionFilter OnlySection(std::string name);

    // Parses file bytes; CR LF, LF or CR end a line. Without a filter every
    // section may be looked up.
    static TPrivateProfile Parse(std::string_view bytes, TSectionFilter wanted = {});
    // Takes the bytes over, no copy.
    static TPrivateProfile Parse(std::string&& bytes, TSectionFilter wanted = {});
    static TPrivateProfile Parse(const char* bytes) { return Parse(std::string_view(bytes)); }
    // Reads profile bytes without keeping anything, by the rules of Parse:
    // each section header and each key line of a section (lines before the
    // first header belong to none), in file order. Returns the number of lines.
    class IScanHandler {
    public:
        virtual ~IScanHandler() = default;
        virtual void OnSection(std::string_view name) = 0;
        virtual void OnKey(std::string_view key, std::string_view rawValue) = 0;
    };
    static std::size_t Scan(std::string_view bytes, IScanHandler& handler);

    // Reads a file; a missing file gives an empty profile. Throws EDamagedFile
    // when the file exists but cannot be read.
    static TPrivateProfile Load(const std::filesystem::path& file, TSectionFilter wanted = {});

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
    // Calls `visit(key, rawValue)` for every key line of the section, in file
    // order, duplicates included.
    void ForEachKey(std::string_view section,
                    const std::function<void(std::string_view, std::string_view)>& visit) const;
    // Number of "key=value" lines of the section (0 when missing).
    std::size_t KeyCount(std::string_view section) const;
    // Number of lines held (read, or written; a value written with line
    // breaks counts as one line).
    std::size_t LineCount() const { return lineCount_; }

    // The file bytes, every line ended by CR LF.
    std::string Serialize() const;
    // The same bytes appended to `out`, and about how many there are.
    void AppendTo(std::string& out) const;
    std::size_t SerializedSizeHint() const;

    static constexpr std::size_t MaxReadLength = 2047;
    // What the classic read makes of a raw value (the rules of ReadString).
    static std::string_view ClassicValue(std::string_view raw);

private:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;

    enum class TLineKind : std::uint8_t { Key, Lines, Text, Blank, Shadowed };
    // A key line, or a run of consecutive foreign lines of one kind (blank or
    // not), kept as the bytes they were read from so that junk costs memory
    // in proportion to its size. Text runs are re-ended with CR LF on output.
    // A Shadowed run holds sections whose names came earlier in the file,
    // with all their lines: no lookup reaches them while the first section
    // of their name is there, so a file of a million "[a]" lines costs one
    // record, not a million sections. The run belongs to the section before
    // it for its place in the file only; it survives that section's erasure.
    // Sections the filter leaves out are kept the same way.
    // A Lines run holds consecutive lines of its section, key lines among
    // them, from a line that is not blank to another (blank lines between
    // are taken in); a Text run is the same without key lines. Lookups walk
    // them; a line written to is split off as a Key line of its own, and a
    // section looked up often has all its key lines split off and indexed.
    struct TLine {
        const char* Data = nullptr;
        std::uint32_t Size = 0;
        std::uint32_t KeyBegin = 0;  // key lines: the key starts here and ends,
        std::uint32_t Equals = 0;    // blanks dropped, before the first "="
        std::uint32_t Next = None;   // next line of the same section
        std::uint32_t Section = 0;
        TLineKind Kind = TLineKind::Text;

        std::string_view Text() const { return {Data, Size}; }
        std::string_view KeyName() const;
        std::string_view Value() const { return {Data + Equals + 1, Size - Equals - 1}; }
    };
    struct TSection {
        std::string_view Header;  // the whole header line; empty for the lines before any header
        std::uint32_t First = None;
        std::uint32_t LastNonBlank = None;  // new keys go behind it
        std::uint32_t Last = None;
        std::uint32_t KeyLines = 0;
        bool Erased = false;
        bool Shadows = false;              // a later section of its name lies in a Shadowed run
        bool Written = false;              // made by a write: the name is all between the brackets
        mutable bool Indexed = false;      // its keys are in keyIndex_
        mutable std::uint64_t Walked = 0;  // key lines walked by lookups so far
    };
    // A key line found: the line `Line`, or the line at [Begin, Begin + Size)
    // of the Lines run `Line`.
    struct TKeyHit {
        std::uint32_t Line = None;
        std::uint32_t Begin = 0;
        std::uint32_t Size = 0;
    };
    // Open addressing over ids; entries compare through the lines and sections.
    struct TSlot {
        std::uint32_t Id = None;
        std::uint32_t Hash = 0;
    };

    std::size_t SectionSlot(std::string_view section) const;
    std::uint32_t FindSectionId(std::string_view section) const;
    // Sections are walked until the lines walked in one come to many times
    // its size; then it is indexed. Reading a few keys of a big section costs
    // no index, and looking up many still costs linear time.
    TKeyHit FindKey(std::uint32_t section, std::string_view key) const;
    static std::string_view HitValue(const TLine& line, const TKeyHit& hit);
    // Makes the line of `hit` a Key line of its own; returns its id.
    std::uint32_t SplitOff(const TKeyHit& hit) const;
    void IndexSection(std::uint32_t section) const;
    void CheckWanted(std::string_view section) const;
    void IndexKey(std::uint32_t lineId) const;
    std::uint32_t AddSection(std::string_view header);
    // The name between the brackets of its header, trimmed.
    static std::string_view NameOf(const TSection& section);
    void AppendLine(const TLine& line);
    // The section's own lines, its header included (not its Shadowed runs).
    std::size_t LinesOf(const TSection& section) const;
    char* Store(std::size_t size);
    template <typename Match>
    std::size_t Probe(const std::vector<TSlot>& table, std::uint32_t hash, Match match) const;
    static void Reserve(std::vector<TSlot>& table, std::size_t entries);

    std::unique_ptr<std::string> bytes_;            // the parsed file; lines point into it
    std::vector<std::unique_ptr<char[]>> storage_;  // texts written since
    std::size_t storageLeft_ = 0;
    char* storageNext_ = nullptr;
    // Lookups may split runs into lines (the text stays the same).
    mutable std::vector<TLine> lines_;
    mutable std::vector<TSection> sections_;  // sections_[0] holds the lines before any header
    TSectionFilter wanted_;                   // empty: every section
    std::vector<TSlot> sectionIndex_;         // the first section of each name (possibly erased)
    std::size_t sectionSlotsUsed_ = 0;
    mutable std::vector<TSlot> keyIndex_;  // the first line of each key of the indexed sections
    mutable std::size_t keySlotsUsed_ = 0;
    std::size_t lineCount_ = 0;
};

}  // namespace kvelta
