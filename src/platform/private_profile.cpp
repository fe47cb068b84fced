#include "platform/private_profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsValueBlank(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The tables take the low bits of a hash, which FNV alone spreads badly over
// names that differ only in their digits; the final mix fixes that.
std::uint32_t Mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

std::uint32_t Fnv(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(Cp1251ToLower(c));
        h *= 16777619u;
    }
    return h;
}

std::uint32_t HashName(std::string_view name) { return Mix(Fnv(name)); }

std::uint32_t HashKey(std::uint32_t section, std::string_view key) {
    return Mix(Fnv(key) ^ (section * 0x9E3779B1u));
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Cp1251ToLower(a[i]) != Cp1251ToLower(b[i])) return false;
    return true;
}

// Lines of a run: one more than its inner line ends (CR LF counts once).
std::size_t RunLines(std::string_view run) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (run[i] == '\n' || run[i] == '\r') {
            ++lines;
            if (run[i] == '\r' && i + 1 < run.size() && run[i + 1] == '\n') ++i;
        }
    }
    return lines;
}

constexpr std::size_t kInitialSlots = 16;
constexpr std::size_t kStorageChunk = 256 * 1024;
constexpr std::size_t kMaxLine = 0xFFFFFFF0u;
constexpr std::uint32_t kWalkedKeys = 16;
// A section is indexed once lookups have walked this many times its lines.
constexpr std::uint64_t kWalksBeforeIndex = 64;

}  // namespace

std::string_view TPrivateProfile::TLine::KeyName() const {
    std::uint32_t end = Equals;
    while (end > KeyBegin && IsBlank(Data[end - 1])) --end;
    return {Data + KeyBegin, end - KeyBegin};
}

TPrivateProfile::TPrivateProfile() : sections_(1), sectionIndex_(kInitialSlots) {}

TPrivateProfile::TPrivateProfile(const TPrivateProfile& other) : TPrivateProfile() {
    *this = Parse(other.Serialize(), other.wanted_);
}

TPrivateProfile& TPrivateProfile::operator=(const TPrivateProfile& other) {
    if (this != &other) *this = Parse(other.Serialize(), other.wanted_);
    return *this;
}

TPrivateProfile TPrivateProfile::Parse(std::string_view bytes, TSectionFilter wanted) {
    return Parse(std::string(bytes), std::move(wanted));
}

TPrivateProfile::TSectionFilter TPrivateProfile::OnlySection(std::string name) {
    return [name = std::move(name)](std::string_view section) { return SameName(section, name); };
}

