#include "tester/answer_check.h"

#include "model/answer_text.h"
#include "platform/cp1251.h"
#include "platform/number_text.h"

namespace kvelta {

namespace {

bool CheckSelect(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.CheckedSlot) return false;
    // Converted only once a choice is made, so a malformed RightAnswer shows
    // its conversion error exactly when the student answers.
    return StrToInt(question.RightAnswer) == static_cast<std::int64_t>(*answer.CheckedSlot) + 1;
}

// Both sides are read the same way, so the key written with "ё", a double
// blank or a closing full stop still accepts the plain spelling, and back.
bool CheckCompletion(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.Text) return false;
    return CompletionForm(*answer.Text) == CompletionForm(question.RightAnswer);
}

bool CheckMatching(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (answer.Texts.empty()) return false;
    std::string rest = Trim(question.RightAnswer);
    for (const std::string& typed : answer.Texts) {
        const std::string expected = CutField(rest, ';');
        if (MatchingForm(typed) != MatchingForm(expected)) return false;
    }
    return true;
}

// Compared element by element: "10,1,2" is three elements on either side,
// whatever separators each side uses.
bool CheckSequence(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.Text) return false;
    return SequenceElements(*answer.Text) == SequenceElements(question.RightAnswer);
}

}  // namespace

std::string StoredAnswerText(const TStudentAnswer& given) {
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
    switch (question.Type) {
        case qtSelectText:
        case qtSelectPicture:
            return CheckSelect(question, answer);
        case qtCompletion:
            return CheckCompletion(question, answer);
        case qtMatching:
            return CheckMatching(question, answer);
        case qtSequence:
            return CheckSequence(question, answer);
        default:
            return false;
    }
}

}  // namespace kvelta
