// The question types, each described once, and the registry of them.

#include <algorithm>
#include <array>

#include "model/answer_text.h"
#include "model/question_kind.h"
#include "platform/number_text.h"

namespace kvelta {

namespace {

// ---- shared by the types ----

// " -> " and "; " in Windows-1251 (the arrow is not in the code page).
constexpr const char* Joins = " - ";
constexpr const char* RowBreak = "; ";

// "Рисунок " in Windows-1251.
constexpr const char* PictureWord = "\xD0\xE8\xF1\xF3\xED\xEE\xEA ";

bool IsNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// ---- choice: select from text, select from pictures ----

bool JudgeChoice(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.CheckedSlot) return false;
    // Converted only once a choice is made, so a malformed RightAnswer shows
    // its conversion error exactly when the student answers.
    return StrToInt(question.RightAnswer) == static_cast<std::int64_t>(*answer.CheckedSlot) + 1;
}

// The option by its 1-based number: "2) text", or for pictures "Рисунок 2";
// "" when the number names nothing.
std::string OptionText(const TQuestProperties& question, long long number) {
    if (number < 1 || number > question.Count) return {};
    const std::string& entry = question.Answers[static_cast<std::int32_t>(number - 1)];
    if (HoldsPictures(question))
        return entry.empty() ? std::string() : PictureWord + std::to_string(number);
    return std::to_string(number) + ") " + entry;
}

std::string GivenChoice(const TQuestProperties& question, const TStudentAnswer& given) {
    return given.CheckedSlot ? OptionText(question, *given.CheckedSlot + 1) : std::string();
}

std::string RightChoice(const TQuestProperties& question) {
    const std::string key = Trim(question.RightAnswer);
    const std::string option = IsNumber(key) ? OptionText(question, std::stoll(key)) : "";
    return option.empty() ? key : option;
}

// ---- completion ----

// Both sides are read the same way, so the key written with "ё", a double
// blank or a closing full stop still accepts the plain spelling, and back.
bool JudgeCompletion(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.Text) return false;
    return CompletionForm(*answer.Text) == CompletionForm(question.RightAnswer);
}

std::string GivenCompletion(const TQuestProperties&, const TStudentAnswer& given) {
    return given.Text ? Trim(*given.Text) : std::string();
}

std::string RightCompletion(const TQuestProperties& question) { return Trim(question.RightAnswer); }

// ---- matching ----

bool JudgeMatching(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (answer.Texts.empty()) return false;
    std::string rest = Trim(question.RightAnswer);
    for (const std::string& typed : answer.Texts) {
        const std::string expected = CutField(rest, ';');
        if (MatchingForm(typed) != MatchingForm(expected)) return false;
    }
    return true;
}

