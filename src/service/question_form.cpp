/*
 * Turns package questions into the JSON a pupil sees, and the pupil's JSON back into a
 * TStudentAnswer. MatchingOrder and PictureId derive what varies between attempts from the seed
 * alone, so the same seed gives the same result again. QuestionForm shows the right column through
 * such an order, and ReadAnswer must be given the same order to map the letters back. Package
 * strings are cp1251 and the JSON is UTF-8, so text is converted at each crossing.
 * AnswerFromStored rebuilds an answer from stored text and applies no order.
 */
#include "service/question_form.h"

#include <sodium.h>

#include <algorithm>

#include "model/answer_text.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "service/service_error.h"
#include "service/service_limits.h"

namespace kvelta::service {

namespace {

// Column returns exactly this many items whatever the text holds, so an index from 0 to 7 is valid
// in its result.
constexpr int MatchingRows = 8;

std::vector<std::string> Column(std::string_view text) {
    std::string rest = Trim(text);
    std::vector<std::string> items;
    for (int i = 0; i < MatchingRows; ++i) items.push_back(CutField(rest, ';'));
    return items;
}

// The rows the tester shows: the left items that are not empty; the right
// column's non-empty items are what the letters name.
int CountFilled(const std::vector<std::string>& items) {
    // The result is the position just after the last non-empty item, so a gap before it is counted
    // too: "x", "", "z" followed by empty items gives 3, and all empty gives 0.
    int last = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (!items[static_cast<std::size_t>(i)].empty()) last = i + 1;
    return last;
}

[[noreturn]] void BadAnswer(const std::string& why) {
    throw TServiceError(400, "bad_answer", "Ответ не принят: " + why + ". Ответьте ещё раз.");
}

// The size limit applies to the UTF-8 bytes before conversion, so a Cyrillic letter counts as two.
// The result has one byte per character, which lets ReadAnswer walk a row char by char.
std::string PupilText(const nlohmann::json& value) {
    if (!value.is_string()) BadAnswer("ожидался текст");
    const std::string& utf8 = value.get_ref<const std::string&>();
    if (utf8.size() > MaxAnswerBytes) BadAnswer("слишком длинный текст");
    try {
        return Utf8ToCp1251(utf8);
    } catch (const EEncodingError& e) {
        BadAnswer(std::string("в тексте есть знак, которого нет в кодировке теста (") + e.what() +
                  ")");
    }
}

}  // namespace

TColumnOrder MatchingOrder(const std::string& seed, int question, int items) {
    TColumnOrder order(static_cast<std::size_t>(std::max(items, 0)));
    for (int i = 0; i < items; ++i) order[static_cast<std::size_t>(i)] = i;
    // A keyed stream per question (Fisher-Yates): deterministic, so a
    // restarted service shows and maps back the same order.
    const std::string key = seed + ":" + std::to_string(question);
    for (int i = items - 1; i > 0; --i) {
        unsigned char out[8];
        const std::string message = key + ":" + std::to_string(i);
        crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size(), nullptr, 0);
        // The hash bytes are combined most significant first, so the number, and with it the
        // order, does not depend on the machine's byte order.
        std::uint64_t r = 0;
        for (unsigned char c : out) r = (r << 8) | c;
        // j runs from 0 to i inclusive, so an item may also stay where it is: with i = 2 and r =
        // 7, j is 1 and positions 2 and 1 swap.
        const int j = static_cast<int>(r % static_cast<std::uint64_t>(i + 1));
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    }
    return order;
}

// Here the seed is the hash key, cut to the longest key libsodium accepts, and the message names
// the question and slot. The 16 hash bytes become 32 lowercase hex digits, high half first: 0xaf
// gives "af".
std::string PictureId(const std::string& seed, int question, int slot) {
    const std::string message = "picture:" + std::to_string(question) + ":" + std::to_string(slot);
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), reinterpret_cast<const unsigned char*>(seed.data()),
                       std::min<std::size_t>(seed.size(), crypto_generichash_KEYBYTES_MAX));
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (unsigned char c : out) {
        id += digits[c >> 4];
        id += digits[c & 15];
    }
    return id;
}

std::vector<std::string> PictureIds(const std::string& seed, const TQuestProperties& question,
                                    int questionIndex) {
    if (!HoldsPictures(question)) return {};
    std::vector<std::string> ids;
    // Empty slots get an id as well, so that position k here matches question.Answers[k] when
    // QuestionForm looks the id up.
    for (int k = 0; k < PictureSlotCount; ++k) ids.push_back(PictureId(seed, questionIndex, k));
    return ids;
}

