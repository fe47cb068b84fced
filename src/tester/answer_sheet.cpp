#include "tester/answer_sheet.h"

#include <stdexcept>

#include "model/answer_text.h"

namespace kvelta {

namespace {

bool SameAnswer(const TStudentAnswer& a, const TStudentAnswer& b) {
    return a.CheckedSlot == b.CheckedSlot && a.Text == b.Text && a.Texts == b.Texts;
}

std::string NumberList(const std::vector<std::int32_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

}  // namespace

bool IsAnswered(const TStudentAnswer& answer) {
    if (answer.CheckedSlot) return true;
    if (answer.Text && !Trim(*answer.Text).empty()) return true;
    for (const std::string& text : answer.Texts)
        if (!Trim(text).empty()) return true;
    return false;
}

void TAnswerSheet::Start(std::vector<std::int32_t> order) {
    entries_.clear();
    entries_.reserve(order.size());
    for (std::int32_t question : order) {
        TSheetEntry entry;
        entry.Question = question;
        entries_.push_back(std::move(entry));
    }
    position_ = 0;
    if (!entries_.empty()) entries_.front().Seen = true;
}

const TSheetEntry& TAnswerSheet::Entry(std::int32_t position) const {
    if (position < 0 || position >= Count())
        throw std::out_of_range("answer sheet position " + std::to_string(position));
    return entries_[static_cast<std::size_t>(position)];
}

std::int32_t TAnswerSheet::PositionOf(std::int32_t question) const {
    for (std::int32_t p = 0; p < Count(); ++p)
        if (entries_[static_cast<std::size_t>(p)].Question == question) return p;
    return -1;
}

bool TAnswerSheet::GoTo(std::int32_t position) {
    if (position < 0 || position >= Count()) return false;
    position_ = position;
    entries_[static_cast<std::size_t>(position)].Seen = true;
    return true;
}

bool TAnswerSheet::SetAnswer(std::int32_t position, const TStudentAnswer& answer) {
    TSheetEntry& entry = entries_.at(static_cast<std::size_t>(position));
    if (SameAnswer(entry.Answer, answer)) return false;
    entry.Answer = answer;
    return true;
}

void TAnswerSheet::SetFlagged(std::int32_t position, bool flagged) {
    entries_.at(static_cast<std::size_t>(position)).Flagged = flagged;
}

void TAnswerSheet::SetHintUsed(std::int32_t position) {
    entries_.at(static_cast<std::size_t>(position)).HintUsed = true;
}

std::vector<std::int32_t> TAnswerSheet::Unanswered() const {
    std::vector<std::int32_t> numbers;
    for (std::int32_t p = 0; p < Count(); ++p)
        if (!IsAnswered(entries_[static_cast<std::size_t>(p)].Answer)) numbers.push_back(p + 1);
    return numbers;
}

std::vector<std::int32_t> TAnswerSheet::Flagged() const {
    std::vector<std::int32_t> numbers;
    for (std::int32_t p = 0; p < Count(); ++p)
        if (entries_[static_cast<std::size_t>(p)].Flagged) numbers.push_back(p + 1);
    return numbers;
}

std::string TAnswerSheet::SummaryUtf8() const {
    const std::vector<std::int32_t> unanswered = Unanswered();
    const std::vector<std::int32_t> flagged = Flagged();
    std::string text;
    if (!unanswered.empty()) text = "Без ответа: " + NumberList(unanswered);
    if (!flagged.empty()) {
        if (!text.empty()) text += "; ";
        text += (text.empty() ? "Отмечены: " : "отмечены: ") + NumberList(flagged);
    }
    return text;
}

void TAnswerSheet::Judge(const TPacketInfo& packet, TTestState& state) const {
    // Judged into a copy first: a key that cannot be read leaves the state as it was.
    TTestState judged = state;
    judged.RightCount = 0;
    judged.Score = TScoreSum{};
    judged.TotalScore = 0;
    judged.WrongAnswers.clear();
    judged.Judged.clear();
    for (const TSheetEntry& entry : entries_) {
        const TQuestProperties& question = packet.Questions[entry.Question];
        const bool right = CheckAnswer(question, entry.Answer, entry.HintUsed);
        ApplyVerdict(judged, question, entry.Question, right,
                     right ? 0 : PartialWeight(question, entry.Answer, entry.HintUsed));
    }
    state = std::move(judged);
}

}  // namespace kvelta