namespace {

enum class TLineClass { Blank, Text, Key, Header };

// What one line is, by the rules every reader here shares: a header is "["
// after blanks with a "]" later (the name between them, trimmed); a key line
// has an "=" and a non-empty key before it and does not start with ";";
// anything else is foreign text or blank.
struct TClassified {
    TLineClass Class = TLineClass::Text;
    std::string_view Name;                             // headers
    std::size_t KeyBegin = 0, KeyEnd = 0, Equals = 0;  // key lines
};

TClassified Classify(const char* text, std::size_t size) {
    TClassified c;
    std::size_t b = 0;
    while (b < size && IsBlank(text[b])) ++b;
    if (b == size) {
        c.Class = TLineClass::Blank;
    } else if (text[b] == '[') {
        const void* close = std::memchr(text + b + 1, ']', size - b - 1);
        if (close != nullptr) {
            c.Class = TLineClass::Header;
            c.Name = Trim(
                std::string_view(text + b + 1, static_cast<const char*>(close) - (text + b + 1)));
        }
    } else if (text[b] != ';') {
        if (const void* equals = std::memchr(text + b, '=', size - b)) {
            c.Equals = static_cast<std::size_t>(static_cast<const char*>(equals) - text);
            std::size_t keyEnd = c.Equals;
            while (keyEnd > b && IsBlank(text[keyEnd - 1])) --keyEnd;
            if (keyEnd > b) {
                c.Class = TLineClass::Key;
                c.KeyBegin = b;
                c.KeyEnd = keyEnd;
            }
        }
    }
    return c;
}

// Calls fn(text, size) for each line; CR LF, LF or CR end a line. The next CR
// and the next LF are looked up once each and reused until passed, so files
// ended by only one of them still go in linear time.
template <typename Fn>
void ForEachLine(const char* d, std::size_t n, Fn&& fn) {
    auto find = [&](char c, std::size_t from) {
        const void* hit = std::memchr(d + from, c, n - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : n;
    };
    std::size_t nextCr = find('\r', 0);
    std::size_t nextLf = find('\n', 0);
    std::size_t pos = 0;
    while (pos < n) {
        if (nextCr < pos) nextCr = find('\r', pos);
        if (nextLf < pos) nextLf = find('\n', pos);
        const std::size_t end = nextCr < nextLf ? nextCr : nextLf;
        std::size_t next = end;
        if (end < n)
            next = (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') ? end + 2 : end + 1;
        fn(d + pos, end - pos);
        pos = next;
    }
}

}  // namespace

std::size_t TPrivateProfile::Scan(std::string_view bytes, IScanHandler& handler) {
    std::size_t lines = 0;
    bool inSection = false;
    ForEachLine(bytes.data(), bytes.size(), [&](const char* text, std::size_t size) {
        ++lines;
        const TClassified c = Classify(text, size);
        if (c.Class == TLineClass::Header) {
            inSection = true;
            handler.OnSection(c.Name);
        } else if (c.Class == TLineClass::Key && inSection) {
            handler.OnKey(std::string_view(text + c.KeyBegin, c.KeyEnd - c.KeyBegin),
                          std::string_view(text + c.Equals + 1, size - c.Equals - 1));
        }
    });
    return lines;
}

TPrivateProfile TPrivateProfile::Parse(std::string&& bytes, TSectionFilter wanted) {
    TPrivateProfile p;
    p.wanted_ = std::move(wanted);
    p.bytes_ = std::make_unique<std::string>(std::move(bytes));
    const char* d = p.bytes_->data();
    const std::size_t n = p.bytes_->size();

    std::uint32_t current = 0;
    bool shadowed = false;  // inside sections no lookup reaches
    ForEachLine(d, n, [&](const char* text, std::size_t size) {
        if (size > kMaxLine) throw EDamagedFile("Строка файла длиннее 4 ГБ");
        const TClassified c = Classify(text, size);
        if (c.Class == TLineClass::Header && p.wanted_ && !p.wanted_(c.Name)) {
            shadowed = true;
        } else if (c.Class == TLineClass::Header) {
            const std::size_t slot = p.SectionSlot(c.Name);
            if (p.sectionIndex_[slot].Id == None) {
                const std::uint32_t id = p.AddSection(std::string_view(text, size));
                p.sectionIndex_[slot] = {id, HashName(c.Name)};
                ++p.sectionSlotsUsed_;
                Reserve(p.sectionIndex_, p.sectionSlotsUsed_ + 1);
                current = id;
                shadowed = false;
                return;
            }
            p.sections_[p.sectionIndex_[slot].Id].Shadows = true;
            shadowed = true;
        }

        TLine line;
        line.Data = text;
        line.Size = static_cast<std::uint32_t>(size);
        line.Section = current;
        line.Kind = shadowed                       ? TLineKind::Shadowed
                    : c.Class == TLineClass::Key   ? TLineKind::Key
                    : c.Class == TLineClass::Blank ? TLineKind::Blank
                                                   : TLineKind::Text;
        line.KeyBegin = static_cast<std::uint32_t>(c.KeyBegin);
        line.Equals = static_cast<std::uint32_t>(c.Equals);

        // Lines in a row share one record: blank ones a Blank run, shadowed
        // ones a Shadowed run, and the others a Lines run (Text while it holds
        // no key), which takes in blank lines between them too.
        TSection& section = p.sections_[current];
        const auto extend = [&](std::uint32_t id) {
            TLine& run = p.lines_[id];
            if (static_cast<std::size_t>(text + size - run.Data) > kMaxLine) return false;
            run.Size = static_cast<std::uint32_t>(text + size - run.Data);
            if (line.Kind == TLineKind::Key || run.Kind != line.Kind) run.Kind = TLineKind::Lines;
            if (line.Kind == TLineKind::Key) ++section.KeyLines;
            ++p.lineCount_;
            return true;
        };
        const auto nonBlank = [](TLineKind kind) {
            return kind == TLineKind::Key || kind == TLineKind::Text || kind == TLineKind::Lines;
        };
        if (section.Last != None) {
            const std::uint32_t last = section.Last;
            if (line.Kind == TLineKind::Blank || line.Kind == TLineKind::Shadowed) {
                if (p.lines_[last].Kind == line.Kind && extend(last)) {
                    p.lines_[last].Kind = line.Kind;
                    return;
                }
            } else if (nonBlank(p.lines_[last].Kind)) {
                if (extend(last)) return;
            } else if (p.lines_[last].Kind == TLineKind::Blank && last + 1 == p.lines_.size() &&
                       last > 0 && p.lines_[last - 1].Next == last &&
                       nonBlank(p.lines_[last - 1].Kind) && extend(last - 1)) {
                // The blank lines between become part of the run before them.
                p.lines_.pop_back();
                p.lines_[last - 1].Next = None;
                section.Last = last - 1;
                section.LastNonBlank = last - 1;
                return;
            }
        }
        p.AppendLine(line);
    });
    return p;
}

TPrivateProfile TPrivateProfile::Load(const std::filesystem::path& file, TSectionFilter wanted) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        TPrivateProfile empty;
        empty.wanted_ = std::move(wanted);
        return empty;
    }
    return Parse(ReadWholeFile(file), std::move(wanted));
}

