#include "model/packet_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/number_text.h"
#include "platform/private_profile.h"

namespace kvelta {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMainInformation = "MainInformation";
constexpr std::string_view kHelpFiles = "HelpFiles";
constexpr std::string_view kQuestions = "Questions";
constexpr std::string_view kQuestionTypes = "QuestionTypes";
constexpr std::string_view kCounts = "Counts";
constexpr std::string_view kRightAnswers = "RightAnswers";
constexpr std::string_view kQuestionWeights = "QuestionWeights";
// The picture descriptions: a section of its own, written only when a
// picture has one, so packages without them keep today's bytes and older
// readers, which never look it up, read the package as before.
constexpr std::string_view kPictureTexts = "PictureTexts";
// Groups, near-duplicate sets and pinned options, for drawing and shuffling;
// the same way: written only for a question that has one.
constexpr std::string_view kQuestionGroups = "QuestionGroups";

// Marks a value written in the encoded form. Older files hold raw values
// only, and no text an author would type starts with it.
constexpr std::string_view kEncodedMarker = "%kv%";

// A file without answer keys may still name a few answers (they read as "").
constexpr std::int64_t kAnswersWithoutKeys = 64;

std::string Numbered(std::string_view name, std::int64_t n) {
    std::string key(name);
    key += std::to_string(n);
    return key;
}

const std::string& DefaultTitle() {
    static const std::string title = Utf8ToCp1251("Новый пакет1");
    return title;
}

[[noreturn]] void Damaged(const std::string& utf8Reason) {
    throw EDamagedFile("Файл пакета повреждён: " + utf8Reason);
}

bool NeedsEncoding(std::string_view value) {
    if (value.empty()) return false;
    if (value.size() > TPrivateProfile::MaxReadLength) return true;
    if (value.substr(0, kEncodedMarker.size()) == kEncodedMarker) return true;
    if (value.front() == ' ' || value.back() == ' ') return true;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return true;
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The classic blanks come off first: an editor may have added some.
std::string_view WithoutBlanks(std::string_view raw) {
    constexpr std::string_view blanks = " \t\v\f\r\n";
    while (!raw.empty() && blanks.find(raw.front()) != std::string_view::npos) raw.remove_prefix(1);
    while (!raw.empty() && blanks.find(raw.back()) != std::string_view::npos) raw.remove_suffix(1);
    return raw;
}

bool IsEncoded(std::string_view raw) {
    return raw.substr(0, kEncodedMarker.size()) == kEncodedMarker;
}

// Decodes the text behind the marker into `out` (room for body.size()
// bytes); returns the decoded size.
std::size_t DecodeInto(std::string_view body, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size()) {
            int high = HexDigit(body[i + 1]);
            int low = HexDigit(body[i + 2]);
            if (high >= 0 && low >= 0) {
                out[n++] = static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out[n++] = body[i];
    }
    return n;
}

std::string Decode(std::string_view raw) {
    raw = WithoutBlanks(raw);
    if (!IsEncoded(raw)) return std::string(TPrivateProfile::ClassicValue(raw));
    raw.remove_prefix(kEncodedMarker.size());
    std::string out(raw.size(), '\0');
    out.resize(DecodeInto(raw, out.data()));
    return out;
}

// The same, made in the question's own text.
TPacketText DecodeText(std::string_view raw) {
    raw = WithoutBlanks(raw);
    if (!IsEncoded(raw)) return TPacketText(TPrivateProfile::ClassicValue(raw));
    raw.remove_prefix(kEncodedMarker.size());
    return TPacketText::Build(raw.size(), [raw](char* out) { return DecodeInto(raw, out); });
}

std::string Encode(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(kEncodedMarker);
    out.reserve(kEncodedMarker.size() + value.size() + value.size() / 8);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // A blank at the end would be trimmed by the reader; "%" is the escape.
        if (c < 0x20 || c == '%' || (c == ' ' && i + 1 == value.size())) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void WriteText(TPrivateProfile& profile, std::string_view section, std::string_view key,
               std::string_view value) {
    if (NeedsEncoding(value))
        profile.WriteString(section, key, Encode(value));
    else
        profile.WriteString(section, key, value);
}

// The file a picture answer names, if there is one. Relative names are taken
// from the current directory; names from case-blind systems may differ in
// case, and a relative "pics\\cat.bmp" of an older package means the
// directory "pics". A drive or a leading "\\" names another machine's disk.
std::optional<fs::path> PictureSource(const std::string& answer,
                                      TCaseInsensitiveResolver& resolver) {
    if (auto found = resolver.Find(PathFromCp1251(answer))) return found;
    if (answer.find('\\') == std::string::npos) return std::nullopt;
    if ((answer.size() >= 2 && answer[1] == ':') || answer.front() == '\\') return std::nullopt;
    std::string slashed = answer;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return resolver.Find(PathFromCp1251(slashed));
}

constexpr std::string_view kRewrittenSections[] = {kHelpFiles,    kQuestions,     kQuestionTypes,
                                                   kCounts,       kRightAnswers,  kQuestionWeights,
                                                   kPictureTexts, kQuestionGroups};

// The descriptions a question's file keeps: those of picture questions only.
std::string_view StoredPictureTexts(const TQuestProperties& q) {
    return HoldsPictures(q) ? q.PictureTexts.View() : std::string_view();
}

// The keys of `QuestionGroups` a question writes, in this order; empty ones are left out.
struct TMarkKeys {
    std::string Values[3];
    static constexpr std::string_view Names[3] = {"Group", "NearSet", "Pinned"};
};
TMarkKeys StoredMarks(const TQuestProperties& q) {
    if (q.Marks.empty()) return {};
    return {{QuestionGroup(q), NearDuplicateSet(q), PinnedText(q)}};
}

bool SameName(std::string_view a, std::string_view b);
std::size_t NumberAfter(std::string_view name, std::string_view prefix, std::size_t limit);

// The sections a save of `packet` looks up: the main one, the rewritten ones
// and the answers of its questions. Any other section, however many a file
// holds, is carried over as text without a record of its own.
TPrivateProfile::TSectionFilter SavedSections(const TPacketInfo& packet) {
    const auto number = static_cast<std::size_t>(std::max(packet.Number, 0));
    return [number](std::string_view name) {
        if (SameName(name, kMainInformation) || SameName(name, TestSettingsSection)) return true;
        for (auto section : kRewrittenSections)
            if (SameName(name, section)) return true;
        return NumberAfter(name, "Answers", number) > 0;
    };
}

std::string StoredAnswer(const TQuestProperties& q, std::int32_t m) {
    const std::string& answer = q.Answers[m - 1];
    return HoldsPictures(q) && !answer.empty() ? BareFileName(answer) : answer;
}

// Appends "<key><n>=<value>" and a line end, as a write of that key into a
// new section leaves it.
void AppendKey(std::string& out, std::string_view key, std::int64_t n, std::string_view value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(key);
    out.append(digits, end);
    out += '=';
    out.append(value);
    out += "\r\n";
}

void AppendText(std::string& out, std::string_view key, std::int64_t n, std::string_view value) {
    if (NeedsEncoding(value))
        AppendKey(out, key, n, Encode(value));
    else
        AppendKey(out, key, n, value);
}

void AppendHeader(std::string& out, std::string_view section) {
    out += '[';
    out.append(section);
    out += "]\r\n";
}

// The file as the classic sequence of writes leaves it: erase the
// question sections, write the main keys, then each question's keys in
// order. The erased sections come back at the end of the file, in the order
// the first question creates them, and so do the answer sections the file
// did not have; their lines are a plain function of the package and are
// produced directly. Answer sections the file has are edited in place.
std::string BuildFrom(TPrivateProfile profile, const TPacketInfo& packet, char decimalSeparator) {
    for (auto section : kRewrittenSections) profile.EraseSection(section);
    // The test's settings come last, after the questions: a file without
    // them, read and saved, keeps its bytes. Their section is written whole,
    // so a setting taken back leaves no line behind.
    const std::vector<TSettingsLine> settingsLines = TestSettingsLines(packet.Settings);
    if (!settingsLines.empty() || profile.HasSection(TestSettingsSection))
        profile.EraseSection(TestSettingsSection);

    WriteText(profile, kMainInformation, "TestTitle", packet.Title);
    WriteText(profile, kMainInformation, "TestTheme", packet.Theme);
    profile.WriteString(kMainInformation, "Number", IntToStr(packet.Number));

    bool rewrittenSurvive = false;
    for (auto section : kRewrittenSections) rewrittenSurvive |= profile.HasSection(section);
    if (rewrittenSurvive) {
        // A file with a second section of such a name: the writes go into it,
        // key by key, as the classic functions would do.
        for (std::int32_t i = 0; i < packet.Number; ++i) {
            const TQuestProperties& q = packet.Questions[i];
            const std::int64_t n = std::int64_t{i} + 1;
            WriteText(profile, kHelpFiles, Numbered("Help", n), q.HelpFile);
            WriteText(profile, kHelpFiles, Numbered("Context", n), q.HelpContext);
            WriteText(profile, kQuestions, Numbered("Question", n), q.Question);
            profile.WriteString(kQuestionTypes, Numbered("Type", n), IntToStr(q.Type));
            profile.WriteString(kCounts, Numbered("Count", n), IntToStr(q.Count));
            WriteText(profile, kRightAnswers, Numbered("RightAnswer", n), q.RightAnswer);
            profile.WriteString(kQuestionWeights, Numbered("Weight", n),
                                FloatToStr(static_cast<double>(q.Weight), decimalSeparator));
            const std::string answers = Numbered("Answers", n);
            for (std::int32_t m = 1; m <= q.Count; ++m)
                WriteText(profile, answers, Numbered("Answer", m), StoredAnswer(q, m));
        }
        for (std::int32_t i = 0; i < packet.Number; ++i)
            if (const auto texts = StoredPictureTexts(packet.Questions[i]); !texts.empty())
                WriteText(profile, kPictureTexts, Numbered("PictureText", std::int64_t{i} + 1),
                          texts);
        for (std::int32_t i = 0; i < packet.Number; ++i) {
            const TMarkKeys marks = StoredMarks(packet.Questions[i]);
            for (int k = 0; k < 3; ++k)
                if (!marks.Values[k].empty())
                    WriteText(profile, kQuestionGroups,
                              Numbered(TMarkKeys::Names[k], std::int64_t{i} + 1), marks.Values[k]);
        }
        for (const auto& [key, value] : settingsLines)
            profile.WriteString(TestSettingsSection, key, value);
        return profile.Serialize();
    }

    std::vector<bool> newAnswerSection(static_cast<std::size_t>(std::max(packet.Number, 0)));
    std::size_t estimate = profile.SerializedSizeHint() + 128;
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const TQuestProperties& q = packet.Questions[i];
        estimate += q.HelpFile.size() + q.HelpContext.size() + q.Question.size() +
                    q.RightAnswer.size() + 160;
        if (q.Count <= 0) continue;
        const std::string answers = Numbered("Answers", std::int64_t{i} + 1);
        const bool exists = profile.HasSection(answers);
        newAnswerSection[static_cast<std::size_t>(i)] = !exists;
        estimate += answers.size() + 8;
        for (std::int32_t m = 1; m <= q.Count; ++m) {
            if (exists)
                WriteText(profile, answers, Numbered("Answer", m), StoredAnswer(q, m));
            else
                estimate += q.Answers[m - 1].size() + 24;
        }
    }

    std::string out;
    out.reserve(estimate);
    profile.AppendTo(out);
    if (packet.Number > 0) {
        auto each = [&](auto&& appendQuestion) {
            for (std::int32_t i = 0; i < packet.Number; ++i)
                appendQuestion(packet.Questions[i], std::int64_t{i} + 1);
        };
        AppendHeader(out, kHelpFiles);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendText(out, "Help", n, q.HelpFile);
            AppendText(out, "Context", n, q.HelpContext);
        });
        AppendHeader(out, kQuestions);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendText(out, "Question", n, q.Question);
        });
        AppendHeader(out, kQuestionTypes);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendKey(out, "Type", n, IntToStr(q.Type));
        });
        AppendHeader(out, kCounts);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendKey(out, "Count", n, IntToStr(q.Count));
        });
        AppendHeader(out, kRightAnswers);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendText(out, "RightAnswer", n, q.RightAnswer);
        });
        AppendHeader(out, kQuestionWeights);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendKey(out, "Weight", n,
                      FloatToStr(static_cast<double>(q.Weight), decimalSeparator));
        });
    }
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        if (!newAnswerSection[static_cast<std::size_t>(i)]) continue;
        const TQuestProperties& q = packet.Questions[i];
        AppendHeader(out, Numbered("Answers", std::int64_t{i} + 1));
        for (std::int32_t m = 1; m <= q.Count; ++m)
            AppendText(out, "Answer", m, StoredAnswer(q, m));
    }
    bool headed = false;
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const auto texts = StoredPictureTexts(packet.Questions[i]);
        if (texts.empty()) continue;
        if (!headed) AppendHeader(out, kPictureTexts);
        headed = true;
        AppendText(out, "PictureText", std::int64_t{i} + 1, texts);
    }
    headed = false;
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const TMarkKeys marks = StoredMarks(packet.Questions[i]);
        for (int k = 0; k < 3; ++k) {
            if (marks.Values[k].empty()) continue;
            if (!headed) AppendHeader(out, kQuestionGroups);
            headed = true;
            AppendText(out, TMarkKeys::Names[k], std::int64_t{i} + 1, marks.Values[k]);
        }
    }
    if (!settingsLines.empty()) {
        AppendHeader(out, TestSettingsSection);
        for (const auto& [key, value] : settingsLines) {
            out += key;
            out += '=';
            out += value;
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace

std::string EncodeProfileValue(const std::string& value) { return Encode(value); }

std::string DecodeProfileValue(const std::string& rawValue) { return Decode(rawValue); }

std::string StoredProfileValue(const std::string& value) {
    return NeedsEncoding(value) ? Encode(value) : value;
}

std::string BuildPacketFile(const TPacketInfo& packet, const std::string& existingBytes,
                            char decimalSeparator) {
    return BuildFrom(TPrivateProfile::Parse(existingBytes, SavedSections(packet)), packet,
                     decimalSeparator);
}

void SavePacket(TPacketInfo& packet, const fs::path& file, const TRegionalSettings& settings) {
    // One read of the old file; sections the application does not write survive.
    std::string existing;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        try {
            existing = ReadWholeFile(file);
        } catch (const EDamagedFile& e) {
            throw EWriteError(UnableToWriteMessage(file.string()), file.string(), e.what());
        }
    } else if (errno != ENOENT) {
        throw EWriteError(UnableToWriteMessage(file.string()), file.string(), std::strerror(errno));
    }
    // Pictures go beside the package first: a package file that names a
    // picture it could not bring along must not replace the old one. Only
    // picture files are copied, and never over an existing file; a picture
    // without a source to copy (a bare name not in the current directory, a
    // file gone or unreadable) is no failure of writing and passes silently,
    // as it always has.
    const fs::path directory = file.parent_path();
    TCaseInsensitiveResolver resolver;
    std::vector<fs::path> copied;
    auto takeBack = [&copied] {
        std::error_code ec;
        for (const fs::path& made : copied) fs::remove(made, ec);
    };
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const TQuestProperties& q = packet.Questions[i];
        if (!HoldsPictures(q)) continue;
        for (std::int32_t m = 0; m < q.Count; ++m) {
            const std::string& answer = q.Answers[m];
            if (answer.empty()) continue;
            const std::string name = BareFileName(answer);
            // An existing target is never overwritten, so it needs no look
            // at the source (usually it is the source, saved in place again).
            const fs::path target = directory / PathFromCp1251(name);
            std::error_code ec;
            if (name.empty() || fs::exists(fs::symlink_status(target, ec))) continue;
            const auto source = PictureSource(answer, resolver);
            if (!source || !IsPictureFile(*source)) continue;
            const TCopyResult result = CopyNewFile(*source, target, kMaxPictureBytes);
            if (result.Outcome == TCopyResult::Copied) copied.push_back(target);
            if (result.Outcome != TCopyResult::Failed) continue;
            takeBack();
            throw EWriteError("Пакет не сохранён: не удалось записать рисунок «" + target.string() +
                              "» (вопрос " + std::to_string(i + 1) +
                              "). Файл пакета остался прежним. Проверьте, что на диске есть "
                              "место и папка доступна для записи. Причина: " +
                              std::strerror(result.Error));
        }
    }
    try {
        WriteFileAtomically(
            file, BuildFrom(TPrivateProfile::Parse(std::move(existing), SavedSections(packet)),
                            packet, settings.DecimalSeparator));
    } catch (...) {
        takeBack();
        throw;
    }

    // Only now that the file names them do the answers become bare names.
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        TQuestProperties& q = packet.Questions[i];
        if (!HoldsPictures(q)) continue;
        for (std::int32_t m = 0; m < q.Count; ++m)
            if (!q.Answers[m].empty()) q.Answers.Set(m, BareFileName(q.Answers[m]));
    }
}

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Cp1251ToLower(a[i]) != Cp1251ToLower(b[i])) return false;
    return true;
}

