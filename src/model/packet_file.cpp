#include "model/packet_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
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

// The file a picture answer names. Relative names are taken from the current
// directory; names from case-blind systems may differ in case, and a relative
// "pics\cat.bmp" of an older package means the directory "pics".
fs::path PictureSource(const std::string& answer) {
    const fs::path direct = ResolveCaseInsensitive(PathFromCp1251(answer));
    std::error_code ec;
    if (fs::exists(direct, ec) || answer.find('\\') == std::string::npos) return direct;
    const bool drive = answer.size() >= 2 && answer[1] == ':';
    if (drive || answer.front() == '\\') return direct;  // another machine's disk
    std::string slashed = answer;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return ResolveCaseInsensitive(PathFromCp1251(slashed));
}

std::string BuildFrom(TPrivateProfile profile, const TPacketInfo& packet, char decimalSeparator) {
    for (auto section : {kHelpFiles, kQuestions, kQuestionTypes, kCounts, kRightAnswers,
                         kQuestionWeights})
        profile.EraseSection(section);

    WriteText(profile, kMainInformation, "TestTitle", packet.Title);
    WriteText(profile, kMainInformation, "TestTheme", packet.Theme);
    profile.WriteString(kMainInformation, "Number", IntToStr(packet.Number));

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
        for (std::int32_t m = 1; m <= q.Count; ++m) {
            const std::string& answer = q.Answers[m - 1];
            WriteText(profile, answers, Numbered("Answer", m),
                      q.Type == qtSelectPicture && !answer.empty() ? BareFileName(answer) : answer);
        }
    }
    return profile.Serialize();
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
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        TQuestProperties& q = packet.Questions[i];
        if (q.Type != qtSelectPicture) continue;
        for (std::int32_t m = 0; m < q.Count; ++m) {
            std::string& answer = q.Answers[m];
            if (answer.empty()) continue;
            const std::string name = BareFileName(answer);
            if (!name.empty()) {
                const fs::path source = PictureSource(answer);
                if (IsPictureFile(source))
                    (void)CopyFileNoOverwrite(source, directory / PathFromCp1251(name));
            }
            answer = name;
        }
    }
}

namespace {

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

    // Questions are read one by one, so a number the file does not back up
    // ends at the first missing "Type" key instead of in a huge allocation.
    const std::size_t typed = profile.KeyCount(kQuestionTypes);
    packet.Questions.Reserve(std::min<std::size_t>(static_cast<std::size_t>(packet.Number), typed));
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const std::int64_t n = std::int64_t{i} + 1;
        TQuestProperties q;
        q.HelpFile = ReadText(profile, kHelpFiles, Numbered("Help", n), "");
        q.HelpContext = ReadText(profile, kHelpFiles, Numbered("Context", n), "");
        q.Question = ReadText(profile, kQuestions, Numbered("Question", n), "");
        // The field holds 8 bits: "256" reads as 0, "255" as -1.
        q.Type = static_cast<std::int8_t>(static_cast<std::uint8_t>(
            ReadInteger(profile, kQuestionTypes, Numbered("Type", n), "") & 0xFF));
        q.Count = ReadInteger(profile, kCounts, Numbered("Count", n), "0");
        const std::string answers = Numbered("Answers", n);
        if (q.Count < 0)
            Damaged("у вопроса " + std::to_string(n) + " отрицательное число ответов (" +
                    std::to_string(q.Count) + ")");
        const auto written = static_cast<std::int64_t>(profile.KeyCount(answers));
        if (q.Count > std::max(written, kAnswersWithoutKeys))
            Damaged("у вопроса " + std::to_string(n) + " указано ответов — " +
                    std::to_string(q.Count) + ", а записано — " + std::to_string(written));
        q.Answers.Resize(q.Count);
        q.RightAnswer = ReadText(profile, kRightAnswers, Numbered("RightAnswer", n), "0");
        const std::string weight = profile.ReadString(kQuestionWeights, Numbered("Weight", n), "0");
        const double value = StrToFloatAnySeparator(weight);
        if (std::fabs(value) > static_cast<double>(FLT_MAX))
            throw EConvertError(InvalidFloatMessage(weight));
        q.Weight = static_cast<float>(value);
        for (std::int32_t m = 1; m <= q.Count; ++m)
            q.Answers[m - 1] = ReadText(profile, answers, Numbered("Answer", m), "");
        packet.Questions.Append(std::move(q));
    }
    return packet;
}

}  // namespace

TPacketInfo ParsePacket(const std::string& bytes) { return ReadPacket(TPrivateProfile::Parse(bytes)); }

TPacketInfo LoadPacket(const fs::path& file) { return ReadPacket(TPrivateProfile::Load(file)); }

}  // namespace kvelta
