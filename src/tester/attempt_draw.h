#pragma once
// What one pupil's attempt asks: the questions drawn from the groups and the
// order each shuffled question shows its options in. Everything follows from
// the package, its settings and the attempt's seed, so an attempt continued
// after a crash, given the seed its record keeps, asks the same questions with
// the options where they were.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/packet.h"
#include "model/student_answer.h"

namespace kvelta {

// A small generator of its own rather than the standard distributions, whose
// results differ between libraries: a seed kept in a store must give the same
// draw wherever the attempt is continued.
class TSeededRandom {
public:
    explicit TSeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next64();
    // Uniform in 0..bound-1; 0 for a bound of 0.
    std::uint32_t Next(std::uint32_t bound);

private:
    std::uint64_t state_;
};

// A fresh seed for a new attempt, from the system's entropy.
std::uint64_t NewAttemptSeed();
// The seed of an attempt from its token in the results store: the record
// keeps the token, so a resumed attempt finds its seed again without a field
// of its own. Equal tokens give equal seeds, on every machine.
std::uint64_t AttemptSeed(std::string_view token);

// The questions the attempt asks, as package indices in package order: per
// group with a Draw entry, that many of its questions at random (all of them
// when it has no more), at most one of each set of near-duplicates when
// OneOfNearDuplicates is set; every question of a group without an entry (and
// of no group) is asked. Without Draw entries: every question.
std::vector<std::int32_t> DrawQuestions(const TPacketInfo& packet, std::uint64_t seed);

// DrawQuestions when the test draws its questions and leaves some out;
// empty when it asks every question of the package, as a test without
// drawing does, so such a test runs exactly as one that never draws.
std::vector<std::int32_t> DrawnQuestions(const TPacketInfo& packet, std::uint64_t seed);

// A shuffle of 0..count-1 in which every index of `pinned` keeps its place:
// result[shown] is the index standing at place `shown`. Any kind of question
// with options numbered from 0 can use it.
std::vector<std::int32_t> ShuffleKeepingPinned(std::int32_t count,
                                               const std::vector<std::int32_t>& pinned,
                                               TSeededRandom& random);

// How many options of `question` a shuffle moves: the options of select
// questions, the right column of matching ones; 0 for other types.
std::int32_t ShuffledOptionCount(const TQuestProperties& question);

// The order question `index` shows its options in for this attempt
// (result[shown] = the option as the package numbers it, 0-based); the
// package's order when ShuffleOptions is off or the type has no options to
// shuffle. The same for a question whenever it is asked.
std::vector<std::int32_t> OptionOrder(const TPacketInfo& packet, std::int32_t index,
                                      std::uint64_t seed);

// The answer given on the shuffled controls, numbered as the package numbers
// the options, so that checking, the store, the journal and the report keep
// their meaning. An empty order leaves the answer as it is.
TStudentAnswer ToPackageNumbering(const TQuestProperties& question, const TStudentAnswer& shown,
                                  const std::vector<std::int32_t>& order);

// The other way: an answer numbered as the package numbers the options, as
// the shuffled controls show it (to put a kept answer back on them).
TStudentAnswer ToShownNumbering(const TQuestProperties& question, const TStudentAnswer& stored,
                                const std::vector<std::int32_t>& order);

// The question as the pupil sees it: its options (and their picture
// descriptions), or its right column, in the shown order; what the controls
// are built from. The key is left as it is: checking goes by the package.
TQuestProperties ShownQuestion(const TQuestProperties& question,
                               const std::vector<std::int32_t>& order);

// The right column of a matching question (its ";"-separated items) in the
// shown order; for select questions, the options in the shown order.
std::vector<std::string> ShownOptions(const TQuestProperties& question,
                                      const std::vector<std::int32_t>& order);

}  // namespace kvelta
