#include "model/packet_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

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

std::string Decode(std::string_view raw) {
    // The classic blanks come off first: an editor may have added some.
    constexpr std::string_view blanks = " \t\v\f\r\n";
    while (!raw.empty() && blanks.find(raw.front()) != std::string_view::npos) raw.remove_prefix(1);
    while (!raw.empty() && blanks.find(raw.back()) != std::string_view::npos) raw.remove_suffix(1);
    if (raw.substr(0, kEncodedMarker.size()) != kEncodedMarker)
        return std::string(TPrivateProfile::ClassicValue(raw));
    raw.remove_prefix(kEncodedMarker.size());
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            int high = HexDigit(raw[i + 1]);
            int low = HexDigit(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

// A text of the model, from its encoded or classic form.
std::string ReadText(const TPrivateProfile& profile, std::string_view section,
                     std::string_view key, const std::string& defaultValue) {
    const auto raw = profile.RawValue(section, key);
    return raw ? Decode(*raw) : defaultValue;
}

std::int32_t ReadInteger(const TPrivateProfile& profile, std::string_view section,
                         std::string_view key, std::string_view defaultValue) {
    return StrToInt(profile.ReadString(section, key, defaultValue));
}

void WriteText(TPrivateProfile& profile, std::string_view section, std::string_view key,
               const std::string& value) {
    if (NeedsEncoding(value))
        profile.WriteString(section, key, EncodeProfileValue(value));
    else
        profile.WriteString(section, key, value);
}

// The file a picture answer names, if there is one. Relative names are taken
// from the current directory; names from case-blind systems may differ in
// case, and a relative "pics\\cat.bmp" of an older package means the
// directory "pics". A drive or a leading "\\" names another machine's disk.
std::optional<fs::path> PictureSource(const std::string& answer, TCaseInsensitiveResolver& resolver) {
    if (auto found = resolver.Find(PathFromCp1251(answer))) return found;
    if (answer.find('\\') == std::string::npos) return std::nullopt;
    if ((answer.size() >= 2 && answer[1] == ':') || answer.front() == '\\') return std::nullopt;
    std::string slashed = answer;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return resolver.Find(PathFromCp1251(slashed));
}

constexpr std::string_view kRewrittenSections[] = {kHelpFiles,    kQuestions,   kQuestionTypes,
                                                   kCounts,       kRightAnswers, kQuestionWeights};

std::string StoredAnswer(const TQuestProperties& q, std::int32_t m) {
    const std::string& answer = q.Answers[m - 1];
    return q.Type == qtSelectPicture && !answer.empty() ? BareFileName(answer) : answer;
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

void AppendText(std::string& out, std::string_view key, std::int64_t n, const std::string& value) {
    if (NeedsEncoding(value))
        AppendKey(out, key, n, EncodeProfileValue(value));
    else
        AppendKey(out, key, n, value);
}

void AppendHeader(std::string& out, std::string_view section) {
    out += '[';
    out.append(section);
    out += "]\r\n";
}

// The file as the classic sequence of writes leaves it: erase the six
// question sections, write the main keys, then each question's keys in
// order. The erased sections come back at the end of the file, in the order
// the first question creates them, and so do the answer sections the file
// did not have; their lines are a plain function of the package and are
// produced directly. Answer sections the file has are edited in place.
std::string BuildFrom(TPrivateProfile profile, const TPacketInfo& packet, char decimalSeparator) {
    for (auto section : kRewrittenSections) profile.EraseSection(section);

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
        each([&](const TQuestProperties& q, std::int64_t n) { AppendText(out, "Question", n, q.Question); });
        AppendHeader(out, kQuestionTypes);
        each([&](const TQuestProperties& q, std::int64_t n) { AppendKey(out, "Type", n, IntToStr(q.Type)); });
        AppendHeader(out, kCounts);
        each([&](const TQuestProperties& q, std::int64_t n) { AppendKey(out, "Count", n, IntToStr(q.Count)); });
        AppendHeader(out, kRightAnswers);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendText(out, "RightAnswer", n, q.RightAnswer);
        });
        AppendHeader(out, kQuestionWeights);
        each([&](const TQuestProperties& q, std::int64_t n) {
            AppendKey(out, "Weight", n, FloatToStr(static_cast<double>(q.Weight), decimalSeparator));
        });
    }
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        if (!newAnswerSection[static_cast<std::size_t>(i)]) continue;
        const TQuestProperties& q = packet.Questions[i];
        AppendHeader(out, Numbered("Answers", std::int64_t{i} + 1));
        for (std::int32_t m = 1; m <= q.Count; ++m) AppendText(out, "Answer", m, StoredAnswer(q, m));
    }
    return out;
}

}  // namespace