std::string_view TPrivateProfile::NameOf(const TSection& section) {
    if (section.Written) return section.Header.substr(1, section.Header.size() - 2);
    return Classify(section.Header.data(), section.Header.size()).Name;
}

std::uint32_t TPrivateProfile::AddSection(std::string_view header) {
    if (sections_.size() >= None - 1) throw EDamagedFile("Файл слишком велик");
    TSection section;
    section.Header = header;
    sections_.push_back(section);
    ++lineCount_;
    return static_cast<std::uint32_t>(sections_.size() - 1);
}

void TPrivateProfile::AppendLine(const TLine& line) {
    if (lines_.size() >= None - 1) throw EDamagedFile("Файл слишком велик");
    const auto id = static_cast<std::uint32_t>(lines_.size());
    TSection& section = sections_[line.Section];
    lines_.push_back(line);
    lines_.back().Next = None;
    if (section.Last == None)
        section.First = id;
    else
        lines_[section.Last].Next = id;
    section.Last = id;
    if (line.Kind != TLineKind::Blank && line.Kind != TLineKind::Shadowed)
        section.LastNonBlank = id;
    ++lineCount_;
    if (line.Kind == TLineKind::Key) ++section.KeyLines;
}

std::size_t TPrivateProfile::LinesOf(const TSection& section) const {
    std::size_t count = 1;  // the header
    for (std::uint32_t l = section.First; l != None; l = lines_[l].Next) {
        if (lines_[l].Kind == TLineKind::Shadowed) continue;
        count += lines_[l].Kind == TLineKind::Key ? 1 : RunLines(lines_[l].Text());
    }
    return count;
}

void TPrivateProfile::IndexKey(std::uint32_t lineId) const {
    Reserve(keyIndex_, keySlotsUsed_ + 1);
    const TLine& line = lines_[lineId];
    const std::string_view key = line.KeyName();
    const std::uint32_t hash = HashKey(line.Section, key);
    const std::size_t slot = Probe(keyIndex_, hash, [&](std::uint32_t id) {
        return lines_[id].Section == line.Section && SameName(lines_[id].KeyName(), key);
    });
    if (keyIndex_[slot].Id != None) return;  // the first line of a key wins
    keyIndex_[slot] = {lineId, hash};
    ++keySlotsUsed_;
}

