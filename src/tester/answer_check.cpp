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

bool CheckCompletion(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.Text) return false;
    return Cp1251LowerCase(Trim(*answer.Text)) == Cp1251LowerCase(Trim(question.RightAnswer));
}

// Sorting comes before lower-casing, so "Ba" sorts to "Ba" and "ab" stays "ab":
// a capital letter typed in a different place is not forgiven.
std::string NormalizeMatching(const std::string& text) {
    return Cp1251LowerCase(Trim(SortChars(StripSpacesAndCommas(text))));
}

bool CheckMatching(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (answer.Texts.empty()) return false;
    std::string rest = Trim(question.RightAnswer);
    for (const std::string& typed : answer.Texts) {
        const std::string expected = Trim(CutField(rest, ';'));
        if (NormalizeMatching(typed) != NormalizeMatching(expected)) return false;
    }
    return true;
}

std::string NormalizeSequence(const std::string& text) {
    return Cp1251LowerCase(Trim(StripSpacesAndCommas(text)));
}

bool CheckSequence(const TQuestProperties& question, const TStudentAnswer& answer) {
    if (!answer.Text) return false;
    return NormalizeSequence(*answer.Text) == NormalizeSequence(question.RightAnswer);
}

}  // namespace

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
