#include "platform/private_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

std::uint32_t HashName(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(Cp1251ToLower(c));
        h *= 16777619u;
    }
    return h;
}

std::uint32_t HashKey(std::uint32_t section, std::string_view key) {
    std::uint32_t h = HashName(key) ^ (section * 0x9E3779B1u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Cp1251ToLower(a[i]) != Cp1251ToLower(b[i])) return false;
    return true;
}

constexpr std::size_t kInitialSlots = 16;
constexpr std::size_t kStorageChunk = 64 * 1024;

}  // namespace

TPrivateProfile::TPrivateProfile()
    : sections_(1), sectionIndex_(kInitialSlots), keyIndex_(kInitialSlots) {}

TPrivateProfile::TPrivateProfile(const TPrivateProfile& other) : TPrivateProfile() {
    *this = Parse(other.Serialize());
}

TPrivateProfile& TPrivateProfile::operator=(const TPrivateProfile& other) {
    if (this != &other) *this = Parse(other.Serialize());
    return *this;
}

TPrivateProfile TPrivateProfile::Parse(std::string_view bytes) { return Parse(std::string(bytes)); }

TPrivateProfile TPrivateProfile::Parse(std::string&& bytes) {
    TPrivateProfile p;
    p.bytes_ = std::make_unique<std::string>(std::move(bytes));
    const char* d = p.bytes_->data();
    const std::size_t n = p.bytes_->size();

    // The next CR and the next LF are looked up once each and reused until
    // passed, so files ended by only one of them still parse in linear time.
    auto find = [&](char c, std::size_t from) {
        const void* hit = std::memchr(d + from, c, n - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : n;
    };
    std::size_t nextCr = find('\r', 0);
    std::size_t nextLf = find('\n', 0);
    std::vector<std::uint32_t> chainTail(1, None);  // the last section of each name, by first id
    std::uint32_t current = 0;

    std::size_t pos = 0;
    while (pos < n) {
        if (nextCr < pos) nextCr = find('\r', pos);
        if (nextLf < pos) nextLf = find('\n', pos);
        const std::size_t end = nextCr < nextLf ? nextCr : nextLf;
        std::size_t next = end;
        if (end < n) next = (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') ? end + 2 : end + 1;

        const char* text = d + pos;
        const std::size_t size = end - pos;
        pos = next;

        std::size_t b = 0;
        while (b < size && IsBlank(text[b])) ++b;
        TLine line;
        line.Data = text;
        line.Size = size;
        line.Section = current;
        if (b == size) {
            line.Kind = TLineKind::Blank;
        } else if (text[b] == '[') {
            const void* close = std::memchr(text + b + 1, ']', size - b - 1);
            if (close != nullptr) {
                std::string_view name(text + b + 1,
                                      static_cast<const char*>(close) - (text + b + 1));
                name = Trim(name);
                std::uint32_t id = p.AddSection(std::string_view(text, size), name);
                chainTail.push_back(id);
                std::size_t slot = p.SectionSlot(name);
                if (p.sectionIndex_[slot].Id == None) {
                    p.sectionIndex_[slot] = {id, HashName(name)};
                    ++p.sectionSlotsUsed_;
                    GrowIfFull(p.sectionIndex_, p.sectionSlotsUsed_);
                } else {
                    std::uint32_t first = p.sectionIndex_[slot].Id;
                    p.sections_[chainTail[first]].NextSameName = id;
                    chainTail[first] = id;
                }
                current = id;
                continue;
            }
            line.Kind = TLineKind::Text;
        } else if (text[b] != ';') {
            const void* equals = std::memchr(text + b, '=', size - b);
            std::size_t eq = equals ? static_cast<const char*>(equals) - text : size;
            std::size_t keyEnd = eq;
            while (keyEnd > b && IsBlank(text[keyEnd - 1])) --keyEnd;
            if (eq < size && keyEnd > b && eq < None) {
                line.Kind = TLineKind::Key;
                line.KeyBegin = static_cast<std::uint32_t>(b);
                line.KeyEnd = static_cast<std::uint32_t>(keyEnd);
                line.Equals = static_cast<std::uint32_t>(eq);
            }
        }

        // Foreign lines of one kind in a row share one record.
        TSection& section = p.sections_[current];
        if (line.Kind != TLineKind::Key && section.Last != None &&
            p.lines_[section.Last].Kind == line.Kind) {
            TLine& run = p.lines_[section.Last];
            run.Size = static_cast<std::size_t>(text + size - run.Data);
            ++run.LineCount;
            ++section.LineCount;
            ++p.lineCount_;
            continue;
        }
        p.AppendLine(line);
    }
    return p;
}

TPrivateProfile TPrivateProfile::Load(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return TPrivateProfile();
    return Parse(ReadWholeFile(file));
}

std::uint32_t TPrivateProfile::AddSection(std::string_view header, std::string_view name) {
    if (sections_.size() >= None - 1) throw EDamagedFile("Файл слишком велик");
    TSection section;
    section.Header = header;
    section.Name = name;
    section.LineCount = 1;
    sections_.push_back(section);
    ++lineCount_;
    return static_cast<std::uint32_t>(sections_.size() - 1);
}

void TPrivateProfile::AppendLine(TLine line) {
    if (lines_.size() >= None - 1) throw EDamagedFile("Файл слишком велик");
    const auto id = static_cast<std::uint32_t>(lines_.size());
    TSection& section = sections_[line.Section];
    line.Next = None;
    lines_.push_back(line);
    if (section.Last == None)
        section.First = id;
    else
        lines_[section.Last].Next = id;
    section.Last = id;
    if (line.Kind != TLineKind::Blank) section.LastNonBlank = id;
    ++section.LineCount;
    ++lineCount_;
    if (line.Kind == TLineKind::Key) {
        ++section.KeyLines;
        IndexKey(id);
    }
}

void TPrivateProfile::IndexKey(std::uint32_t lineId) {
    const TLine& line = lines_[lineId];
    const std::uint32_t hash = HashKey(line.Section, line.KeyName());
    std::size_t slot = Probe(keyIndex_, hash, [&](std::uint32_t id) {
        return lines_[id].Section == line.Section && SameName(lines_[id].KeyName(), line.KeyName());
    });
    if (keyIndex_[slot].Id != None) return;  // the first line of a key wins
    keyIndex_[slot] = {lineId, hash};
    ++keySlotsUsed_;
    GrowIfFull(keyIndex_, keySlotsUsed_);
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

void TPrivateProfile::GrowIfFull(std::vector<TSlot>& table, std::size_t& used) {
    if (used * 2 < table.size()) return;
    std::vector<TSlot> bigger(table.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    for (const TSlot& slot : table) {
        if (slot.Id == None) continue;
        std::size_t i = slot.Hash & mask;
        while (bigger[i].Id != None) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    table.swap(bigger);
}

std::size_t TPrivateProfile::SectionSlot(std::string_view section) const {
    return Probe(sectionIndex_, HashName(section), [&](std::uint32_t id) {
        return SameName(sections_[id].Name, section);
    });
}

std::uint32_t TPrivateProfile::FindSectionId(std::string_view section) const {
    if (sectionIndex_.empty()) return None;
    const std::uint32_t id = sectionIndex_[SectionSlot(section)].Id;
    return id == None || sections_[id].Erased ? None : id;
}

std::uint32_t TPrivateProfile::FindKeyLine(std::uint32_t section, std::string_view key) const {
    if (section == None || keyIndex_.empty()) return None;
    return keyIndex_[Probe(keyIndex_, HashKey(section, key), [&](std::uint32_t id) {
                         return lines_[id].Section == section && SameName(lines_[id].KeyName(), key);
                     })]
        .Id;
}

const char* TPrivateProfile::Store(std::string_view text) {
    if (text.size() > storageLeft_) {
        const std::size_t size = text.size() > kStorageChunk ? text.size() : kStorageChunk;
        storage_.push_back(std::make_unique<char[]>(size));
        storageNext_ = storage_.back().get();
        storageLeft_ = size;
    }
    char* at = storageNext_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    storageNext_ += text.size();
    storageLeft_ -= text.size();
    return at;
}

std::optional<std::string_view> TPrivateProfile::RawValue(std::string_view section,
                                                          std::string_view key) const {
    const std::uint32_t line = FindKeyLine(FindSectionId(section), key);
    if (line == None) return std::nullopt;
    return lines_[line].Value();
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
        std::string header = "[" + std::string(section) + "]";
        const char* stored = Store(header);
        s = AddSection(std::string_view(stored, header.size()),
                       std::string_view(stored + 1, section.size()));
        const std::size_t slot = SectionSlot(section);
        if (sectionIndex_[slot].Id != None) {
            // Every earlier section of the name was erased.
            sectionIndex_[slot].Id = s;
        } else {
            sectionIndex_[slot] = {s, HashName(section)};
            ++sectionSlotsUsed_;
            GrowIfFull(sectionIndex_, sectionSlotsUsed_);
        }
    }

    const std::uint32_t existing = FindKeyLine(s, key);
    if (existing != None) {
        // Everything up to the "=" stays as it was written.
        TLine& line = lines_[existing];
        std::string text(line.Text().substr(0, line.Equals + 1));
        text.append(value);
        line.Data = Store(text);
        line.Size = text.size();
        return;
    }

    std::string text(key);
    text += '=';
    text.append(value);
    TLine line;
    line.Data = Store(text);
    line.Size = text.size();
    line.KeyBegin = 0;
    line.KeyEnd = static_cast<std::uint32_t>(key.size());
    line.Equals = static_cast<std::uint32_t>(key.size());
    line.Section = s;
    line.Kind = TLineKind::Key;
    if (lines_.size() >= None - 1) throw EDamagedFile("Файл слишком велик");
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
    ++sec.LineCount;
    ++lineCount_;
    lines_.push_back(line);
    IndexKey(id);
}

void TPrivateProfile::EraseSection(std::string_view section) {
    const std::uint32_t s = FindSectionId(section);
    if (s == None) return;
    TSection& sec = sections_[s];
    sec.Erased = true;
    lineCount_ -= sec.LineCount;
    if (sec.NextSameName != None) sectionIndex_[SectionSlot(section)].Id = sec.NextSameName;
}

bool TPrivateProfile::HasSection(std::string_view section) const {
    return FindSectionId(section) != None;
}

std::size_t TPrivateProfile::KeyCount(std::string_view section) const {
    const std::uint32_t s = FindSectionId(section);
    return s == None ? 0 : sections_[s].KeyLines;
}

std::string TPrivateProfile::Serialize() const {
    std::size_t estimate = 2 * lineCount_;
    for (const TLine& line : lines_) estimate += line.Size;
    for (const TSection& section : sections_) estimate += section.Header.size();
    std::string out;
    out.reserve(estimate);

    auto appendRun = [&out](std::string_view run) {
        std::size_t pos = 0;
        for (;;) {
            std::size_t end = run.find_first_of("\r\n", pos);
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
        if (section.Erased) continue;
        if (s != 0) {
            out.append(section.Header);
            out += "\r\n";
        }
        for (std::uint32_t l = section.First; l != None; l = lines_[l].Next) {
            const TLine& line = lines_[l];
            if (line.Kind == TLineKind::Key) {
                out.append(line.Text());
                out += "\r\n";
            } else {
                appendRun(line.Text());
            }
        }
    }
    return out;
}

}  // namespace kvelta
