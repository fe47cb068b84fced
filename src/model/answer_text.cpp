#include "model/answer_text.h"

#include <algorithm>

#include "platform/cp1251.h"

namespace kvelta {

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Windows-1251 bytes the typed-answer forms treat specially.
constexpr char kNoBreakSpace = '\xA0';
constexpr char kEnDash = '\x96';
constexpr char kEmDash = '\x97';
constexpr char kSmallYo = '\xB8';  // «ё»
constexpr char kSmallYe = '\xE5';  // «е»

// A no-break space comes in from word processors and looks like a space.
bool IsAnswerBlank(char c) { return IsBlankOrControl(c) || c == kNoBreakSpace; }

// What people put between the letters or numbers of a list answer; none of
// these can be a label itself.
bool IsListSeparator(char c) {
    switch (c) {
        case ',':
        case ';':
        case '.':
        case '-':
        case '(':
        case ')':
        case kEnDash:
        case kEmDash:
            return true;
        default:
            return IsAnswerBlank(c);
    }
}

// Only letters that look like the Latin label in both cases: "в" looks like
// "B" but not like "b", "н" like "H" but not like "h", and case never counts.
char LatinLookAlike(char lower) {
    switch (lower) {
        case '\xE0':  // «а»
            return 'a';
        case '\xF1':  // «с»
            return 'c';
        case '\xE5':  // «е»
            return 'e';
        default:
            return lower;
    }
}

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

std::string CompletionForm(std::string_view text) {
    std::string form;
    bool blankBefore = false;
    for (const char c : text) {
        if (IsAnswerBlank(c)) {
            blankBefore = true;
            continue;
        }
        if (blankBefore && !form.empty()) form += ' ';
        blankBefore = false;
        const char lower = Cp1251ToLower(c);
        form += lower == kSmallYo ? kSmallYe : lower;
    }
    // A full stop closing the answer is the writer's habit, not the answer;
    // a full stop that is the whole answer stays.
    if (form.size() > 1 && form.back() == '.') {
        form.pop_back();
        if (form.back() == ' ') form.pop_back();
    }
    return form;
}

std::string MatchingForm(std::string_view text) {
    std::string letters;
    for (const char c : text)
        if (!IsListSeparator(c)) letters += LatinLookAlike(Cp1251ToLower(c));
    // Sorted only after lower-casing, so "Ba" and "ab" are the same bag.
    return SortChars(letters);
}

std::vector<std::string> SequenceElements(std::string_view text) {
    std::vector<std::string> elements;
    std::string piece;
    for (const char c : text) {
        if (!IsListSeparator(c)) {
            piece += Cp1251ToLower(c);
        } else if (!piece.empty()) {
            elements.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty()) elements.push_back(std::move(piece));
    // Nothing between the characters: one character per element, so "312"
    // stays the order 3, 1, 2 and "101,2" can never pass for "10,1,2".
    if (elements.size() == 1 && elements.front().size() > 1) {
        const std::string whole = std::move(elements.front());
        elements.clear();
        for (const char c : whole) elements.emplace_back(1, c);
    }
    return elements;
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
