#pragma once
// Windows-1251 is the text of the model, the package files and the log; the
// windows and the JSON tool speak UTF-8. Nothing is replaced silently: a
// character Windows-1251 cannot hold is an error for the caller to report.

#include <optional>
#include <string>
#include <string_view>

namespace kvelta {

// Every Windows-1251 byte has a Unicode character except 0x98, which is mapped
// to U+0098 so that any byte string survives a round trip.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Throws EEncodingError naming the first character that has no Windows-1251
// byte, or a malformed UTF-8 sequence.
std::string Utf8ToCp1251(std::string_view utf8);

// The first code point of `utf8` that Windows-1251 cannot hold, if any.
std::optional<char32_t> FirstUnencodable(std::string_view utf8);

// «²» (U+00B2): how messages name a character; invisible ones by code only.
std::string DescribeCharacter(char32_t c);

// Lower-casing by the Russian regional settings: ASCII and the Cyrillic letters.
char Cp1251ToLower(char c);
std::string Cp1251LowerCase(std::string_view text);

}  // namespace kvelta
