#pragma once
// The pupil's answer sheet of a test taken in free order: the questions in
// the pupil's own order, each with the answer as it stands, whether it was
// seen, flagged ("Вернуться позже") or hinted. The pupil moves back and forth
// and changes answers; the sheet is judged once, at the end, from the answers
// as they stand then.

#include <cstdint>
#include <string>
#include <vector>

#include "model/packet.h"
#include "tester/answer_check.h"
#include "tester/test_state.h"

namespace kvelta {

// Whether the pupil gave anything: a chosen option, a text that is not only
// blanks, a matching row chosen, an order placed.
bool IsAnswered(const TStudentAnswer& answer);

struct TSheetEntry {
    std::int32_t Question = 0;  // index in the package
    TStudentAnswer Answer;
    bool Seen = false;
    bool Flagged = false;
    bool HintUsed = false;
};

class TAnswerSheet {
public:
    // `order`: package indices in the order the pupil meets them.
    void Start(std::vector<std::int32_t> order);

    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    // The pupil's position (0-based) shown now.
    std::int32_t Position() const { return position_; }
    const TSheetEntry& Entry(std::int32_t position) const;
    const TSheetEntry& Current() const { return Entry(position_); }
    // Package index of the question at the pupil's position.
    std::int32_t QuestionAt(std::int32_t position) const { return Entry(position).Question; }
    // The pupil's position of a package index; -1 when the sheet does not hold it.
    std::int32_t PositionOf(std::int32_t question) const;

    // Moves to `position` and marks it seen; false (nothing changes) outside the sheet.
    bool GoTo(std::int32_t position);
    bool Next() { return GoTo(position_ + 1); }
    bool Back() { return GoTo(position_ - 1); }

    // The answer of the question at `position` as the controls hold it now;
    // true when it differs from what the sheet held (a change to record).
    bool SetAnswer(std::int32_t position, const TStudentAnswer& answer);
    void SetFlagged(std::int32_t position, bool flagged);
    void SetHintUsed(std::int32_t position);

    // The pupil's numbers (1-based positions) without an answer, and flagged.
    std::vector<std::int32_t> Unanswered() const;
    std::vector<std::int32_t> Flagged() const;
    // "Без ответа: 3, 7; отмечены: 5", UTF-8; "" when every question is
    // answered and none is flagged.
    std::string SummaryUtf8() const;

    // Every question of the sheet judged from its answer as it stands, in the
    // pupil's order: the counts, score and wrong list of `state` (package
    // numbers, as the journal and the store keep them) are set afresh.
    // Throws EConvertError as CheckAnswer does for a malformed select key
    // that an answer reaches; nothing is changed then.
    void Judge(const TPacketInfo& packet, TTestState& state) const;

private:
    std::vector<TSheetEntry> entries_;
    std::int32_t position_ = 0;
};

}  // namespace kvelta
