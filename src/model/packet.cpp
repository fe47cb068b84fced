#include "model/packet.h"

namespace kvelta {

TQuestProperties NewQuestion(std::int8_t type) {
    TQuestProperties question;
    question.Type = type;
    // "0" names no variant, so no choice is right until the author picks one.
    question.RightAnswer = "0";
    if (type == qtSelectPicture) {
        question.Count = PictureSlotCount;
        question.Answers.Resize(PictureSlotCount);
    }
    return question;
}

namespace {

struct TTypeTexts {
    const char* Name;
    const char* Label;
};

constexpr TTypeTexts TypeTexts[] = {
    {"Выбор из текста", " - Выбор из текста"},
    {"Выбор из картинок", " - Выбор из изображения"},
    {"Дополнение", " - Дополнение"},
    {"Соответствие", " - Соответствие"},
    {"Последовательность", " - Последовательность"},
};

const TTypeTexts* TextsFor(std::int8_t type) {
    if (type < qtSelectText || type > qtSequence) return nullptr;
    return &TypeTexts[type];
}

}  // namespace

const char* TypeLabelUtf8(std::int8_t type) {
    const TTypeTexts* texts = TextsFor(type);
    return texts ? texts->Label : "";
}

const char* TypeNameUtf8(std::int8_t type) {
    const TTypeTexts* texts = TextsFor(type);
    return texts ? texts->Name : "";
}

}  // namespace kvelta
