#pragma once
// Answer-text operations of the matching editor and the answer check. Pure
// functions on Windows-1251 bytes.

#include <string>
#include <string_view>
#include <vector>

namespace kvelta {

// Characters in ascending order of their codes read as signed 8-bit numbers,
// so Cyrillic letters (128..255) come before ASCII.
std::string SortChars(std::string_view text);

// Trims characters with codes <= 32 at both ends, then removes every blank and
// every comma left anywhere.
std::string StripSpacesAndCommas(std::string_view text);

// Cuts the first field off `text` at `delimiter` and returns it; the rest (after
// the delimiter) stays in `text`. Without the delimiter the whole text is taken.
std::string CutField(std::string& text, char delimiter);

// Removes leading and trailing characters with codes <= 32.
std::string Trim(std::string_view text);

// How a completion answer is read, so that two texts a teacher would call the
// same word compare equal: lower-cased, "ё" read as "е", blanks (the no-break
// space included) trimmed at the ends and one blank wherever a run of them
// stands inside, and one full stop at the end dropped.
std::string CompletionForm(std::string_view text);

// The letters a matching answer names, as a sorted bag: lower-cased, the
// Cyrillic look-alikes "а", "с", "е" of the Latin labels read as "a", "c", "e",
// separators (blanks, ",", ";", ".", dashes, brackets) dropped.
std::string MatchingForm(std::string_view text);

// The elements of a sequence answer, lower-cased: the pieces between
// separators (as for matching), or, when nothing separates them, each
// character on its own, as packages keyed "31452" mean it.
std::vector<std::string> SequenceElements(std::string_view text);

}  // namespace kvelta