std::string EncodeProfileValue(const std::string& value) {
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

std::string DecodeProfileValue(const std::string& rawValue) { return Decode(rawValue); }

std::string BuildPacketFile(const TPacketInfo& packet, const std::string& existingBytes,
                            char decimalSeparator) {
    return BuildFrom(TPrivateProfile::Parse(existingBytes), packet, decimalSeparator);
}

void SavePacket(TPacketInfo& packet, const fs::path& file, const TRegionalSettings& settings) {
    // One read of the old file; sections the application does not write survive.
    std::string existing;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        try {
            existing = ReadWholeFile(file);
        } catch (const EDamagedFile&) {
            throw EWriteError(UnableToWriteMessage(file.string()));
        }
    } else if (errno != ENOENT) {
        throw EWriteError(UnableToWriteMessage(file.string()));
    }
    WriteFileAtomically(file,
                        BuildFrom(TPrivateProfile::Parse(std::move(existing)), packet,
                                  settings.DecimalSeparator));

    // Pictures go beside the package only once it is written. Only picture
    // files are copied, and never over an existing file; a failed copy is
    // not reported, the answer becomes the bare name all the same.
    const fs::path directory = file.parent_path();
    TCaseInsensitiveResolver resolver;
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        TQuestProperties& q = packet.Questions[i];
        if (q.Type != qtSelectPicture) continue;
        for (std::int32_t m = 0; m < q.Count; ++m) {
            std::string& answer = q.Answers[m];
            if (answer.empty()) continue;
            const std::string name = BareFileName(answer);
            if (!name.empty()) {
                const auto source = PictureSource(answer, resolver);
                if (source && IsPictureFile(*source))
                    (void)CopyFileNoOverwrite(*source, directory / PathFromCp1251(name));
            }
            answer = name;
        }
    }
}

