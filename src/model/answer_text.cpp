#include "model/answer_text.h"

#include <algorithm>

namespace kvelta {

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string SortChars(std::string_view text) {
    std::string result(text);
    // Signed order puts the Cyrillic half of Windows-1251 before ASCII; stored
    // answers were compared that way, so the order must not change.
    std::sort(result.begin(), result.end(), [](char a, char b) {
        return static_cast<signed char>(a) < static_cast<signed char>(b);
    });
    return result;
}

std::string Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first])) ++first;
    while (last > first && IsBlankOrControl(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

std::string StripSpacesAndCommas(std::string_view text) {
    std::string result = Trim(text);
    std::erase_if(result, [](char c) { return c == ' ' || c == ','; });
    return result;
}

std::string CutField(std::string& text, char delimiter) {
    const std::size_t at = text.find(delimiter);
    if (at == std::string::npos) {
        std::string field = std::move(text);
        text.clear();
        return field;
    }
    std::string field = text.substr(0, at);
    text.erase(0, at + 1);
    return field;
}

}  // namespace kvelta