namespace {

// Calls fn(begin, size) for each line of a run's text, where `begin`
// is the line's offset in the run; stops when fn returns true.
template <typename Fn>
bool ForEachRunLine(std::string_view run, Fn&& fn) {
    const char* d = run.data();
    const std::size_t n = run.size();
    std::size_t pos = 0;
    for (;;) {
        // Lines here are short: a plain loop beats a search for two bytes.
        std::size_t end = pos;
        while (end < n && d[end] != '\r' && d[end] != '\n') ++end;
        if (fn(pos, end - pos)) return true;
        if (end == n) return false;
        pos = (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') ? end + 2 : end + 1;
    }
}

// Whether every CR of the run is followed by an LF and every LF follows a CR.
bool EndsEveryLineWithCrLf(std::string_view run) {
    const char* d = run.data();
    const char* end = d + run.size();
    std::size_t pairs = 0;
    for (const char* p = d; (p = static_cast<const char*>(std::memchr(p, '\r', end - p)));) {
        if (p + 1 == end || p[1] != '\n') return false;
        ++pairs;
        p += 2;
    }
    std::size_t feeds = 0;
    for (const char* p = d; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        ++feeds;
    return feeds == pairs;
}

// Whether the line of a run is a key line of `key`, which holds no "=" and
// no blank at its ends: the key starts the line after blanks, and blanks
// and "=" follow it. The same answer as Classify, without looking for the
// "=" of every line walked.
bool LineHasKey(const char* text, std::size_t size, std::string_view key) {
    std::size_t b = 0;
    while (b < size && IsBlank(text[b])) ++b;
    if (b == size || text[b] == ';' || size - b <= key.size()) return false;
    if (!SameName(std::string_view(text + b, key.size()), key)) return false;
    std::size_t e = b + key.size();
    while (e < size && IsBlank(text[e])) ++e;
    return e < size && text[e] == '=';
}

}  // namespace

std::string_view TPrivateProfile::HitValue(const TLine& line, const TKeyHit& hit) {
    if (line.Kind == TLineKind::Key) return line.Value();
    const TClassified c = Classify(line.Data + hit.Begin, hit.Size);
    return {line.Data + hit.Begin + c.Equals + 1, hit.Size - c.Equals - 1};
}

std::uint32_t TPrivateProfile::SplitOff(const TKeyHit& hit) const {
    if (lines_[hit.Line].Kind == TLineKind::Key) return hit.Line;
    if (lines_.size() + 2 >= None - 1) throw EDamagedFile("Файл слишком велик");
    const TLine run = lines_[hit.Line];
    TSection& section = sections_[run.Section];
    // One line break ("\r\n", "\r" or "\n") ends each line of a run but its last.
    // A line follows when a break does, even an empty last one.
    const std::uint32_t end = hit.Begin + hit.Size;
    const bool more = end < run.Size;
    std::uint32_t after = end;
    if (more)
        after += (run.Data[after] == '\r' && after + 1 < run.Size && run.Data[after + 1] == '\n')
                     ? 2
                     : 1;
    std::uint32_t before = hit.Begin;
    if (before > 0)
        before -=
            (before >= 2 && run.Data[before - 1] == '\n' && run.Data[before - 2] == '\r') ? 2 : 1;

    const TClassified c = Classify(run.Data + hit.Begin, hit.Size);
    TLine key = run;
    key.Kind = TLineKind::Key;
    key.Data = run.Data + hit.Begin;
    key.Size = hit.Size;
    key.KeyBegin = static_cast<std::uint32_t>(c.KeyBegin);
    key.Equals = static_cast<std::uint32_t>(c.Equals);

    std::uint32_t keyId = hit.Line;
    std::uint32_t last = hit.Line;
    if (hit.Begin > 0) {
        // The run keeps the lines before; the key line follows it.
        keyId = static_cast<std::uint32_t>(lines_.size());
        key.Next = run.Next;
        lines_.push_back(key);
        lines_[hit.Line].Size = before;
        lines_[hit.Line].Next = keyId;
        last = keyId;
    } else {
        lines_[hit.Line] = key;
    }
    if (more) {
        TLine rest = run;
        rest.Data = run.Data + after;
        rest.Size = run.Size - after;
        rest.Next = lines_[last].Next;
        const auto restId = static_cast<std::uint32_t>(lines_.size());
        lines_.push_back(rest);
        lines_[last].Next = restId;
        last = restId;
    }
    if (section.Last == hit.Line) section.Last = last;
    if (section.LastNonBlank == hit.Line) section.LastNonBlank = last;
    return keyId;
}

void TPrivateProfile::IndexSection(std::uint32_t section) const {
    const TSection& s = sections_[section];
    // Every key line becomes a record of its own; what lies between them
    // stays in runs without keys.
    for (std::uint32_t l = s.First; l != None; l = lines_[l].Next) {
        if (lines_[l].Kind != TLineKind::Lines) continue;
        TKeyHit hit;
        const TLine& run = lines_[l];
        const bool found = ForEachRunLine(run.Text(), [&](std::size_t begin, std::size_t size) {
            if (Classify(run.Data + begin, size).Class != TLineClass::Key) return false;
            hit = {l, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(size)};
            return true;
        });
        if (!found) {
            lines_[l].Kind = TLineKind::Text;
            continue;
        }
        const std::uint32_t key = SplitOff(hit);
        if (key != l) lines_[l].Kind = TLineKind::Text;  // the lines before the first key
        l = key;                                         // the rest of the run comes next
    }
    s.Indexed = true;
    Reserve(keyIndex_, keySlotsUsed_ + s.KeyLines + 1);
    for (std::uint32_t l = s.First; l != None; l = lines_[l].Next)
        if (lines_[l].Kind == TLineKind::Key) IndexKey(l);
}

template <typename Match>
std::size_t TPrivateProfile::Probe(const std::vector<TSlot>& table, std::uint32_t hash,
                                   Match match) const {
    const std::size_t mask = table.size() - 1;
    std::size_t i = hash & mask;
    while (table[i].Id != None) {
        if (table[i].Hash == hash && match(table[i].Id)) return i;
        i = (i + 1) & mask;
    }
    return i;
}

// Keeps the table at most half full for `entries`.
void TPrivateProfile::Reserve(std::vector<TSlot>& table, std::size_t entries) {
    std::size_t size = table.empty() ? kInitialSlots : table.size();
    while (size < entries * 2) size *= 2;
    if (size == table.size()) return;
    std::vector<TSlot> bigger(size);
    const std::size_t mask = size - 1;
    for (const TSlot& slot : table) {
        if (slot.Id == None) continue;
        std::size_t i = slot.Hash & mask;
        while (bigger[i].Id != None) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    table.swap(bigger);
}

std::size_t TPrivateProfile::SectionSlot(std::string_view section) const {
    return Probe(sectionIndex_, HashName(section),
                 [&](std::uint32_t id) { return SameName(NameOf(sections_[id]), section); });
}

void TPrivateProfile::CheckWanted(std::string_view section) const {
    if (wanted_ && !wanted_(section))
        throw std::logic_error("TPrivateProfile: a section left out when the file was read");
}

std::uint32_t TPrivateProfile::FindSectionId(std::string_view section) const {
    const std::uint32_t id = sectionIndex_.empty() ? None : sectionIndex_[SectionSlot(section)].Id;
    if (id != None && !sections_[id].Erased) return id;
    // Only sections the filter takes are ever in the index.
    CheckWanted(section);
    return None;
}

TPrivateProfile::TKeyHit TPrivateProfile::FindKey(std::uint32_t section,
                                                  std::string_view key) const {
    if (section == None) return {};
    const TSection& s = sections_[section];
    // A few keys are found faster by walking them than through the index,
    // and a few lookups in a big section cost less than its index.
    if (!s.Indexed && s.KeyLines > kWalkedKeys) {
        s.Walked += s.KeyLines;
        if (s.Walked > kWalksBeforeIndex * s.KeyLines) IndexSection(section);
    }
    if (s.Indexed) {
        const std::uint32_t id =
            keyIndex_[Probe(keyIndex_, HashKey(section, key), [&](std::uint32_t line) {
                return lines_[line].Section == section && SameName(lines_[line].KeyName(), key);
            })].Id;
        if (id == None) return {};
        return {id, 0, lines_[id].Size};
    }
    // A key read from a line has no "=" and no blank at its ends.
    const bool runKey = !key.empty() && key.find('=') == std::string_view::npos &&
                        !IsBlank(key.front()) && !IsBlank(key.back());
    for (std::uint32_t l = s.First; l != None; l = lines_[l].Next) {
        const TLine& line = lines_[l];
        if (line.Kind == TLineKind::Key) {
            if (SameName(line.KeyName(), key)) return {l, 0, line.Size};
        } else if (line.Kind == TLineKind::Lines && runKey) {
            TKeyHit hit;
            if (ForEachRunLine(line.Text(), [&](std::size_t begin, std::size_t size) {
                    if (!LineHasKey(line.Data + begin, size, key)) return false;
                    hit = {l, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(size)};
                    return true;
                }))
                return hit;
        }
    }
    return {};
}

char* TPrivateProfile::Store(std::size_t size) {
    if (size > storageLeft_) {
        const std::size_t chunk = size > kStorageChunk ? size : kStorageChunk;
        storage_.push_back(std::make_unique_for_overwrite<char[]>(chunk));
        storageNext_ = storage_.back().get();
        storageLeft_ = chunk;
    }
    char* at = storageNext_;
    storageNext_ += size;
    storageLeft_ -= size;
    return at;
}

std::optional<std::string_view> TPrivateProfile::RawValue(std::string_view section,
                                                          std::string_view key) const {
    const TKeyHit hit = FindKey(FindSectionId(section), key);
    if (hit.Line == None) return std::nullopt;
    return HitValue(lines_[hit.Line], hit);
}

std::string TPrivateProfile::ReadString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    const auto raw = RawValue(section, key);
    if (!raw) return std::string(defaultValue);
    return std::string(ClassicValue(*raw));
}

std::string_view TPrivateProfile::ClassicValue(std::string_view value) {
    while (!value.empty() && IsValueBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsValueBlank(value.back())) value.remove_suffix(1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    if (value.size() > MaxReadLength) value = value.substr(0, MaxReadLength);
    return value;
}

void TPrivateProfile::WriteString(std::string_view section, std::string_view key,
                                  std::string_view value) {
    std::uint32_t s = FindSectionId(section);
    if (s == None) {
        char* header = Store(section.size() + 2);
        header[0] = '[';
        std::memcpy(header + 1, section.data(), section.size());
        header[section.size() + 1] = ']';
        s = AddSection(std::string_view(header, section.size() + 2));
        sections_[s].Written = true;
        const std::size_t slot = SectionSlot(section);
        if (sectionIndex_[slot].Id != None) {
            // Every earlier section of the name was erased.
            sectionIndex_[slot].Id = s;
        } else {
            sectionIndex_[slot] = {s, HashName(section)};
            ++sectionSlotsUsed_;
            Reserve(sectionIndex_, sectionSlotsUsed_ + 1);
        }
    }

    const TKeyHit hit = FindKey(s, key);
    if (hit.Line != None) {
        // Everything up to the "=" stays as it was written.
        if (HitValue(lines_[hit.Line], hit) == value) return;
        TLine& line = lines_[SplitOff(hit)];
        const std::size_t prefix = line.Equals + std::size_t{1};
        if (prefix + value.size() > kMaxLine) throw EWriteError("Значение слишком длинное");
        char* text = Store(prefix + value.size());
        std::memcpy(text, line.Data, prefix);
        if (!value.empty()) std::memcpy(text + prefix, value.data(), value.size());
        line.Data = text;
        line.Size = static_cast<std::uint32_t>(prefix + value.size());
        return;
    }

    const std::size_t size = key.size() + 1 + value.size();
    if (size > kMaxLine) throw EWriteError("Значение слишком длинное");
    if (lines_.size() >= None - 1) throw EDamagedFile("Файл слишком велик");
    char* text = Store(size);
    std::memcpy(text, key.data(), key.size());
    text[key.size()] = '=';
    if (!value.empty()) std::memcpy(text + key.size() + 1, value.data(), value.size());
    TLine line;
    line.Data = text;
    line.Size = static_cast<std::uint32_t>(size);
    line.KeyBegin = 0;
    line.Equals = static_cast<std::uint32_t>(key.size());
    line.Section = s;
    line.Kind = TLineKind::Key;
    const auto id = static_cast<std::uint32_t>(lines_.size());

    // Behind the last line that is not blank: blank lines that close the
    // section keep separating it from the next one.
    TSection& sec = sections_[s];
    if (sec.LastNonBlank == None) {
        line.Next = sec.First;
        sec.First = id;
    } else {
        line.Next = lines_[sec.LastNonBlank].Next;
        lines_[sec.LastNonBlank].Next = id;
    }
    if (line.Next == None) sec.Last = id;
    sec.LastNonBlank = id;
    ++sec.KeyLines;
    ++lineCount_;
    lines_.push_back(line);
    if (sec.Indexed) IndexKey(id);
}

void TPrivateProfile::EraseSection(std::string_view section) {
    const std::uint32_t s = FindSectionId(section);
    if (s == None) return;
    TSection& sec = sections_[s];
    sec.Erased = true;
    lineCount_ -= LinesOf(sec);
    // The next section of the name lies in a Shadowed run: reading the file
    // again without this one makes it the first. Rare (a file repeating a
    // section), and linear in the file like the read itself.
    if (sec.Shadows) *this = Parse(Serialize(), wanted_);
}

bool TPrivateProfile::HasSection(std::string_view section) const {
    return FindSectionId(section) != None;
}

std::size_t TPrivateProfile::KeyCount(std::string_view section) const {
    const std::uint32_t s = FindSectionId(section);
    return s == None ? 0 : sections_[s].KeyLines;
}

void TPrivateProfile::ForEachKey(
    std::string_view section,
    const std::function<void(std::string_view, std::string_view)>& visit) const {
    const std::uint32_t s = FindSectionId(section);
    if (s == None) return;
    for (std::uint32_t l = sections_[s].First; l != None; l = lines_[l].Next) {
        const TLine& line = lines_[l];
        if (line.Kind == TLineKind::Key) {
            visit(line.KeyName(), line.Value());
        } else if (line.Kind == TLineKind::Lines) {
            ForEachRunLine(line.Text(), [&](std::size_t begin, std::size_t size) {
                const TClassified c = Classify(line.Data + begin, size);
                if (c.Class == TLineClass::Key)
                    visit(std::string_view(line.Data + begin + c.KeyBegin, c.KeyEnd - c.KeyBegin),
                          std::string_view(line.Data + begin + c.Equals + 1, size - c.Equals - 1));
                return false;
            });
        }
    }
}

std::size_t TPrivateProfile::SerializedSizeHint() const {
    std::size_t estimate = 2 * lineCount_;
    for (const TLine& line : lines_) estimate += line.Size;
    for (const TSection& section : sections_) estimate += section.Header.size();
    return estimate;
}

std::string TPrivateProfile::Serialize() const {
    std::string out;
    out.reserve(SerializedSizeHint());
    AppendTo(out);
    return out;
}

void TPrivateProfile::AppendTo(std::string& out) const {
    auto appendRun = [&out](std::string_view run) {
        // Most runs already end their lines with CR LF: copied whole.
        if (EndsEveryLineWithCrLf(run)) {
            out.append(run);
            out += "\r\n";
            return;
        }
        std::size_t pos = 0;
        for (;;) {
            const std::size_t end = run.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) {
                out.append(run.substr(pos));
                out += "\r\n";
                return;
            }
            out.append(run.substr(pos, end - pos));
            out += "\r\n";
            pos = (run[end] == '\r' && end + 1 < run.size() && run[end + 1] == '\n') ? end + 2
                                                                                     : end + 1;
        }
    };

    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const TSection& section = sections_[s];
        if (s != 0 && !section.Erased) {
            out.append(section.Header);
            out += "\r\n";
        }
        for (std::uint32_t l = section.First; l != None; l = lines_[l].Next) {
            const TLine& line = lines_[l];
            // The sections behind an erased one are not erased with it.
            if (section.Erased && line.Kind != TLineKind::Shadowed) continue;
            if (line.Kind == TLineKind::Key) {
                out.append(line.Text());
                out += "\r\n";
            } else {
                appendRun(line.Text());
            }
        }
    }
}

}  // namespace kvelta