std::vector<std::string> Items(std::string text) {
    std::vector<std::string> items;
    text = Trim(text);
    // Eight rows at most, as the tester shows them.
    for (int i = 0; i < 8; ++i) items.push_back(Trim(CutField(text, ';')));
    return items;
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

std::string GivenMatching(const TQuestProperties& question, const TStudentAnswer& given) {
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

std::string RightMatching(const TQuestProperties& question) {
    const std::string key = Trim(question.RightAnswer);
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

// ---- sequence ----

// Compared element by element: "10,1,2" is three elements on either side,
// whatever separators each side uses.
bool JudgeSequence(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.Text) return false;
    return SequenceElements(*answer.Text) == SequenceElements(question.RightAnswer);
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

std::string GivenSequence(const TQuestProperties& question, const TStudentAnswer& given) {
    return given.Text ? SequenceText(question, *given.Text) : std::string();
}

std::string RightSequence(const TQuestProperties& question) {
    return SequenceText(question, Trim(question.RightAnswer));
}

// ---- several right options ----

// Ascending numbers without repeats out of a text of decimal numbers and
// other characters (blanks, commas), whatever separates them.
std::vector<int> Numbers(std::string_view text) {
    std::vector<int> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (value < 1000000) value = value * 10 + (text[i] - '0');
            ++i;
        }
        numbers.push_back(static_cast<int>(value));
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool JudgeSeveral(const TQuestProperties& question, const TStudentAnswer& answer) {
    const TSeveralKey key = ReadSeveralKey(question.RightAnswer);
    return !key.Right.empty() && ChosenOptions(answer) == key.Right;
}

// Each right option chosen adds 1/R of the weight, each wrong one takes
// 1/(Count - R) away, so choosing every option earns nothing; never below zero.
double CreditSeveral(const TQuestProperties& question, const TStudentAnswer& answer) {
    const TSeveralKey key = ReadSeveralKey(question.RightAnswer);
    if (!key.Partial) return 0;
    int rights = 0;
    for (int n : key.Right)
        if (n >= 1 && n <= question.Count) ++rights;
    if (rights == 0) return 0;
    const int wrongs = question.Count - rights;
    int rightChosen = 0, wrongChosen = 0;
    for (int n : ChosenOptions(answer)) {
        if (n < 1 || n > question.Count) continue;
        if (std::binary_search(key.Right.begin(), key.Right.end(), n))
            ++rightChosen;
        else
            ++wrongChosen;
    }
    double share = static_cast<double>(rightChosen) / rights;
    if (wrongs > 0) share -= static_cast<double>(wrongChosen) / wrongs;
    return std::clamp(share, 0.0, 1.0);
}

std::string OptionsText(const TQuestProperties& question, const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) text += RowBreak;
        const std::string option = OptionText(question, n);
        text += option.empty() ? std::to_string(n) : option;
    }
    return text;
}

std::string GivenSeveral(const TQuestProperties& question, const TStudentAnswer& given) {
    return OptionsText(question, ChosenOptions(given));
}

std::string RightSeveral(const TQuestProperties& question) {
    return OptionsText(question, ReadSeveralKey(question.RightAnswer).Right);
}

// ---- the registry ----

constexpr const char* AikenOnlyText = "Aiken переносит только выбор из текста";

constexpr TQuestionKind SelectText{
    .Code = qtSelectText,
    .NameUtf8 = "Выбор из текста",
    .LabelUtf8 = " - Выбор из текста",
    .ServiceName = "select_text",
    .Shape = TAnswerShape::Choice,
    .Entries = TEntryUse::Options,
    .StartEntries = 0,
    .FixedSlots = 0,
    .Judge = JudgeChoice,
    .GivenText = GivenChoice,
    .RightText = RightChoice,
    .Moodle = {TExchangeForm::TextChoice},
    .Gift = {TExchangeForm::TextChoice},
    .Aiken = {TExchangeForm::TextChoice},
    .Shuffle = TShuffleUse::Entries,
};

constexpr TQuestionKind SelectPicture{
    .Code = qtSelectPicture,
    .NameUtf8 = "Выбор из картинок",
    .LabelUtf8 = " - Выбор из картинок",
    .ServiceName = "select_picture",
    .Shape = TAnswerShape::Choice,
    .Entries = TEntryUse::Pictures,
    .StartEntries = PictureSlotCount,
    .FixedSlots = PictureSlotCount,
    .Judge = JudgeChoice,
    .GivenText = GivenChoice,
    .RightText = RightChoice,
    .Moodle = {TExchangeForm::PictureChoice},
    .Gift = {TExchangeForm::None, "выбор из картинок в GIFT не переносится"},
    .Aiken = {TExchangeForm::None, AikenOnlyText},
    .Shuffle = TShuffleUse::Entries,
};

constexpr TQuestionKind Completion{
    .Code = qtCompletion,
    .NameUtf8 = "Дополнение",
    .LabelUtf8 = " - Дополнение",
    .ServiceName = "completion",
    .Shape = TAnswerShape::Text,
    .Entries = TEntryUse::Unused,
    .StartEntries = 0,
    .FixedSlots = 0,
    .Judge = JudgeCompletion,
    .GivenText = GivenCompletion,
    .RightText = RightCompletion,
    .Moodle = {TExchangeForm::ShortAnswer},
    .Gift = {TExchangeForm::ShortAnswer},
    .Aiken = {TExchangeForm::None, AikenOnlyText},
};

constexpr TQuestionKind Matching{
    .Code = qtMatching,
    .NameUtf8 = "Соответствие",
    .LabelUtf8 = " - Соответствие",
    .ServiceName = "matching",
    .Shape = TAnswerShape::Rows,
    .Entries = TEntryUse::Columns,
    .StartEntries = 0,
    .FixedSlots = 0,
    .Judge = JudgeMatching,
    .GivenText = GivenMatching,
    .RightText = RightMatching,
    .Moodle = {TExchangeForm::Matching},
    .Gift = {TExchangeForm::Matching},
    .Aiken = {TExchangeForm::None, AikenOnlyText},
    .Shuffle = TShuffleUse::RightColumn,
};

constexpr TQuestionKind Sequence{
    .Code = qtSequence,
    .NameUtf8 = "Последовательность",
    .LabelUtf8 = " - Последовательность",
    .ServiceName = "sequence",
    .Shape = TAnswerShape::Text,
    .Entries = TEntryUse::Elements,
    .StartEntries = 0,
    .FixedSlots = 0,
    .Judge = JudgeSequence,
    .GivenText = GivenSequence,
    .RightText = RightSequence,
    .Moodle = {TExchangeForm::Ordering},
    .Gift = {TExchangeForm::Ordering},
    .Aiken = {TExchangeForm::None, AikenOnlyText},
};

// The pupil's answer is the text of the chosen options' numbers ("1 3"),
// so it travels, is stored and is reviewed as a typed answer does; "" is
// no answer.
constexpr TQuestionKind SeveralRight{
    .Code = qtSeveralRight,
    .NameUtf8 = "Несколько верных ответов",
    .LabelUtf8 = " - Несколько верных ответов",
    .ServiceName = "select_several",
    .Shape = TAnswerShape::Text,
    .Entries = TEntryUse::Options,
    .StartEntries = 0,
    .FixedSlots = 0,
    .Judge = JudgeSeveral,
    .GivenText = GivenSeveral,
    .RightText = RightSeveral,
    .Credit = CreditSeveral,
    .Moodle = {TExchangeForm::SeveralChoice},
    .Gift = {TExchangeForm::SeveralChoice},
    .Aiken = {TExchangeForm::None, AikenOnlyText},
    .NewerThanOlderVersions = true,
};

// In the order of the codes: the code is the index of the type dialog's choice.
constexpr std::array Kinds{SelectText, SelectPicture, Completion, Matching, Sequence, SeveralRight};

static_assert([] {
    for (std::size_t i = 0; i < Kinds.size(); ++i)
        if (Kinds[i].Code != static_cast<std::int8_t>(i)) return false;
    return true;
}());

}  // namespace

