/*
 * Converts integers and fractions to text and back without letting the process locale shape the
 * result. Parsing walks the text by hand and passes the C library only a rebuilt string with a
 * point as separator. Formatting goes the other way: the library supplies the rounded digits, and
 * the code places the separator, zeros and exponent itself. Text that does not parse ends in an
 * EConvertError built from the caller's original text.
 */
#include "platform/number_text.h"

#include <locale.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"

namespace kvelta {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod in the "C" locale whatever the process locale is (the GUI sets the
// user's locale, which would change what strtod accepts).
double StrtodC(const char* text) {
    // Created on the first call and reused by later ones.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    return strtod_l(text, &end, c);
}

}  // namespace

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::int32_t StrToInt(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Catches both an empty text and a lone sign.
    if (i == text.size()) throw EConvertError(InvalidIntegerMessage(text));
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) throw EConvertError(InvalidIntegerMessage(text));
        value = value * 10 + (text[i] - '0');
        // The limit is one above the largest positive value because the sign is applied later:
        // "-2147483648" is valid, while "2147483648" passes here and fails after the loop. Testing
        // after each digit also keeps a long text from overflowing the 64-bit value.
        if (value > 2147483648LL) throw EConvertError(InvalidIntegerMessage(text));
    }
    if (negative) value = -value;
    if (value > 2147483647LL) throw EConvertError(InvalidIntegerMessage(text));
    return static_cast<std::int32_t>(value);
}

std::string FloatToStr(double value, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Negative zero compares equal too, so it loses its sign.
    if (value == 0) return "0";

    // 15 significant digits, correctly rounded: "d.dddddddddddddde[+-]x".
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buf;
    // Keeping digits only drops the separator snprintf wrote, which follows the process locale.
    for (; *p != 'e'; ++p)
        if (IsDigit(*p)) digits += *p;
    int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    // Fixed notation for at least 0.00001 and at most 15 integer digits.
    if (exponent >= -5 && exponent <= 14) {
        // 1500 has the digits "15" and exponent 3, so two zeros are appended; 0.05 has "5" and
        // exponent -2, so one zero goes between separator and digit.
        if (exponent >= 0) {
            std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= integerDigits) {
                out += digits;
                out.append(integerDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, integerDigits);
                out += decimalSeparator;
                out += digits.substr(integerDigits);
            }
        } else {
            out += '0';
            out += decimalSeparator;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += decimalSeparator;
        out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
}

double StrToFloat(const std::string& text, char decimalSeparator) {
    std::string_view s = TrimBlanks(text);
    std::string normal;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
    // Counts digits on both sides of the separator together: with a comma, ",5" and "5," pass, but
    // "," alone does not.
    std::size_t mantissaDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++mantissaDigits) normal += s[i];
    if (i < s.size() && s[i] == decimalSeparator) {
        normal += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++mantissaDigits) normal += s[i];
    }
    if (mantissaDigits == 0) throw EConvertError(InvalidFloatMessage(text));
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
        std::size_t exponentDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++exponentDigits) normal += s[i];
        if (exponentDigits == 0) throw EConvertError(InvalidFloatMessage(text));
    }
    // Leftover characters, such as a blank inside the number or a second separator, make the whole
    // text invalid.
    if (i != s.size()) throw EConvertError(InvalidFloatMessage(text));
    double value = StrtodC(normal.c_str());
    // Underflow reads as the nearest value (zero); overflow is not a number.
    if (std::isinf(value)) throw EConvertError(InvalidFloatMessage(text));
    return value;
}

float NearestFloat(double value, const std::string& text) {
    // From halfway between FLT_MAX and the next power of two on, rounding
    // gives an infinity (FLT_MAX has an odd significand, so the tie goes up).
    constexpr double kHalfway = static_cast<double>(FLT_MAX) + 0x1p103;
    const double magnitude = std::fabs(value);
    // Written as a negated "less than" so that a NaN, which fails every comparison, is refused
    // too.
    if (!(magnitude < kHalfway)) throw EConvertError(InvalidFloatMessage(text));
    if (magnitude > static_cast<double>(FLT_MAX)) return value < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

double StrToFloatAnySeparator(const std::string& text) {
    // One comma anywhere makes the comma the separator, so "1,234.5" is refused at the point
    // instead of being read as either number.
    return StrToFloat(text, text.find(',') != std::string::npos ? ',' : '.');
}

}  // namespace kvelta
