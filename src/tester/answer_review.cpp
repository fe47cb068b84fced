#include "tester/answer_review.h"

#include <vector>

#include "model/answer_text.h"
#include "tester/answer_sheet.h"

namespace kvelta {

namespace {

// " -> " and "; " in Windows-1251 (the arrow is not in the code page).
constexpr const char* Joins = " - ";
constexpr const char* RowBreak = "; ";

std::vector<std::string> Items(std::string text) {
    std::vector<std::string> items;
    text = Trim(text);
    // Eight rows at most, as the tester shows them.
    for (int i = 0; i < 8; ++i) items.push_back(Trim(CutField(text, ';')));
    return items;
}

// The option of a select question by its 1-based number: "2) text", or for
// pictures "Рисунок 2"; "" when the number names nothing.
std::string OptionText(const TQuestProperties& question, long long number) {
    if (number < 1 || number > question.Count) return {};
    const std::string& entry = question.Answers[static_cast<std::int32_t>(number - 1)];
    if (question.Type == qtSelectPicture)
        return entry.empty() ? std::string()
                             : "\xD0\xE8\xF1\xF3\xED\xEE\xEA " + std::to_string(number);
    return std::to_string(number) + ") " + entry;
}

bool IsNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A matching letter ("a".."h") as "b) text"; the letter alone when it names
// no item.
std::string RightItem(const std::vector<std::string>& rights, char letter) {
    const int at = letter - 'a';
    std::string text(1, letter);
    text += ')';
    if (at >= 0 && at < static_cast<int>(rights.size()) &&
        !rights[static_cast<std::size_t>(at)].empty())
        text += ' ' + rights[static_cast<std::size_t>(at)];
    return text;
}

// A matching row: "1) left - b) right, c) right".
std::string MatchingRow(int row, const std::string& left, const std::vector<std::string>& rights,
                        const std::string& letters) {
    std::string text = std::to_string(row) + ") " + left + Joins;
    bool first = true;
    for (char c : MatchingForm(letters)) {
        if (!first) text += ", ";
        text += RightItem(rights, c);
        first = false;
    }
    if (first) text += '?';
    return text;
}

// The elements of a sequence answer in its order: their texts where the
// answer names them by number, the answer's own piece otherwise.
std::string SequenceText(const TQuestProperties& question, const std::string& answer) {
    std::string text;
    for (const std::string& element : SequenceElements(answer)) {
        if (!text.empty()) text += Joins;
        if (IsNumber(element)) {
            const long long number = std::stoll(element);
            if (number >= 1 && number <= question.Count) {
                text += question.Answers[static_cast<std::int32_t>(number - 1)];
                continue;
            }
        }
        text += element;
    }
    return text;
}

}  // namespace

TReviewRule ReviewRule(bool examMode, bool studentSession, bool showRightAnswers) {
    if (examMode) return {};
    return {showRightAnswers || !studentSession, showRightAnswers};
}

std::string GivenAnswerText(const TQuestProperties& question, const TStudentAnswer& given) {
    if (!IsAnswered(given)) return {};
    switch (question.Type) {
        case qtSelectText:
        case qtSelectPicture:
            return given.CheckedSlot ? OptionText(question, *given.CheckedSlot + 1) : std::string();
        case qtCompletion:
            return given.Text ? Trim(*given.Text) : std::string();
        case qtMatching: {
            if (question.Answers.Length() < 2) return {};
            const std::vector<std::string> lefts = Items(question.Answers[0]);
            const std::vector<std::string> rights = Items(question.Answers[1]);
            std::string text;
            std::size_t slot = 0;
            for (std::size_t row = 0; row < lefts.size(); ++row) {
                if (lefts[row].empty()) continue;
                const std::string letters = slot < given.Texts.size() ? given.Texts[slot] : "";
                ++slot;
                if (Trim(letters).empty()) continue;
                if (!text.empty()) text += RowBreak;
                text += MatchingRow(static_cast<int>(row) + 1, lefts[row], rights, letters);
            }
            return text;
        }
        case qtSequence:
            return given.Text ? SequenceText(question, *given.Text) : std::string();
        default:
            return {};
    }
}

std::string RightAnswerText(const TQuestProperties& question) {
    const std::string key = Trim(question.RightAnswer);
    switch (question.Type) {
        case qtSelectText:
        case qtSelectPicture: {
            const std::string option = IsNumber(key) ? OptionText(question, std::stoll(key)) : "";
            return option.empty() ? key : option;
        }
        case qtCompletion:
            return key;
        case qtMatching: {
            if (question.Answers.Length() < 2) return key;
            const std::vector<std::string> lefts = Items(question.Answers[0]);
            const std::vector<std::string> rights = Items(question.Answers[1]);
            std::string pieces = key;
            std::string text;
            for (std::size_t row = 0; row < lefts.size(); ++row) {
                if (lefts[row].empty()) continue;
                const std::string letters = Trim(CutField(pieces, ';'));
                if (!text.empty()) text += RowBreak;
                text += MatchingRow(static_cast<int>(row) + 1, lefts[row], rights, letters);
            }
            return text;
        }
        case qtSequence:
            return SequenceText(question, key);
        default:
            return key;
    }
}

}  // namespace kvelta