// n when `name` is `prefix` and n in plain decimal (as the writer spells it,
// so that it is the name a lookup of prefix + n would match), 1 <= n <= limit;
// 0 otherwise.
std::size_t NumberAfter(std::string_view name, std::string_view prefix, std::size_t limit) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10) return 0;
    if (!SameName(name.substr(0, prefix.size()), prefix) || name[prefix.size()] == '0') return 0;
    std::uint64_t n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return n <= limit ? static_cast<std::size_t>(n) : 0;
}

// Sets `slot` unless an earlier line of the key did: the first line wins.
void First(std::string_view& slot, std::string_view value) {
    if (slot.data() == nullptr) slot = value;
}

// First pass over the file: the main keys and the numbers n of the "Type" n keys.
class TMainScan : public TPrivateProfile::IScanHandler {
public:
    std::string_view Title, Theme, Number;  // no data: the key is missing
    std::vector<std::uint32_t> TypeNumbers;
    std::vector<TSettingsLine> SettingsLines;  // the test's own settings, raw

    void OnSection(std::string_view name) override {
        current_ = kNone;
        if (!mainSeen_ && SameName(name, kMainInformation)) {
            mainSeen_ = true;
            current_ = kMain;
        } else if (!settingsSeen_ && SameName(name, TestSettingsSection)) {
            settingsSeen_ = true;
            current_ = kSettings;
        } else if (!typesSeen_ && SameName(name, kQuestionTypes)) {
            typesSeen_ = true;
            current_ = kTypes;
        }
    }
    void OnKey(std::string_view key, std::string_view value) override {
        if (current_ == kSettings) {
            SettingsLines.emplace_back(std::string(key), std::string(value));
        } else if (current_ == kTypes) {
            if (const auto n = NumberAfter(key, "Type", 0x7FFFFFFF))
                TypeNumbers.push_back(static_cast<std::uint32_t>(n));
        } else if (current_ == kMain) {
            if (SameName(key, "TestTitle"))
                First(Title, value);
            else if (SameName(key, "TestTheme"))
                First(Theme, value);
            else if (SameName(key, "Number"))
                First(Number, value);
        }
    }

private:
    enum { kNone, kMain, kTypes, kSettings } current_ = kNone;
    bool settingsSeen_ = false;
    bool mainSeen_ = false;
    bool typesSeen_ = false;
};

