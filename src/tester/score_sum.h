#pragma once
// The total score of a test as the teacher reads the weights: each weight is
// stored as a 32-bit float, but 0,1 typed in the editor means one tenth, not
// 0.100000001490116. The sum is kept exactly over the shortest decimal of
// every weight, so 1 + 0,1 + 0,1 + 0,1 + 1 + 1 is 3,3.

#include <array>
#include <cstdint>
#include <string>

namespace kvelta {

class TScoreSum {
public:
    // Adds the shortest decimal that reads back as `weight`.
    void Add(float weight);

    // Plain decimal, no exponent, no trailing zeros, `separator` only when
    // there is a fraction: "3", "3,3", "-0,25". A weight that is not finite
    // (only a damaged package holds one) makes the text that of the plain
    // float sum ("INF", "NAN").
    std::string Text(char separator) const;

    // The nearest double, for what needs a number (the journal's readers, the grade never).
    double Value() const;

    bool operator==(const TScoreSum&) const = default;

private:
    // Fixed point: FractionDigits decimals, enough for the smallest float
    // (1,4E-45 has 52 decimals); the integer part has room for 2^31 weights
    // of the largest float. Digits are stored least significant first.
    static constexpr int FractionDigits = 60;
    static constexpr int TotalDigits = 128;
    using TDigits = std::array<std::uint8_t, TotalDigits>;

    TDigits positive_{};
    TDigits negative_{};
    double plain_ = 0;  // the widened sum, for weights that are not finite
    bool finite_ = true;
};

}  // namespace kvelta
