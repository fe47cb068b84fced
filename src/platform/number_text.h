#pragma once
// Numbers in texts: integers in plain decimal, fractions in the general format
// (at most 15 significant digits, no trailing zeros, the locale's separator).

#include <cstdint>
#include <string>

namespace kvelta {

std::string IntToStr(std::int64_t value);

// Strict: optional sign and decimal digits only, within 32 bits; otherwise
// EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);

// General format: "1", "0,5", "0,100000001490116", "1E-6", "1,5E20".
std::string FloatToStr(double value, char decimalSeparator);

// With the given separator only; blanks around the number are allowed.
// EConvertError "'%s' is not a valid floating point value" otherwise.
double StrToFloat(const std::string& text, char decimalSeparator);

// Accepts a decimal comma or point, so packages move between locales.
double StrToFloatAnySeparator(const std::string& text);

// The nearest 32-bit float, as a weight is stored. The largest weight written
// with 15 digits rounds past FLT_MAX ("3,40282346638529E38") and still reads
// as it; EConvertError for `text` when the nearest float is an infinity.
float NearestFloat(double value, const std::string& text);

}  // namespace kvelta