// Second pass: every value a question reads, for questions 1 to `readable`,
// taken from the first section of each name and the first line of each key,
// as single lookups would find them, in one pass instead of one lookup each.
class TQuestionScan : public TPrivateProfile::IScanHandler {
public:
    enum TField {
        kHelp,
        kContext,
        kQuestion,
        kType,
        kCount,
        kRight,
        kWeight,
        kPictureText,
        kGroup,
        kNearSet,
        kPinned,
        kFields
    };
    // Values are kept as where they begin in the file (they end with their
    // line): a question costs the tables at most 36 bytes, not 136, and
    // nothing for the fields and answers the file does not hold.
    struct TAnswerKey {
        std::uint32_t Number;  // m of "Answer" m
        std::uint32_t Value;
    };
    static constexpr std::uint32_t kMissing = 0xFFFFFFFFu;

    TQuestionScan(std::string_view bytes, std::size_t readable)
        : bytes_(bytes), readable_(readable) {}

    std::string_view Field(TField field, std::size_t i) const {
        return i < fields_[field].size() ? ValueAt(fields_[field][i]) : std::string_view();
    }
    // The raw value behind the "=" at `offset`, to the end of its line; no
    // data for kMissing.
    std::string_view ValueAt(std::uint32_t offset) const {
        if (offset == kMissing) return {};
        const std::string_view rest = bytes_.substr(offset);
        return rest.substr(0, rest.find_first_of("\r\n"));
    }
    // The "Answer" m lines of the first section "Answers" n (i = n - 1).
    const TAnswerKey* AnswersBegin(std::size_t i) const {
        return i >= answers_.size() || answers_[i].Begin == kMissing
                   ? keys_.data()
                   : keys_.data() + answers_[i].Begin;
    }
    std::size_t AnswerLines(std::size_t i) const {
        return i < answers_.size() && answers_[i].Begin != kMissing
                   ? answers_[i].End - answers_[i].Begin
                   : 0;
    }

