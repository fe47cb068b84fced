#include "tester/answer_review.h"

#include "model/answer_text.h"
#include "model/question_kind.h"
#include "tester/answer_sheet.h"

namespace kvelta {

TReviewRule ReviewRule(bool examMode, bool studentSession, bool showRightAnswers) {
    if (examMode) return {};
    return {showRightAnswers || !studentSession, showRightAnswers};
}

std::string GivenAnswerText(const TQuestProperties& question, const TStudentAnswer& given) {
    if (!IsAnswered(given)) return {};
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    return kind ? kind->GivenText(question, given) : std::string();
}

std::string RightAnswerText(const TQuestProperties& question) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    return kind ? kind->RightText(question) : Trim(question.RightAnswer);
}

}  // namespace kvelta
