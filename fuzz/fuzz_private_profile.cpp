// The private-profile engine against a plain reference: arbitrary file bytes,
// then a run of reads, writes and erasures drawn from the input. The engine
// indexes sections and keys for speed; the reference walks its lines, so any
// difference in what a lookup finds, where a line goes or what the file
// becomes is a finding.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/cp1251.h"
#include "platform/private_profile.h"

using namespace kvelta;

namespace {

// Line breaks are not in the set: the constructor cuts lines at them, so inside a line they come
// only from a value given to WriteString.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text, so that text must outlive it. An all-blank input
// gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folding maps one byte to one byte, so different lengths can never match and the loop may index
// both views with the same i.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Cp1251ToLower(a[i]) != Cp1251ToLower(b[i])) return false;
    return true;
}

// The format's rules, one line at a time, with no index at all.
class TReferenceProfile {
public:
    explicit TReferenceProfile(std::string_view bytes) {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t end = bytes.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view text = bytes.substr(pos, end - pos);
            pos = end;
            // "\r\n" is one break, and a lone '\r' or '\n' is one too: "a\r\n\nb" gives the lines
            // "a", "" and "b". A break at the very end starts no further line, so "a\r\n" is just
            // "a".
            if (pos < bytes.size())
                pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2
                                                                                                : 1;
            std::string_view trimmed = Trim(text);
            // A ']' anywhere behind the leading '[' makes a header, whatever follows it. "[a"
            // without one stays an ordinary line, in which KeyOf finds no key.
            if (!trimmed.empty() && trimmed.front() == '[' &&
                trimmed.find(']', 1) != std::string_view::npos) {
                // Positions are taken in the untrimmed text, because the header is kept whole for
                // Serialize. The first ']' ends the name: "[a[b]c]" is named "a[b".
                const std::size_t close = text.find(']', text.find('['));
                const std::size_t open = text.find('[');
                sections_.push_back({std::string(text),
                                     std::string(Trim(text.substr(open + 1, close - open - 1))),
                                     {},
                                     true});
                continue;
            }
            // Before the first header this is the nameless section 0, which is there from the
            // start, so back() is valid.
            sections_.back().Lines.push_back(std::string(text));
        }
    }

    // With duplicates the first section and the first key in it win. Everything behind the first
    // '=' is returned untrimmed.
    std::optional<std::string> RawValue(std::string_view section, std::string_view key) const {
        const TSection* s = Find(section);
        if (!s) return std::nullopt;
        for (const std::string& line : s->Lines)
            if (auto k = KeyOf(line); k && SameName(*k, key))
                return line.substr(line.find('=') + 1);
        return std::nullopt;
    }

    bool HasSection(std::string_view section) const { return Find(section) != nullptr; }

    // Duplicate keys count each time; a missing section gives 0.
    std::size_t KeyCount(std::string_view section) const {
        const TSection* s = Find(section);
        std::size_t n = 0;
        if (s)
            for (const std::string& line : s->Lines) n += KeyOf(line).has_value();
        return n;
    }

    void WriteString(std::string_view section, std::string_view key, std::string_view value) {
        TSection* s = Find(section);
        if (!s) {
            sections_.push_back({"[" + std::string(section) + "]", std::string(section), {}, true});
            // Taken after the push_back, which may move the sections and would leave an earlier
            // pointer dangling.
            s = &sections_.back();
        }
        for (std::string& line : s->Lines) {
            if (auto k = KeyOf(line); k && SameName(*k, key)) {
                // The old spelling and blanks before '=' stay, those behind it go: "Key = 1" set
                // to "2" becomes "Key =2". Line breaks in the value stay inside this one entry
                // until the text is parsed again.
                line = line.substr(0, line.find('=') + 1) + std::string(value);
                return;
            }
        }
        // Behind the last line that is not blank.
        std::size_t at = 0;
        // For the lines "a=1", "", "" the result is 1, so the new key goes before the trailing
        // blank lines. With no lines, or only blank ones, it stays 0. Comments count as not blank.
        for (std::size_t i = 0; i < s->Lines.size(); ++i)
            if (!Trim(s->Lines[i]).empty()) at = i + 1;
        s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at),
                        std::string(key) + "=" + std::string(value));
    }

    // Removes the first match only, so a later section of the same name becomes the one that
    // lookups find.
    void EraseSection(std::string_view section) {
        for (std::size_t i = 1; i < sections_.size(); ++i) {
            if (SameName(sections_[i].Name, section)) {
                sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }

    std::size_t LineCount() const {
        std::size_t n = 0;
        // A header counts as a line, except for section 0, which has none.
        for (std::size_t i = 0; i < sections_.size(); ++i) n += (i > 0) + sections_[i].Lines.size();
        return n;
    }

    // Every line ends in "\r\n" whatever its break was, even a last line without one: "a\nb"
    // becomes "a\r\nb\r\n".
    std::string Serialize() const {
        std::string out;
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (i > 0) out += sections_[i].Header + "\r\n";
            for (const std::string& line : sections_[i].Lines) out += line + "\r\n";
        }
        return out;
    }

private:
    struct TSection {
        std::string Header;
        std::string Name;
        std::vector<std::string> Lines;
        bool Named;
    };

    // The key of a "key=value" line: not a comment, not blank before "=".
    static std::optional<std::string_view> KeyOf(std::string_view line) {
        std::string_view rest = line;
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
        if (rest.empty() || rest.front() == ';' || rest.front() == '[') return std::nullopt;
        // The first '=' splits the line, so a value may contain more of them. RawValue and
        // WriteString search for the same one.
        const std::size_t eq = rest.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = Trim(rest.substr(0, eq));
        if (key.empty()) return std::nullopt;
        return key;
    }

    // Starts at 1, so even an empty name cannot reach the lines before the first header; it can
    // only match a header such as "[]". The pointer holds until sections_ is changed.
    TSection* Find(std::string_view section) {
        for (std::size_t i = 1; i < sections_.size(); ++i)
            if (SameName(sections_[i].Name, section)) return &sections_[i];
        return nullptr;
    }
    const TSection* Find(std::string_view section) const {
        return const_cast<TReferenceProfile*>(this)->Find(section);
    }

    std::vector<TSection> sections_{{"", "", {}, false}};
};