    void OnSection(std::string_view name) override {
        static constexpr std::string_view sections[] = {
            kHelpFiles,    kQuestions,       kQuestionTypes, kCounts,
            kRightAnswers, kQuestionWeights, kPictureTexts,  kQuestionGroups};
        current_ = -1;
        for (int s = 0; s < kNamedSections; ++s) {
            if (!seen_[s] && SameName(name, sections[s])) {
                seen_[s] = true;
                current_ = s;
                return;
            }
        }
        if (const std::size_t n = NumberAfter(name, "Answers", readable_); n > 0) {
            // A table is made for the fields and answers a file holds only.
            if (answers_.empty()) answers_.resize(readable_);
            TRange& range = answers_[n - 1];
            if (range.Begin != kMissing) return;
            const auto here = static_cast<std::uint32_t>(keys_.size());
            range = {here, here};
            answerSection_ = n - 1;
            current_ = kAnswersSection;
        }
    }

    void OnKey(std::string_view key, std::string_view value) override {
        switch (current_) {
            case 0:
                if (const auto n = NumberAfter(key, "Help", readable_))
                    First(Table(kHelp)[n - 1], value);
                else if (const auto c = NumberAfter(key, "Context", readable_))
                    First(Table(kContext)[c - 1], value);
                break;
            case 1:
                Take(kQuestion, "Question", key, value);
                break;
            case 2:
                Take(kType, "Type", key, value);
                break;
            case 3:
                Take(kCount, "Count", key, value);
                break;
            case 4:
                Take(kRight, "RightAnswer", key, value);
                break;
            case 5:
                Take(kWeight, "Weight", key, value);
                break;
            case 6:
                Take(kPictureText, "PictureText", key, value);
                break;
            case 7:
                if (!Take(kGroup, "Group", key, value) && !Take(kNearSet, "NearSet", key, value))
                    Take(kPinned, "Pinned", key, value);
                break;
            case kAnswersSection:
                // Only answer keys: other lines of the section are never read.
                if (const auto m = NumberAfter(key, "Answer", 0x7FFFFFFF)) {
                    keys_.push_back({static_cast<std::uint32_t>(m), Offset(value)});
                    answers_[answerSection_].End = static_cast<std::uint32_t>(keys_.size());
                }
                break;
            default:
                break;
        }
    }

private:
    // Key lines are fewer than the file's bytes, which are under 4 GB.
    struct TRange {
        std::uint32_t Begin = kMissing, End = kMissing;  // kMissing: no such section
    };
    bool Take(TField field, std::string_view prefix, std::string_view key, std::string_view value) {
        const auto n = NumberAfter(key, prefix, readable_);
        if (n) First(Table(field)[n - 1], value);
        return n != 0;
    }
    std::vector<std::uint32_t>& Table(TField field) {
        if (fields_[field].empty()) fields_[field].assign(readable_, kMissing);
        return fields_[field];
    }
    std::uint32_t Offset(std::string_view value) const {
        return static_cast<std::uint32_t>(value.data() - bytes_.data());
    }
    // Sets `slot` unless an earlier line of the key did: the first line wins.
    void First(std::uint32_t& slot, std::string_view value) const {
        if (slot == kMissing) slot = Offset(value);
    }

