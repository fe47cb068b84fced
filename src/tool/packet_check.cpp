#include "tool/packet_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>

#include "model/answer_text.h"
#include "model/question_kind.h"
#include "model/test_settings_keys.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/number_text.h"

namespace kvelta {
namespace {

std::string Quoted(const std::string& cp1251) {
    std::string text(1, '"');
    text += Cp1251ToUtf8(cp1251);
    text += '"';
    return text;
}

// The right answer as the tester converts it; nothing when the conversion fails.
std::optional<std::int32_t> RightVariant(const std::string& rightAnswer) {
    try {
        return StrToInt(rightAnswer);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// The picture windows choose the reader by the extension, so a picture under
// another name does not show either.
bool HasPictureExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = Cp1251ToLower(c);
    for (const char* known : {".bmp", ".ico", ".png", ".jpg", ".jpeg", ".gif", ".wmf", ".emf"})
        if (ext == known) return true;
    return false;
}

void CheckRightAnswer(const TQuestProperties& q, std::int32_t count,
                      const std::function<void(const std::string&)>& out,
                      const std::string& prefix) {
    const auto variant = RightVariant(q.RightAnswer);
    if (!variant || *variant < 1 || *variant > count) {
        out(prefix + "the right answer " + Quoted(q.RightAnswer) +
            (count > 0 ? " names no variant (1 to " + std::to_string(count) + ")"
                       : " names no variant (the question has none)"));
        return;
    }
    if (HoldsPictures(q) && q.Answers[*variant - 1].empty())
        out(prefix + "the right answer " + Quoted(q.RightAnswer) + " names an empty picture slot");
}

// A key that lists the right options by number (several right answers): each
// must name a filled option, and at least one must be there.
void CheckRightList(const TQuestProperties& q, std::int32_t count,
                    const std::function<void(const std::string&)>& out, const std::string& prefix) {
    const TSeveralKey key = ReadSeveralKey(q.RightAnswer);
    if (key.Right.empty()) {
        out(prefix + "the right answer " + Quoted(q.RightAnswer) + " names no variant");
        return;
    }
    for (int n : key.Right)
        if (n < 1 || n > count || Trim(q.Answers[n - 1]).empty())
            out(prefix + "the right answer " + Quoted(q.RightAnswer) + " names variant " +
                std::to_string(n) + ", which is " + (n < 1 || n > count ? "not there" : "empty"));
}

void CheckPictures(const TQuestProperties& q, std::int32_t count,
                   const std::filesystem::path& packageDir,
                   const std::function<void(const std::string&)>& out, const std::string& prefix) {
    for (std::int32_t m = 0; m < count; ++m) {
        const std::string& answer = q.Answers[m];
        if (answer.empty()) continue;
        std::filesystem::path file = PathFromCp1251(answer);
        if (file.is_relative()) file = packageDir / file;
        file = ResolveCaseInsensitive(file);
        std::error_code ec;
        const std::string which =
            prefix + "picture " + std::to_string(m + 1) + " " + Quoted(answer);
        if (!std::filesystem::is_regular_file(file, ec))
            out(which + " not found");
        else if (!HasPictureExtension(file) || !IsPictureFile(file))
            out(which + " is not a picture the application can show");
    }
}

}  // namespace

std::vector<std::string> CheckPacket(const TPacketInfo& packet,
                                     const std::filesystem::path& packageDir) {
    std::vector<std::string> warnings;
    CheckPacket(packet, packageDir,
                [&warnings](const std::string& warning) { warnings.push_back(warning); });
    return warnings;
}

void CheckPacket(const TPacketInfo& packet, const std::filesystem::path& packageDir,
                 const std::function<void(const std::string&)>& warnings) {
    std::int32_t n = 0;
    for (const TQuestProperties& q : packet.Questions) {
        ++n;
        const std::string prefix = "question " + std::to_string(n) + ": ";
        // What a question added and never filled in looks like: the pupil
        // would see an empty page or earn nothing for the right answer.
        if (Trim(q.Question).empty()) warnings(prefix + "the question has no text");
        if (q.Weight == 0.0f) warnings(prefix + "the weight is 0: a right answer earns nothing");
        const TQuestionKind* kind = FindQuestionKind(q.Type);
        if (kind && kind->Entries == TEntryUse::Options && kind->Shape == TAnswerShape::Text)
            CheckRightList(q, std::clamp(q.Count, 0, q.Answers.Length()), warnings, prefix);
        if (!kind || !kind->KeyNamesEntry()) continue;
        // Only the first Count entries are meaningful; a shorter list cannot
        // come from a load, but stay within it all the same.
        const std::int32_t count = std::clamp(q.Count, 0, q.Answers.Length());
        CheckRightAnswer(q, count, warnings, prefix);
        if (HoldsPictures(q)) CheckPictures(q, count, packageDir, warnings, prefix);
    }
    // A setting the program knows but cannot read runs the test by the
    // computer's options instead, which the teacher would not notice.
    for (const auto& [key, value] : packet.Settings.Unknown)
        if (IsTestSettingKey(key))
            warnings("test settings: " + Quoted(key + "=" + value) +
                     " is not read: the computer's options apply instead");
}

}  // namespace kvelta
