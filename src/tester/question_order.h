#pragma once
// The order of the questions of a test: package order, or at random with every
// question asked once. A test that draws its questions orders the drawn ones
// the same way, as a package of only those.

#include <cstdint>
#include <optional>
#include <vector>

namespace kvelta {

class IRandom;

// The first question of a random-order test: the generator's next value modulo
// `number` (0, without a draw, for an empty package).
std::int32_t FirstRandomQuestion(IRandom& random, std::int32_t number);

// An index in 0..number-1 that is not in `asked`: the generator's next value
// modulo `number`, drawn again while it was already asked. Needs an index left
// to ask; 0 for an empty package.
std::int32_t PickRandomQuestion(IRandom& random, std::int32_t number,
                                const std::vector<std::int32_t>& asked);

// The questions an attempt asks, as package indices in package order: the
// drawn ones, or every question of a package of `number` when none were drawn.
std::vector<std::int32_t> AskedPool(const std::vector<std::int32_t>& drawn, std::int32_t number);

// PickRandomQuestion over the places of `pool`: the question at a place drawn
// again while it was already asked. Over 0..number-1 it draws exactly as
// PickRandomQuestion does. 0 for an empty pool.
std::int32_t PickRandomQuestionOf(IRandom& random, const std::vector<std::int32_t>& pool,
                                  const std::vector<std::int32_t>& asked);

// The question after `current` in `pool` in package order; none after the
// last (or for a question not in the pool).
std::optional<std::int32_t> NextInOrder(const std::vector<std::int32_t>& pool,
                                        std::int32_t current);

}  // namespace kvelta
