#pragma once
// What the review after a test shows for one question: the pupil's answer
// and the right one as a pupil reads them (the option's text rather than its
// number, the items a matching row joins, the elements of a sequence in
// order). Windows-1251 bytes, as the package's texts are.

#include <string>

#include "model/packet.h"
#include "tester/answer_check.h"

namespace kvelta {

// Whether the results window reviews the questions, and with the right
// answers: a teacher trying the test sees the answers given; pupils see them,
// with the right ones, only when the teacher allows it; an exam shows the
// counts alone.
struct TReviewRule {
    bool Shown = false;
    bool WithRight = false;
};
TReviewRule ReviewRule(bool examMode, bool studentSession, bool showRightAnswers);

// "" when the pupil gave nothing.
std::string GivenAnswerText(const TQuestProperties& question, const TStudentAnswer& given);

// The key as the pupil would have had to answer it; the key's own text when
// it does not name the question's options (a hand-edited package).
std::string RightAnswerText(const TQuestProperties& question);

}  // namespace kvelta
