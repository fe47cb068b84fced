/*
 * Turns an answer into its stored text and judges it through the functions registered for the
 * question's type; an unknown type is never right and earns nothing.
 */
#include "tester/answer_check.h"

#include "model/question_kind.h"
#include "platform/cp1251.h"

namespace kvelta {

std::string StoredAnswerText(const TStudentAnswer& given) {
    // Slots count from 0 but are stored from 1, so slot 0 becomes "1".
    if (given.CheckedSlot) return std::to_string(*given.CheckedSlot + 1);
    if (given.Text) return Cp1251ToUtf8(*given.Text);
    std::string text;
    for (std::size_t i = 0; i < given.Texts.size(); ++i) {
        if (i > 0) text += '\n';
        text += Cp1251ToUtf8(given.Texts[i]);
    }
    return text;
}

bool CheckAnswer(const TQuestProperties& question, const TStudentAnswer& answer, bool hintUsed) {
    if (hintUsed) return false;
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    return kind && kind->Judge(question, answer);
}

float PartialWeight(const TQuestProperties& question, const TStudentAnswer& answer, bool hintUsed) {
    if (hintUsed) return 0;
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    if (!kind || !kind->Credit) return 0;
    const double share = kind->Credit(question, answer);
    // A weight of 4 with a share of 0.5 earns 2; a negative share earns 0.
    return share > 0 ? static_cast<float>(question.Weight * share) : 0.0f;
}

}  // namespace kvelta