    std::string_view bytes_;
    std::size_t readable_;
    std::vector<std::uint32_t> fields_[kFields];  // empty until a key of the field is met
    std::vector<TRange> answers_;                 // empty until an answer section is met
    std::vector<TAnswerKey> keys_;
    static constexpr int kNamedSections = 8;
    static constexpr int kAnswersSection = kNamedSections;
    bool seen_[kNamedSections] = {};
    int current_ = -1;
    std::size_t answerSection_ = 0;
};

std::string TextOr(std::string_view raw, const std::string& defaultValue) {
    return raw.data() ? Decode(raw) : defaultValue;
}

TPacketText QuestionTextOr(std::string_view raw, std::string_view defaultValue) {
    return raw.data() ? DecodeText(raw) : TPacketText(defaultValue);
}

std::string ClassicOr(std::string_view raw, std::string_view defaultValue) {
    return std::string(raw.data() ? TPrivateProfile::ClassicValue(raw) : defaultValue);
}

// Questions to scan: up to the first without a "Type" key, where reading
// stops, and no more than `number`.
std::size_t ReadableQuestions(const std::vector<std::uint32_t>& typeNumbers, std::size_t number) {
    std::vector<bool> typed(std::min(number, typeNumbers.size() + 1));
    for (std::uint32_t n : typeNumbers)
        if (n <= typed.size()) typed[n - 1] = true;
    std::size_t first = 0;
    while (first < typed.size() && typed[first]) ++first;
    return std::min(number, first + 1);
}