std::span<const TQuestionKind> QuestionKinds() { return Kinds; }

const TQuestionKind* FindQuestionKind(std::int32_t code) {
    if (code < 0 || static_cast<std::size_t>(code) >= Kinds.size()) return nullptr;
    return &Kinds[static_cast<std::size_t>(code)];
}

TSeveralKey ReadSeveralKey(std::string_view rightAnswer) {
    TSeveralKey key;
    const std::string text = Trim(rightAnswer);
    key.Partial = !text.empty() && text.front() == '%';
    key.Right = Numbers(key.Partial ? std::string_view(text).substr(1) : std::string_view(text));
    return key;
}

std::string SeveralKeyText(const TSeveralKey& key) {
    return (key.Partial ? "%" : "") + ChosenText(key.Right);
}

std::vector<int> ChosenOptions(const TStudentAnswer& answer) {
    return answer.Text ? Numbers(*answer.Text) : std::vector<int>{};
}

std::string ChosenText(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) text += ' ';
        text += std::to_string(n);
    }
    return text;
}

bool OlderVersionsRefuse(const TPacketInfo& packet) {
    for (std::int32_t i = 0; i < packet.Questions.Length(); ++i) {
        const TQuestionKind* kind = FindQuestionKind(packet.Questions[i].Type);
        if (kind && kind->NewerThanOlderVersions) return true;
    }
    return false;
}

bool HoldsPictures(const TQuestProperties& question) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    return kind && kind->Entries == TEntryUse::Pictures;
}

}  // namespace kvelta
