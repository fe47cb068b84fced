// The answer-text operations and CheckAnswer on arbitrary strings. Besides
// not crashing: each operation keeps its own promise, the right answer
// itself is always accepted, key and typed text are read alike, and a used
// hint always loses the point.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/answer_text.h"
#include "platform/errors.h"
#include "tester/answer_check.h"

using namespace kvelta;

namespace {

void CheckTextOperations(const std::string& text) {
    const std::string sorted = SortChars(text);
    FUZZ_EXPECT(std::is_permutation(sorted.begin(), sorted.end(), text.begin(), text.end()));
    FUZZ_EXPECT(std::is_sorted(sorted.begin(), sorted.end(), [](char a, char b) {
        return static_cast<signed char>(a) < static_cast<signed char>(b);
    }));

    const std::string stripped = StripSpacesAndCommas(text);
    FUZZ_EXPECT(stripped.find_first_of(" ,") == std::string::npos);
    FUZZ_EXPECT(stripped.size() <= text.size());

    const std::string trimmed = Trim(text);
    FUZZ_EXPECT(text.find(trimmed) != std::string::npos);
    FUZZ_EXPECT(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > 32 &&
                                    static_cast<unsigned char>(trimmed.back()) > 32));

    // Cutting every field off and joining them again gives the text back.
    std::string rest = text;
    std::string joined;
    std::size_t fields = 0;
    do {
        const bool more = rest.find(';') != std::string::npos;
        joined += CutField(rest, ';');
        if (more) joined += ';';
        ++fields;
    } while (!rest.empty());
    FUZZ_EXPECT(joined == text);
    FUZZ_EXPECT(fields == static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')) +
                              (text.empty() || text.back() != ';'));
}

std::vector<std::string> Fields(std::string text) {
    std::vector<std::string> fields;
    text = Trim(text);
    while (!text.empty()) fields.push_back(CutField(text, ';'));
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    TQuestProperties q;
    q.Type = in.ConsumeIntegral<std::int8_t>();
    q.RightAnswer = in.ConsumeRandomLengthString(256);
    TStudentAnswer answer;
    if (in.ConsumeBool()) answer.CheckedSlot = in.ConsumeIntegral<int>();
    if (in.ConsumeBool()) answer.Text = in.ConsumeRandomLengthString(256);
    while (in.remaining_bytes() > 0 && answer.Texts.size() < 16)
        answer.Texts.push_back(in.ConsumeRandomLengthString(64));

    CheckTextOperations(q.RightAnswer);
    if (answer.Text) CheckTextOperations(*answer.Text);

    bool right = false;
    try {
        right = CheckAnswer(q, answer, false);
    } catch (const EConvertError&) {
        // A select question whose RightAnswer is no integer: reported when answered.
        FUZZ_EXPECT(q.Type == qtSelectText || q.Type == qtSelectPicture);
        FUZZ_EXPECT(answer.CheckedSlot.has_value());
        return 0;
    }
    FUZZ_EXPECT(!CheckAnswer(q, answer, true));

    // The key and the typed text are read alike, so swapping them never
    // changes the verdict of a typed answer.
    if ((q.Type == qtCompletion || q.Type == qtSequence) && answer.Text) {
        TQuestProperties swapped = q;
        swapped.RightAnswer = *answer.Text;
        TStudentAnswer typed;
        typed.Text = q.RightAnswer;
        FUZZ_EXPECT(CheckAnswer(swapped, typed, false) == right);
    }
    if (q.Type == qtMatching) {
        const std::string letters = MatchingForm(q.RightAnswer);
        FUZZ_EXPECT(MatchingForm(letters) == letters);
        FUZZ_EXPECT(letters.find_first_of(" ,;.-()") == std::string::npos);
    }

    // The right answer as the student would type or pick it.
    TStudentAnswer perfect;
    switch (q.Type) {
        case qtCompletion:
        case qtSequence:
            perfect.Text = q.RightAnswer;
            FUZZ_EXPECT(CheckAnswer(q, perfect, false));
            break;
        case qtMatching:
            perfect.Texts = Fields(q.RightAnswer);
            // Each field is compared as a set of characters: order does not count.
            for (std::string& field : perfect.Texts) std::reverse(field.begin(), field.end());
            if (!perfect.Texts.empty()) FUZZ_EXPECT(CheckAnswer(q, perfect, false));
            break;
        case qtSelectText:
        case qtSelectPicture:
            if (answer.CheckedSlot && *answer.CheckedSlot >= 0 && *answer.CheckedSlot < 1000) {
                q.RightAnswer = std::to_string(*answer.CheckedSlot + 1);
                FUZZ_EXPECT(CheckAnswer(q, answer, false));
            }
            break;
        case qtSeveralRight:
            // Judged by the set ticked alone: the same answer, the same verdict.
            FUZZ_EXPECT(CheckAnswer(q, answer, false) == right);
            break;
        default:
            FUZZ_EXPECT(!right);
            break;
    }
    return 0;
}
