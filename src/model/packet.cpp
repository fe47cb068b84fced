#include "model/packet.h"

#include <vector>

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

std::string PictureText(const TQuestProperties& question, std::int32_t m) {
    std::string_view rest = question.PictureTexts.View();
    for (std::int32_t i = 0; m >= 0; ++i) {
        const std::size_t tab = rest.find('\t');
        if (i == m) return std::string(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    return {};
}

void SetPictureText(TQuestProperties& question, std::int32_t m, std::string_view text) {
    if (m < 0) return;
    std::vector<std::string> texts;
    std::string_view rest = question.PictureTexts.View();
    while (!rest.empty()) {
        const std::size_t tab = rest.find('\t');
        texts.emplace_back(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    if (texts.size() <= static_cast<std::size_t>(m)) texts.resize(static_cast<std::size_t>(m) + 1);
    std::string& slot = texts[static_cast<std::size_t>(m)];
    slot.assign(text);
    for (char& c : slot)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += '\t';
        joined += texts[i];
    }
    question.PictureTexts = joined;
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
