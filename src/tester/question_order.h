#pragma once
// The order of the questions of a test: package order, or at random with every
// question asked once.

#include <cstdint>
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

}  // namespace kvelta
