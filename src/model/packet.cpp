#include "model/packet.h"

#include "model/question_kind.h"

namespace kvelta {

TQuestProperties NewQuestion(std::int8_t type) {
    TQuestProperties question;
    question.Type = type;
    // "0" names no variant, so no choice is right until the author picks one.
    question.RightAnswer = "0";
    if (const TQuestionKind* kind = FindQuestionKind(type); kind && kind->StartEntries > 0) {
        question.Count = kind->StartEntries;
        question.Answers.Resize(kind->StartEntries);
    }
    return question;
}

const char* TypeLabelUtf8(std::int8_t type) {
    const TQuestionKind* kind = FindQuestionKind(type);
    return kind ? kind->LabelUtf8 : "";
}

const char* TypeNameUtf8(std::int8_t type) {
    const TQuestionKind* kind = FindQuestionKind(type);
    return kind ? kind->NameUtf8 : "";
}

}  // namespace kvelta
