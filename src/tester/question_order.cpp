/*
 * Chooses which question comes next, at random or in package order. Nothing is kept here between
 * calls: the caller passes in the pool and the list of questions already asked, and only the
 * generator moves on. A draw from a pool is turned into a draw over the places in it, so both
 * kinds of package share one redraw loop.
 */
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
    // For 10 questions the bound is 64 * 10 + 1024 = 1664 draws; the 64-bit product cannot
    // overflow for a 32-bit number.
    for (std::int64_t draw = 0; draw < maxDraws; ++draw) {
        const auto candidate =
            static_cast<std::int32_t>(random.Next(static_cast<std::uint32_t>(number)));
        if (!wasAsked(candidate)) return candidate;
    }
    for (std::int32_t index = 0; index < number; ++index) {
        if (!wasAsked(index)) return index;
    }
    // Reached only when every index has been asked, so 0 is then a repeat: the caller has to stop
    // before that.
    return 0;
}

std::vector<std::int32_t> AskedPool(const std::vector<std::int32_t>& drawn, std::int32_t number) {
    if (!drawn.empty()) return drawn;
    std::vector<std::int32_t> pool;
    for (std::int32_t i = 0; i < number; ++i) pool.push_back(i);
    return pool;
}

std::int32_t PickRandomQuestionOf(IRandom& random, const std::vector<std::int32_t>& pool,
                                  const std::vector<std::int32_t>& asked) {
    if (pool.empty()) return 0;
    std::vector<std::int32_t> places;
    // With pool {2, 5, 9} and asked {5}, places becomes {1}, and a draw of 2 gives question 9.
    // Asked indices outside the pool are ignored.
    for (const std::int32_t index : asked) {
        const auto at = std::find(pool.begin(), pool.end(), index);
        if (at != pool.end()) places.push_back(static_cast<std::int32_t>(at - pool.begin()));
    }
    const auto count = static_cast<std::int32_t>(pool.size());
    return pool[static_cast<std::size_t>(PickRandomQuestion(random, count, places))];
}

std::optional<std::int32_t> NextInOrder(const std::vector<std::int32_t>& pool,
                                        std::int32_t current) {
    const auto at = std::find(pool.begin(), pool.end(), current);
    if (at == pool.end() || at + 1 == pool.end()) return std::nullopt;
    return *(at + 1);
}

}  // namespace kvelta
