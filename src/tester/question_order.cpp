#include "tester/question_order.h"

#include <algorithm>

#include "platform/qt/ui_services.h"

namespace kvelta {

std::int32_t FirstRandomQuestion(IRandom& random, std::int32_t number) {
    if (number <= 0) return 0;
    return static_cast<std::int32_t>(random.Next(static_cast<std::uint32_t>(number)));
}

std::int32_t PickRandomQuestion(IRandom& random, std::int32_t number,
                                const std::vector<std::int32_t>& asked) {
    if (number <= 0) return 0;
    const auto wasAsked = [&asked](std::int32_t index) {
        return std::find(asked.begin(), asked.end(), index) != asked.end();
    };
    // Redrawing is what keeps every order equally likely. The bound on the
    // draws only matters for a generator that keeps repeating itself: the
    // test then takes the first question not yet asked rather than hang.
    const std::int64_t maxDraws = 64 * static_cast<std::int64_t>(number) + 1024;
    for (std::int64_t draw = 0; draw < maxDraws; ++draw) {
        const auto candidate =
            static_cast<std::int32_t>(random.Next(static_cast<std::uint32_t>(number)));
        if (!wasAsked(candidate)) return candidate;
    }
    for (std::int32_t index = 0; index < number; ++index) {
        if (!wasAsked(index)) return index;
    }
    return 0;
}

}  // namespace kvelta
