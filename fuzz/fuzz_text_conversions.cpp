// The text layer under every file: the Windows-1251 codec, number texts, the
// value encoding of the package file and the regional settings. Each
// conversion is checked against its inverse.

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "model/packet_file.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"

using namespace kvelta;

namespace {

bool IsDecimalInteger(const std::string& text) {
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

void CheckCodec(const std::string& bytes) {
    // Every Windows-1251 byte string survives the trip through UTF-8.
    const std::string utf8 = Cp1251ToUtf8(bytes);
    FUZZ_EXPECT(Utf8ToCp1251(utf8) == bytes);
    FUZZ_EXPECT(!FirstUnencodable(utf8).has_value());

    // Arbitrary bytes as UTF-8: converted exactly, or refused with a reason.
    bool refused = false;
    try {
        const std::string cp1251 = Utf8ToCp1251(bytes);
        FUZZ_EXPECT(Cp1251ToUtf8(cp1251) == bytes);
    } catch (const EEncodingError& e) {
        refused = true;
        FUZZ_EXPECT(std::strlen(e.what()) > 0);
        FUZZ_EXPECT(!DescribeCharacter(e.Character()).empty());
    }
    FUZZ_EXPECT(refused == FirstUnencodable(bytes).has_value());

    const std::string lower = Cp1251LowerCase(bytes);
    FUZZ_EXPECT(lower.size() == bytes.size() && Cp1251LowerCase(lower) == lower);
}

// The integer a strict decimal text names, if it fits 32 bits.
std::optional<std::int32_t> ReferenceInteger(const std::string& text) {
    if (!IsDecimalInteger(text)) return std::nullopt;
    const bool negative = text[0] == '-';
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void CheckNumbers(const std::string& text, double raw, char separator) {
    const std::optional<std::int32_t> expected = ReferenceInteger(text);
    try {
        const std::int32_t value = StrToInt(text);
        FUZZ_EXPECT(expected == value);
        FUZZ_EXPECT(StrToInt(IntToStr(value)) == value);
    } catch (const EConvertError&) {
        FUZZ_EXPECT(!expected.has_value());
    }

    try {
        const double value = StrToFloat(text, separator);
        FUZZ_EXPECT(std::isfinite(value));
        if (std::fabs(value) <= FLT_MAX) {
            // A weight as the package file writes and reads it.
            const float weight = static_cast<float>(value);
            const std::string written = FloatToStr(static_cast<double>(weight), separator);
            FUZZ_EXPECT(static_cast<float>(StrToFloat(written, separator)) == weight);
            FUZZ_EXPECT(static_cast<float>(StrToFloatAnySeparator(written)) == weight);
        }
    } catch (const EConvertError&) {
    }

    // Any double: 15 significant digits that read back within their precision
    // (the largest doubles round up past the range, which no score reaches).
    const std::string shown = FloatToStr(raw, separator);
    if (std::isfinite(raw) && std::fabs(raw) < 1e308) {
        const double back = StrToFloat(shown, separator);
        FUZZ_EXPECT(std::fabs(back - raw) <= 1e-14 * std::fabs(raw) || std::fabs(raw) < 1e-300);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const char separator = in.ConsumeBool() ? ',' : '.';
    const double raw = in.ConsumeFloatingPoint<double>();
    std::tm when{};
    when.tm_year = in.ConsumeIntegralInRange(-1900, 8099);
    when.tm_mon = in.ConsumeIntegralInRange(0, 11);
    when.tm_mday = in.ConsumeIntegralInRange(1, 31);
    when.tm_hour = in.ConsumeIntegralInRange(0, 23);
    when.tm_min = in.ConsumeIntegralInRange(0, 59);
    when.tm_sec = in.ConsumeIntegralInRange(0, 60);
    const std::string text = in.ConsumeRemainingBytesAsString();

    CheckCodec(text);
    CheckNumbers(text, raw, separator);

    FUZZ_EXPECT(DecodeProfileValue(EncodeProfileValue(text)) == text);
    (void)DecodeProfileValue(text);

    const TRegionalSettings settings = TRegionalSettings::ForLocale(text);
    FUZZ_EXPECT(settings.DecimalSeparator == ',' || settings.DecimalSeparator == '.');
    (void)FormatDateTime(text, when);
    (void)FormatDateTime(settings.ShortDateFormat, when);
    return 0;
}
