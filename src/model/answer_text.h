#pragma once
// Answer-text operations of the matching editor and the answer check. Pure
// functions on Windows-1251 bytes.

#include <string>
#include <string_view>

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

}  // namespace kvelta
