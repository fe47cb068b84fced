#pragma once
// The judgement of one answer: a pure function of the question, what the
// student gave and whether the hint was used.

#include <string>

#include "model/packet.h"
#include "model/student_answer.h"

namespace kvelta {

// The answer as the results store keeps it, UTF-8: the chosen option's
// number, the typed text (or a sequence's order), or the matching rows one
// per line.
std::string StoredAnswerText(const TStudentAnswer& given);

// Right or wrong. Throws EConvertError when a select question's RightAnswer is
// not an integer and a radio button is checked.
bool CheckAnswer(const TQuestProperties& question, const TStudentAnswer& answer, bool hintUsed);

// The part of the weight an answer that is not right still earns: 0 unless
// the type gives partial credit and the teacher chose it; 0 with the hint used.
float PartialWeight(const TQuestProperties& question, const TStudentAnswer& answer, bool hintUsed);

}  // namespace kvelta
