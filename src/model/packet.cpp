/*
 * Creates blank questions and edits the two tab-joined texts a question carries: PictureTexts,
 * with one field per picture slot, and Marks, with group, near-duplicate set and pins. A setter
 * splits the stored text, replaces one field, drops trailing empty fields and joins the rest, so
 * clearing the last one leaves an empty text. Getters split the text again on every call, as no
 * parsed form is kept. Pins are 0-based for callers but 1-based in the text.
 */
#include "model/packet.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/question_kind.h"

namespace kvelta {

TQuestProperties NewQuestion(std::int8_t type) {
    TQuestProperties question;
    question.Type = type;
    // "0" names no variant, so no choice is right until the author picks one.
    question.RightAnswer = "0";
    if (const TQuestionKind* kind = FindQuestionKind(type); kind && kind->StartEntries > 0) {
        // Count and Answers must grow together: the package writer reads Answers at each index
        // below Count.
        question.Count = kind->StartEntries;
        question.Answers.Resize(kind->StartEntries);
    }
    return question;
}

std::string PictureText(const TQuestProperties& question, std::int32_t m) {
    std::string_view rest = question.PictureTexts.View();
    for (std::int32_t i = 0; m >= 0; ++i) {
        const std::size_t tab = rest.find('\t');
        // Tested before the missing tab ends the loop, because the last field has no tab after it.
        if (i == m) return std::string(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    return {};
}

// Slots skipped on the way are filled with empty texts: "cat" with "dog" set at m = 2 becomes
// "cat\t\tdog", and clearing slot 2 again leaves "cat". A negative m changes nothing.
void SetPictureText(TQuestProperties& question, std::int32_t m, std::string_view text) {
    if (m < 0) return;
    std::vector<std::string> texts;
    std::string_view rest = question.PictureTexts.View();
    while (!rest.empty()) {
        const std::size_t tab = rest.find('\t');
        texts.emplace_back(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    if (texts.size() <= static_cast<std::size_t>(m)) texts.resize(static_cast<std::size_t>(m) + 1);
    std::string& slot = texts[static_cast<std::size_t>(m)];
    slot.assign(text);
    // A tab left inside a description would split it and shift the texts of all later slots.
    for (char& c : slot)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += '\t';
        joined += texts[i];
    }
    question.PictureTexts = joined;
}

namespace {

// Marks parts: 0 group, 1 near-duplicate set, 2 pins.
constexpr std::size_t kMarkParts = 3;
// Options of a question never exceed what the file reader accepts.
constexpr std::int32_t kMaxPinnedOption = 64;

// The result has kMarkParts entries even for an empty text, so callers index it unchecked.
// Anything after a third tab is dropped.
std::vector<std::string> SplitMarks(std::string_view rest) {
    std::vector<std::string> parts(kMarkParts);
    for (std::size_t i = 0; i < kMarkParts && !rest.empty(); ++i) {
        const std::size_t tab = rest.find('\t');
        parts[i].assign(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    return parts;
}

// Leading empty parts are kept, since position tells the parts apart: pins "3" on an unmarked
// question are stored as "\t\t3".
void SetMark(TQuestProperties& question, std::size_t part, std::string_view text) {
    std::vector<std::string> parts = SplitMarks(question.Marks.View());
    std::string& slot = parts[part];
    slot.assign(text);
    for (char& c : slot)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    // Names compare as the teacher sees them: blanks around one do not count.
    const auto first = slot.find_first_not_of(' ');
    // A text of blanks alone becomes empty here and so counts as no mark.
    slot = first == std::string::npos ? std::string() : slot.substr(first);
    while (!slot.empty() && slot.back() == ' ') slot.pop_back();
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += '\t';
        joined += parts[i];
    }
    question.Marks = joined;
}

}  // namespace

std::string QuestionGroup(const TQuestProperties& question) {
    return SplitMarks(question.Marks.View())[0];
}

void SetQuestionGroup(TQuestProperties& question, std::string_view group) {
    SetMark(question, 0, group);
}

std::string NearDuplicateSet(const TQuestProperties& question) {
    return SplitMarks(question.Marks.View())[1];
}

void SetNearDuplicateSet(TQuestProperties& question, std::string_view set) {
    SetMark(question, 1, set);
}

// Any non-digit ends a number, so "3 1 3 70" gives 0 and 2: the repeat and the 70 are dropped.
std::vector<std::int32_t> PinnedOptions(const TQuestProperties& question) {
    std::vector<std::int32_t> pins;
    const std::string text = SplitMarks(question.Marks.View())[2];
    // One bit per option, which is why kMaxPinnedOption cannot exceed 64 without a wider set.
    std::uint64_t seen = 0;
    std::int32_t value = 0;
    bool inNumber = false;
    auto flush = [&] {
        if (inNumber && value >= 1 && value <= kMaxPinnedOption) {
            const std::uint64_t bit = std::uint64_t{1} << (value - 1);
            if ((seen & bit) == 0) pins.push_back(value - 1);
            seen |= bit;
        }
        inNumber = false;
        value = 0;
    };
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            inNumber = true;
            // Digits stop counting once the value passes the limit, so a long run cannot overflow:
            // "99999" stays at 99 and is refused.
            if (value <= kMaxPinnedOption) value = value * 10 + (c - '0');
        } else {
            flush();
        }
    }
    // A number at the very end has no character after it to flush it.
    flush();
    // IsPinned and SetPinned search this list by halves and need it ascending.
    std::sort(pins.begin(), pins.end());
    return pins;
}

bool IsPinned(const TQuestProperties& question, std::int32_t m) {
    const auto pins = PinnedOptions(question);
    return std::binary_search(pins.begin(), pins.end(), m);
}

void SetPinned(TQuestProperties& question, std::int32_t m, bool pinned) {
    if (m < 0 || m >= kMaxPinnedOption) return;
    auto pins = PinnedOptions(question);
    const auto at = std::lower_bound(pins.begin(), pins.end(), m);
    const bool has = at != pins.end() && *at == m;
    // At most one of the two edits runs, so `at` is still valid when used.
    if (pinned && !has) pins.insert(at, m);
    if (!pinned && has) pins.erase(at);
    std::string text;
    for (std::int32_t p : pins) {
        if (!text.empty()) text += ' ';
        text += std::to_string(p + 1);
    }
    SetMark(question, 2, text);
}

std::string PinnedText(const TQuestProperties& question) {
    return SplitMarks(question.Marks.View())[2];
}

// Replaces the old pins rather than adding to them. The scratch question lets PinnedOptions filter
// the raw text first, so "5, 2 99 2" is stored as "2 5".
void SetPinnedText(TQuestProperties& question, std::string_view text) {
    TQuestProperties scratch;
    SetMark(scratch, 2, text);
    SetMark(question, 2, "");
    for (std::int32_t p : PinnedOptions(scratch)) SetPinned(question, p, true);
}

// A code without an entry in the kind table gives "" instead of a null pointer.
const char* TypeLabelUtf8(std::int8_t type) {
    const TQuestionKind* kind = FindQuestionKind(type);
    return kind ? kind->LabelUtf8 : "";
}

const char* TypeNameUtf8(std::int8_t type) {
    const TQuestionKind* kind = FindQuestionKind(type);
    return kind ? kind->NameUtf8 : "";
}

}  // namespace kvelta
