/*
 * Converts text between Windows-1251 and UTF-8 and lower-cases Windows-1251 bytes. Both directions
 * meet at single Unicode code points: one pair of helpers maps a byte to a code point and back
 * through the same table, another writes and strictly decodes UTF-8. Conversion to UTF-8 accepts
 * any bytes, while the way back throws at the first character or sequence it cannot take.
 * Lower-casing works from a 256-entry table derived from that same mapping.
 */
#include "platform/cp1251.h"

#include <array>
#include <cstdio>

#include "platform/errors.h"

namespace kvelta {
namespace {

// Unicode of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F and
// 0x00..0x7F are ASCII. 0x98 has no character in Windows-1251 and is kept as
// U+0098 so that every byte string survives a round trip.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Three ranges: ASCII as it is, 0xC0 and up by a fixed offset (0xFF gives U+044F), and the rest
// from the table, where 0x80 is entry 0.
char32_t ToUnicode(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    return kHighHalf[b - 0x80];
}

// The byte of a code point, or -1 when Windows-1251 has none.
int FromUnicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(0xC0 + (c - 0x0410));
    // The inverse of the table lookup: U+2116 stands at entry 57, so its byte is 0x80 + 57 = 0xB9.
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] == c) return 0x80 + i;
    return -1;
}

std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> table{};
    // Every byte starts as its own lower case; the steps below change only the capitals.
    for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
    for (int b = 'A'; b <= 'Z'; ++b) table[b] = static_cast<unsigned char>(b + 32);
    for (int b = 0xC0; b <= 0xDF; ++b) table[b] = static_cast<unsigned char>(b + 32);
    // The other Cyrillic capitals of the code page, found through Unicode:
    // U+0400..U+040F lower to U+0450..U+045F, U+0490 (Ґ) to U+0491.
    for (int b = 0x80; b < 0xC0; ++b) {
        char32_t c = kHighHalf[b - 0x80];
        char32_t lower = 0;
        if (c >= 0x0400 && c <= 0x040F) lower = c + 0x50;
        if (c == 0x0490) lower = 0x0491;
        // Each capital in the table has its small letter there too, so FromUnicode does not return
        // -1 here. For example 0xA8 is U+0401, which lowers to U+0451, byte 0xB8.
        if (lower != 0) table[b] = static_cast<unsigned char>(FromUnicode(lower));
    }
    return table;
}

const std::array<unsigned char, 256> kLower = MakeLowerTable();

// Writes one to four bytes by the size of the code point: U+0416 becomes 0xD0 0x96. It checks
// neither surrogates nor the upper limit; callers must pass a valid code point.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Lies above U+10FFFF, the last code point, so no decoded character can equal it.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// Decodes one code point at `pos` and advances; kMalformed for an invalid,
// overlong, surrogate or truncated sequence (then `pos` moves by one byte).
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    // `pos` must be inside the text; both callers test this in their loop condition.
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t c;
    char32_t minimum;
    // The lead byte tells how many bytes follow. `minimum` is the smallest value that needs this
    // length, so that an overlong form such as 0xC0 0x80, which decodes to 0, is caught below.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a character.
        ++pos;
        return kMalformed;
    }
    // The last byte needed is at pos + extra, so this test must come before the loop reads ahead.
    if (pos + extra >= s.size()) {
        ++pos;
        return kMalformed;
    }
    for (int i = 1; i <= extra; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kMalformed;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kMalformed;
    }
    pos += extra + 1;
    return c;
}

bool IsInvisible(char32_t c) {
    // Controls, line and paragraph separators, zero-width and direction marks, and the byte order
    // mark would show as nothing between the quotes of a message.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200B && c <= 0x200F) || c == 0xFEFF;
}

std::string CodeText(char32_t c) {
    char buf[16];
    // At least four digits, more when the value needs them: U+00B2, but U+1F600.
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    // A guess between ASCII, which takes one byte, and Cyrillic, which takes two; the string still
    // grows if it falls short.
    out.reserve(cp1251.size() + cp1251.size() / 2);
    for (char ch : cp1251) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Kept because DecodeUtf8 moves `pos` even on failure, and the message names the byte
        // where the bad sequence began.
        std::size_t at = pos;
        char32_t c = DecodeUtf8(utf8, pos);
        if (c == kMalformed) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(utf8[at]));
            throw EEncodingError(
                std::string("Текст содержит неверную последовательность UTF-8 (байт ") + buf + ")",
                0xFFFD);
        }
        int b = FromUnicode(c);
        if (b < 0)
            throw EEncodingError(
                "Символ " + DescribeCharacter(c) + " нельзя сохранить в кодировке Windows-1251", c);
        out += static_cast<char>(b);
    }
    return out;
}

// Makes the same checks as Utf8ToCp1251 without throwing or building the result. A malformed
// sequence is reported as U+FFFD, the character the exception carries in that case.
std::optional<char32_t> FirstUnencodable(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = DecodeUtf8(utf8, pos);
        if (c == kMalformed) return char32_t{0xFFFD};
        if (FromUnicode(c) < 0) return c;
    }
    return std::nullopt;
}

std::string DescribeCharacter(char32_t c) {
    // Surrogates and values past U+10FFFF are turned away here, since AppendUtf8 would write
    // invalid UTF-8 for them.
    if (IsInvisible(c) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return "(" + CodeText(c) + ")";
    std::string glyph;
    AppendUtf8(glyph, c);
    return "«" + glyph + "» (" + CodeText(c) + ")";
}

// Where char is signed, a Cyrillic byte is negative; the cast makes it a valid index from 0 to
// 255.
char Cp1251ToLower(char c) { return static_cast<char>(kLower[static_cast<unsigned char>(c)]); }

std::string Cp1251LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Cp1251ToLower(c);
    return out;
}

}  // namespace kvelta