// Names from a small alphabet, so that lookups hit and case folding matters
// (Cyrillic "А"/"а" included).
std::string Name(FuzzedDataProvider& in) {
    // No blanks, brackets, '=' or ';' here: a written name must read back as the same name once
    // the text is parsed again.
    static const char kAlphabet[] = {'A', 'a', 'B', 'b', '1', '\xC0', '\xE0', '_'};
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(1, 3);
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        name += kAlphabet[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kAlphabet - 1)];
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string bytes = in.ConsumeRandomLengthString(size);
    TPrivateProfile profile = TPrivateProfile::Parse(bytes);
    TReferenceProfile reference(bytes);
    FUZZ_EXPECT(profile.Serialize() == reference.Serialize());

    // Each round takes at least one byte for the names, so the loop ends. If the input runs out
    // within a round, the provider supplies the lowest values and empty strings.
    while (in.remaining_bytes() > 0) {
        const std::string section = Name(in);
        const std::string key = Name(in);
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: {
                const std::string value = in.ConsumeRandomLengthString(64);
                profile.WriteString(section, key, value);
                reference.WriteString(section, key, value);
                break;
            }
            case 1:
                profile.EraseSection(section);
                reference.EraseSection(section);
                break;
            case 2: {
                const auto raw = profile.RawValue(section, key);
                const auto expected = reference.RawValue(section, key);
                // Must come before the dereference below: it aborts on a mismatch, so *expected
                // exists whenever raw does.
                FUZZ_EXPECT(raw.has_value() == expected.has_value());
                if (raw) {
                    FUZZ_EXPECT(std::string(*raw) == *expected);
                    FUZZ_EXPECT(profile.ReadString(section, key, "?") ==
                                std::string(TPrivateProfile::ClassicValue(*expected)));
                }
                FUZZ_EXPECT(profile.HasSection(section) == reference.HasSection(section));
                FUZZ_EXPECT(profile.KeyCount(section) == reference.KeyCount(section));
                break;
            }
            case 3:
                // A copy is the serialized bytes parsed again (a value written
                // with line breaks becomes several lines there).
                profile = TPrivateProfile(profile);
                // The reference has to be parsed again as well. After "1\nb=2" is written to key
                // a, it holds one entry with one key; parsed again, it holds two lines and two
                // keys.
                reference = TReferenceProfile(reference.Serialize());
                break;
            default:
                // Compared between operations too, since a later erasure could remove the section
                // that differs.
                FUZZ_EXPECT(profile.LineCount() == reference.LineCount());
                FUZZ_EXPECT(profile.Serialize() == reference.Serialize());
                break;
        }
    }
    FUZZ_EXPECT(profile.Serialize() == reference.Serialize());
    return 0;
}