namespace {

// The first value of each key "<prefix><n>", 1 <= n <= limit, of a section, as
// looking up each of those keys would find them, in one pass over the section
// instead of one lookup per key. Entries without a key have no data.
struct TNumbered {
    std::string_view Prefix;
    std::vector<std::string_view> Values;
};

void CollectNumbered(const TPrivateProfile& profile, std::string_view section,
                     std::initializer_list<TNumbered*> keys, std::size_t limit) {
    for (TNumbered* k : keys) k->Values.assign(limit, std::string_view());
    if (limit == 0) return;
    profile.ForEachKey(section, [&](std::string_view key, std::string_view value) {
        for (TNumbered* k : keys) {
            const std::string_view prefix = k->Prefix;
            if (key.size() <= prefix.size() || key.size() > prefix.size() + 10) continue;
            bool same = true;
            for (std::size_t i = 0; i < prefix.size() && same; ++i)
                same = Cp1251ToLower(key[i]) == Cp1251ToLower(prefix[i]);
            if (!same || key[prefix.size()] == '0') continue;
            std::uint64_t n = 0;
            for (std::size_t i = prefix.size(); i < key.size() && same; ++i) {
                same = key[i] >= '0' && key[i] <= '9';
                n = n * 10 + static_cast<std::uint64_t>(key[i] - '0');
            }
            if (!same || n == 0 || n > limit) continue;
            std::string_view& slot = k->Values[n - 1];
            if (slot.data() == nullptr) slot = value;  // the first line of a key wins
            return;
        }
    });
}

std::string TextOf(const TNumbered& k, std::size_t i, const std::string& defaultValue) {
    return i < k.Values.size() && k.Values[i].data() ? Decode(k.Values[i]) : defaultValue;
}

std::string ClassicOf(const TNumbered& k, std::size_t i, std::string_view defaultValue) {
    return std::string(i < k.Values.size() && k.Values[i].data()
                           ? TPrivateProfile::ClassicValue(k.Values[i])
                           : defaultValue);
}

TPacketInfo ReadPacket(const TPrivateProfile& profile) {
    TPacketInfo packet;
    packet.Title = ReadText(profile, kMainInformation, "TestTitle", DefaultTitle());
    packet.Theme = ReadText(profile, kMainInformation, "TestTheme", "");
    packet.Number = ReadInteger(profile, kMainInformation, "Number", "0");
    if (packet.Number < 0)
        Damaged("отрицательное число вопросов (" + std::to_string(packet.Number) + ")");
    // Every question needs at least its "Type" line.
    if (static_cast<std::size_t>(packet.Number) > profile.LineCount())
        Damaged("указано вопросов — " + std::to_string(packet.Number) + ", а строк в файле — " +
                std::to_string(profile.LineCount()));

    // Reading stops at the first question without a "Type" key, so no more
    // questions than "Type" lines (and one) are ever read: the tables and the
    // package grow with the file, not with the number it states.
    const std::size_t readable = std::min<std::size_t>(static_cast<std::size_t>(packet.Number),
                                                       profile.KeyCount(kQuestionTypes) + 1);
    TNumbered help{"Help", {}}, context{"Context", {}}, question{"Question", {}},
        type{"Type", {}}, count{"Count", {}}, right{"RightAnswer", {}}, weight{"Weight", {}},
        answer{"Answer", {}};
    CollectNumbered(profile, kHelpFiles, {&help, &context}, readable);
    CollectNumbered(profile, kQuestions, {&question}, readable);
    CollectNumbered(profile, kQuestionTypes, {&type}, readable);
    CollectNumbered(profile, kCounts, {&count}, readable);
    CollectNumbered(profile, kRightAnswers, {&right}, readable);
    CollectNumbered(profile, kQuestionWeights, {&weight}, readable);

    packet.Questions.Reserve(readable);
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::int64_t n = std::int64_t{i} + 1;
        TQuestProperties q;
        q.HelpFile = TextOf(help, k, "");
        q.HelpContext = TextOf(context, k, "");
        q.Question = TextOf(question, k, "");
        // The field holds 8 bits: "256" reads as 0, "255" as -1.
        q.Type = static_cast<std::int8_t>(
            static_cast<std::uint8_t>(StrToInt(ClassicOf(type, k, "")) & 0xFF));
        q.Count = StrToInt(ClassicOf(count, k, "0"));
        const std::string answers = Numbered("Answers", n);
        if (q.Count < 0)
            Damaged("у вопроса " + std::to_string(n) + " отрицательное число ответов (" +
                    std::to_string(q.Count) + ")");
        const auto written = static_cast<std::int64_t>(profile.KeyCount(answers));
        if (q.Count > std::max(written, kAnswersWithoutKeys))
            Damaged("у вопроса " + std::to_string(n) + " указано ответов — " +
                    std::to_string(q.Count) + ", а записано — " + std::to_string(written));
        q.Answers.Resize(q.Count);
        q.RightAnswer = TextOf(right, k, "0");
        const std::string weightText = ClassicOf(weight, k, "0");
        const double value = StrToFloatAnySeparator(weightText);
        if (std::fabs(value) > static_cast<double>(FLT_MAX))
            throw EConvertError(InvalidFloatMessage(weightText));
        q.Weight = static_cast<float>(value);
        if (q.Count > 0) {
            CollectNumbered(profile, answers, {&answer}, static_cast<std::size_t>(q.Count));
            for (std::int32_t m = 0; m < q.Count; ++m)
                q.Answers[m] = TextOf(answer, static_cast<std::size_t>(m), "");
        }
        packet.Questions.Append(std::move(q));
    }
    return packet;
}

}  // namespace

TPacketInfo ParsePacket(const std::string& bytes) { return ReadPacket(TPrivateProfile::Parse(bytes)); }

TPacketInfo LoadPacket(const fs::path& file) { return ReadPacket(TPrivateProfile::Load(file)); }

}  // namespace kvelta