// The answers a question's section holds: distinct "Answer" m keys, m <= count.
std::size_t HeldAnswers(const TQuestionScan& scan, std::size_t i, std::size_t count) {
    const std::size_t lines = scan.AnswerLines(i);
    if (lines == 0) return 0;
    std::vector<bool> held(std::min(count, lines));
    std::size_t distinct = 0;
    const TQuestionScan::TAnswerKey* key = scan.AnswersBegin(i);
    for (std::size_t line = 0; line < lines; ++line, ++key) {
        if (key->Number >= 1 && key->Number <= held.size() && !held[key->Number - 1]) {
            held[key->Number - 1] = true;
            ++distinct;
        }
    }
    return distinct;
}

TPacketInfo ReadPacket(std::string_view bytes) {
    TMainScan main;
    const std::size_t lines = TPrivateProfile::Scan(bytes, main);

    TPacketInfo packet;
    packet.Title = TextOr(main.Title, DefaultTitle());
    packet.Theme = TextOr(main.Theme, "");
    packet.Settings = TestSettingsFromLines(main.SettingsLines);
    packet.Number = StrToInt(ClassicOr(main.Number, "0"));
    if (packet.Number < 0)
        Damaged("отрицательное число вопросов (" + std::to_string(packet.Number) + ")");
    // Every question needs at least its "Type" line.
    if (static_cast<std::size_t>(packet.Number) > lines)
        Damaged("указано вопросов — " + std::to_string(packet.Number) + ", а строк в файле — " +
                std::to_string(lines));

    // Reading stops at the first question without a "Type" key, so no more
    // questions than "Type" keys (and one) are ever read: the tables and the
    // package grow with the keys the file holds, not with the number it
    // states, nor with other or repeated lines of the section.
    const std::size_t readable =
        ReadableQuestions(main.TypeNumbers, static_cast<std::size_t>(packet.Number));
    std::vector<std::uint32_t>().swap(main.TypeNumbers);  // room for the questions
    // Values are found again by where they begin in the file.
    if (bytes.size() >= TQuestionScan::kMissing) Damaged("файл больше 4 ГБ");
    TQuestionScan scan(bytes, readable);
    if (readable > 0) TPrivateProfile::Scan(bytes, scan);

    using F = TQuestionScan;
    packet.Questions.Reserve(readable);
    std::vector<std::string_view> answers;
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::int64_t n = std::int64_t{i} + 1;
        TQuestProperties q;
        q.HelpFile = QuestionTextOr(scan.Field(F::kHelp, k), "");
        q.HelpContext = QuestionTextOr(scan.Field(F::kContext, k), "");
        q.Question = QuestionTextOr(scan.Field(F::kQuestion, k), "");
        // The field holds 8 bits: "256" reads as 0, "255" as -1.
        q.Type = static_cast<std::int8_t>(
            static_cast<std::uint8_t>(StrToInt(ClassicOr(scan.Field(F::kType, k), "")) & 0xFF));
        q.Count = StrToInt(ClassicOr(scan.Field(F::kCount, k), "0"));
        if (q.Count < 0)
            Damaged("у вопроса " + std::to_string(n) + " отрицательное число ответов (" +
                    std::to_string(q.Count) + ")");
        const auto written =
            static_cast<std::int64_t>(HeldAnswers(scan, k, static_cast<std::size_t>(q.Count)));
        if (q.Count > std::max(written, kAnswersWithoutKeys))
            Damaged("у вопроса " + std::to_string(n) + " указано ответов — " +
                    std::to_string(q.Count) + ", а записано — " + std::to_string(written));
        q.Answers.Resize(q.Count);
        q.RightAnswer = QuestionTextOr(scan.Field(F::kRight, k), "0");
        const std::string weight = ClassicOr(scan.Field(F::kWeight, k), "0");
        q.Weight = NearestFloat(StrToFloatAnySeparator(weight), weight);
        if (const std::string_view raw = scan.Field(F::kPictureText, k); raw.data())
            q.PictureTexts = DecodeText(raw);
        if (const std::string_view raw = scan.Field(F::kGroup, k); raw.data())
            SetQuestionGroup(q, Decode(raw));
        if (const std::string_view raw = scan.Field(F::kNearSet, k); raw.data())
            SetNearDuplicateSet(q, Decode(raw));
        if (const std::string_view raw = scan.Field(F::kPinned, k); raw.data())
            SetPinnedText(q, Decode(raw));
        if (q.Count > 0) {
            answers.assign(static_cast<std::size_t>(q.Count), std::string_view());
            const TQuestionScan::TAnswerKey* key = scan.AnswersBegin(k);
            for (std::size_t line = 0; line < scan.AnswerLines(k); ++line, ++key)
                if (key->Number >= 1 && key->Number <= answers.size())
                    First(answers[key->Number - 1], scan.ValueAt(key->Value));
            // Answers the file does not hold stay without a place of their own.
            for (std::int32_t m = 0; m < q.Count; ++m)
                if (const std::string_view raw = answers[static_cast<std::size_t>(m)]; raw.data())
                    q.Answers.Set(m, Decode(raw));
        }
        packet.Questions.Append(std::move(q));
    }
    return packet;
}

}  // namespace

TPacketInfo ParsePacket(const std::string& bytes) { return ReadPacket(bytes); }

TPacketInfo LoadPacket(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return ReadPacket("");  // a missing file reads as one without keys
    return ReadPacket(ReadWholeFile(file));
}

}  // namespace kvelta