nlohmann::json QuestionForm(const TQuestProperties& question, int number,
                            const TColumnOrder& rightOrder,
                            const std::vector<std::string>& pictureIds) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    nlohmann::json form{{"number", number},
                        {"type", kind ? kind->ServiceName : "unknown"},
                        {"text", Cp1251ToUtf8(question.Question)},
                        {"weight", question.Weight}};
    // A question of a type not found still goes out with its number, text and weight, but without
    // any entries to answer from.
    if (!kind) return form;
    switch (kind->Entries) {
        case TEntryUse::Options:
        case TEntryUse::Pictures: {
            const bool pictures = kind->Entries == TEntryUse::Pictures;
            const int count = kind->ChoiceSlots(question);
            nlohmann::json options = nlohmann::json::array();
            for (int k = 0; k < count; ++k) {
                const std::string item = Cp1251ToUtf8(question.Answers[k]);
                // Skipping an empty slot does not renumber the rest: with slots "x", "", "z" the
                // pupil sees options 1 and 3. ReadAnswer relies on this when it subtracts 1 to get
                // the slot.
                if (item.empty()) continue;
                nlohmann::json option{{"number", k + 1}};
                if (!pictures)
                    option["text"] = item;
                else if (k < static_cast<int>(pictureIds.size()))
                    option["picture"] = pictureIds[static_cast<std::size_t>(k)];
                // The name a screen reader gives the picture; absent when the
                // author wrote none, and then the option's number is all.
                if (pictures)
                    if (const std::string text = PictureText(question, k); !text.empty())
                        option["description"] = Cp1251ToUtf8(text);
                options.push_back(std::move(option));
            }
            form["options"] = std::move(options);
            break;
        }
        case TEntryUse::Columns: {
            const auto left = Column(question.Answers[0]);
            const auto right = Column(question.Answers[1]);
            nlohmann::json lefts = nlohmann::json::array(), rights = nlohmann::json::array();
            // Empty items before the last filled one are sent too, since ReadAnswer expects one
            // row for each position counted here.
            for (int i = 0; i < CountFilled(left); ++i)
                lefts.push_back(Cp1251ToUtf8(left[static_cast<std::size_t>(i)]));
            // rightOrder alone decides what is shown: {2, 0, 1} puts the package's third item
            // first, and an empty order gives an empty list. Each entry must be a valid index into
            // the column, below MatchingRows.
            for (int shown = 0; shown < static_cast<int>(rightOrder.size()); ++shown)
                rights.push_back(Cp1251ToUtf8(
                    right[static_cast<std::size_t>(rightOrder[static_cast<std::size_t>(shown)])]));
            form["left"] = std::move(lefts);
            form["right"] = std::move(rights);
            break;
        }
        case TEntryUse::Elements: {
            nlohmann::json elements = nlohmann::json::array();
            for (int k = 0; k < question.Count; ++k)
                elements.push_back(Cp1251ToUtf8(question.Answers[k]));
            form["elements"] = std::move(elements);
            break;
        }
        case TEntryUse::Unused:
            break;
    }
    return form;
}

bool HasRightColumn(const TQuestProperties& question) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    return kind && kind->Entries == TEntryUse::Columns;
}

int MatchingRightItems(const TQuestProperties& question) {
    return CountFilled(Column(question.Answers[1]));
}

TStudentAnswer ReadAnswer(const TQuestProperties& question, const nlohmann::json& answer,
                          const TColumnOrder& rightOrder) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    if (!kind) BadAnswer("вопрос этого типа не проверяется");
    TStudentAnswer given;
    switch (kind->Shape) {
        case TAnswerShape::Choice: {
            if (!answer.is_number_integer()) BadAnswer("ожидался номер варианта");
            const auto chosen = answer.get<std::int64_t>();
            // The range is tested on the 64-bit value before Answers is indexed or the number
            // narrowed to int, so 0, negative and huge numbers are refused first. An accepted 3
            // becomes slot 2.
            if (chosen < 1 || chosen > kind->ChoiceSlots(question) ||
                question.Answers[chosen - 1].empty())
                BadAnswer("такого варианта нет");
            given.CheckedSlot = static_cast<int>(chosen - 1);
            break;
        }
        case TAnswerShape::Text:
            given.Text = PupilText(answer);
            break;
        case TAnswerShape::Rows: {
            // Counted the same way as the left list in QuestionForm, so the array must have one
            // entry per row shown, with an empty string for a row left blank.
            const int rows = CountFilled(Column(question.Answers[0]));
            if (!answer.is_array() || static_cast<int>(answer.size()) != rows)
                BadAnswer("ожидался ответ к каждому пункту");
            for (const nlohmann::json& row : answer) {
                // Letters of the shown column become the package's letters;
                // anything else (separators, a typo) is kept as typed.
                std::string mapped;
                // PupilText runs on each row, so the length limit holds per row and one unreadable
                // row refuses the whole answer.
                for (char c : PupilText(row)) {
                    const std::string form = MatchingForm(std::string_view(&c, 1));
                    const int shown = form.size() == 1 ? form[0] - 'a' : -1;
                    // With rightOrder {2, 0, 1}, a character whose matching form is "a" has shown
                    // = 0 and is stored as 'a' + 2, which is "c". A letter past the end of the
                    // column stays as typed.
                    if (shown >= 0 && shown < static_cast<int>(rightOrder.size()))
                        mapped +=
                            static_cast<char>('a' + rightOrder[static_cast<std::size_t>(shown)]);
                    else
                        mapped += c;
                }
                given.Texts.push_back(std::move(mapped));
            }
            break;
        }
    }
    return given;
}

TStudentAnswer AnswerFromStored(const TQuestProperties& question, const std::string& text) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    TStudentAnswer given;
    // An unknown type is read back as plain text here, whereas ReadAnswer refuses it.
    switch (kind ? kind->Shape : TAnswerShape::Text) {
        case TAnswerShape::Choice:
            try {
                // The stored number is 1-based, so "3" gives slot 2. Text that is no number, or
                // one too large for int, leaves CheckedSlot at its default.
                given.CheckedSlot = std::stoi(text) - 1;
            } catch (const std::exception&) {
            }
            break;
        case TAnswerShape::Rows: {
            std::string rest = Utf8ToCp1251(text);
            std::size_t start = 0;
            while (true) {
                const std::size_t end = rest.find('\n', start);
                // For the last row end is npos, and substr cuts the oversized length at the end of
                // the string. Empty rows are kept to hold positions: "a\n\nb" gives three rows,
                // and empty text gives one empty row.
                given.Texts.push_back(rest.substr(start, end - start));
                if (end == std::string::npos) break;
                start = end + 1;
            }
            break;
        }
        case TAnswerShape::Text:
            given.Text = Utf8ToCp1251(text);
    }
    return given;
}

}  // namespace kvelta::service
