/*
 * Sums float weights in decimal, so that weights such as 0.1 add up without binary rounding. Add
 * turns a weight into its shortest decimal digits and adds them to one of two digit arrays, one
 * for positive and one for negative weights. Text subtracts the smaller array from the larger, and
 * Value parses that text. A plain double sum runs alongside and takes over for good once an
 * infinite or NaN weight arrives.
 */
#include "tester/score_sum.h"

#include <charconv>
#include <cmath>

#include "platform/number_text.h"

namespace kvelta {

namespace {

// a >= b, as magnitudes.
template <typename Digits>
bool NotLess(const Digits& a, const Digits& b) {
    // Digits are stored lowest power first, so the comparison runs from the top index down and the
    // first difference decides.
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

}  // namespace

void TScoreSum::Add(float weight) {
    plain_ += static_cast<double>(weight);
    if (!std::isfinite(weight)) {
        finite_ = false;
        return;
    }
    if (weight == 0) return;

    // Shortest round trip, in scientific form: "1.2345e-07".
    char text[32];
    // fabs keeps the float type, so 0.1f gives "1e-01"; widened to double it would give
    // 0.10000000149011612.
    const auto result =
        std::to_chars(text, text + sizeof text, std::fabs(weight), std::chars_format::scientific);
    const char* end = result.ptr;
    const char* e = text;
    while (e < end && *e != 'e') ++e;
    std::string digits;
    for (const char* p = text; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exponent = 0;
    if (e < end) {
        const char* from = e + 1;
        if (from < end && *from == '+') ++from;  // from_chars takes no plus sign
        std::from_chars(from, end, exponent);
    }

    // The first digit stands for 10^exponent; place each one at its power.
    TDigits& sum = weight < 0 ? negative_ : positive_;
    // Index FractionDigits holds the units: 7.5 is "7.5e+00", so 7 goes there and 5 one index
    // below.
    int carry = 0;
    int power = exponent;
    TDigits addend{};
    for (char digit : digits) {
        const int position = power + FractionDigits;
        if (position >= 0 && position < TotalDigits)
            addend[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(digit - '0');
        --power;
    }
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const int value = sum[i] + addend[i] + carry;
        sum[i] = static_cast<std::uint8_t>(value % 10);
        carry = value / 10;
    }
}

std::string TScoreSum::Text(char separator) const {
    if (!finite_) return FloatToStr(plain_, separator);
    // Subtracting the smaller magnitude leaves no borrow at the end: 2.5 and -3 give 3 - 2.5 =
    // 0.5, then the minus sign.
    const bool negative = !NotLess(positive_, negative_);
    const TDigits& larger = negative ? negative_ : positive_;
    const TDigits& smaller = negative ? positive_ : negative_;
    TDigits difference{};
    int borrow = 0;
    for (std::size_t i = 0; i < larger.size(); ++i) {
        int value = larger[i] - smaller[i] - borrow;
        borrow = value < 0 ? 1 : 0;
        if (value < 0) value += 10;
        difference[i] = static_cast<std::uint8_t>(value);
    }

    // Both scans stop at the units, so 0.5 keeps its leading zero and 10 its trailing one.
    int high = TotalDigits - 1;
    while (high > FractionDigits && difference[static_cast<std::size_t>(high)] == 0) --high;
    int low = 0;
    while (low < FractionDigits && difference[static_cast<std::size_t>(low)] == 0) ++low;

    std::string out;
    for (int i = high; i >= FractionDigits; --i)
        out += static_cast<char>('0' + difference[static_cast<std::size_t>(i)]);
    if (low < FractionDigits) {
        out += separator;
        for (int i = FractionDigits - 1; i >= low; --i)
            out += static_cast<char>('0' + difference[static_cast<std::size_t>(i)]);
    }
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
}

double TScoreSum::Value() const {
    if (!finite_) return plain_;
    // from_chars accepts only a point, whatever separator the display uses.
    const std::string text = Text('.');
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace kvelta
