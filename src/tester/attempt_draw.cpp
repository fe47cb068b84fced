#include "tester/attempt_draw.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "model/answer_text.h"
#include "model/question_kind.h"

namespace kvelta {

namespace {

// The right column of a matching question holds at most as many items as the
// tester shows rows.
constexpr std::int32_t kMatchingItems = 8;

std::vector<std::string> RightItems(const TQuestProperties& question) {
    std::vector<std::string> items;
    if (question.Answers.Length() < 2) return items;
    std::string rest = Trim(question.Answers[1]);
    for (std::int32_t i = 0; i < kMatchingItems; ++i) items.push_back(Trim(CutField(rest, ';')));
    while (!items.empty() && items.back().empty()) items.pop_back();
    return items;
}

// Separate streams per question: its order does not depend on which questions
// were drawn or on the order they are asked in.
std::uint64_t QuestionSeed(std::uint64_t seed, std::int32_t index) {
    return seed ^ (0xD1B54A32D192ED03ull * (static_cast<std::uint64_t>(index) + 1));
}

}  // namespace

std::uint64_t TSeededRandom::Next64() {
    // splitmix64: every seed, zero included, gives a full-period stream.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint32_t TSeededRandom::Next(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % bound);
    std::uint64_t value;
    do value = Next64();
    while (value >= limit);
    return static_cast<std::uint32_t>(value % bound);
}

std::uint64_t NewAttemptSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::uint64_t AttemptSeed(std::string_view token) {
    // FNV-1a, then one more mixing step so that tokens differing in their last
    // byte give far-apart seeds.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : token) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return TSeededRandom(hash).Next64();
}

std::vector<std::int32_t> DrawQuestions(const TPacketInfo& packet, std::uint64_t seed) {
    const std::int32_t number =
        std::min<std::int32_t>(packet.Number, static_cast<std::int32_t>(packet.Questions.Length()));
    std::vector<std::int32_t> asked;
    const auto& draw = packet.Settings.Draw;
    if (draw.empty()) {
        asked.reserve(static_cast<std::size_t>(std::max(number, 0)));
        for (std::int32_t i = 0; i < number; ++i) asked.push_back(i);
        return asked;
    }
    // The first entry of a group counts, as the first key of a name does in the file.
    std::map<std::string, std::int32_t> counts;
    for (const TGroupDraw& entry : draw) counts.emplace(entry.Group, std::max(entry.Count, 0));
    std::map<std::string, std::vector<std::int32_t>> members;
    for (std::int32_t i = 0; i < number; ++i) {
        std::string group = QuestionGroup(packet.Questions[i]);
        if (counts.count(group))
            members[group].push_back(i);
        else
            asked.push_back(i);
    }
    TSeededRandom random(seed);
    std::set<std::string> takenSets;
    // Groups in the order of their names, so the draw depends on the seed and
    // the package only.
    for (auto& [group, questions] : members) {
        // A partial Fisher-Yates pass: the first `taken` places are the draw.
        const std::int32_t wanted = counts[group];
        std::int32_t taken = 0;
        for (std::size_t at = 0; at < questions.size() && taken < wanted; ++at) {
            const auto pick = at + random.Next(static_cast<std::uint32_t>(questions.size() - at));
            std::swap(questions[at], questions[pick]);
            const std::int32_t candidate = questions[at];
            if (packet.Settings.OneOfNearDuplicates) {
                const std::string set = NearDuplicateSet(packet.Questions[candidate]);
                if (!set.empty() && !takenSets.insert(set).second) continue;
            }
            asked.push_back(candidate);
            ++taken;
        }
    }
    std::sort(asked.begin(), asked.end());
    return asked;
}

std::vector<std::int32_t> DrawnQuestions(const TPacketInfo& packet, std::uint64_t seed) {
    if (packet.Settings.Draw.empty() && !packet.Settings.OneOfNearDuplicates) return {};
    std::vector<std::int32_t> drawn = DrawQuestions(packet, seed);
    if (static_cast<std::int32_t>(drawn.size()) == packet.Number) drawn.clear();
    return drawn;
}

std::vector<std::int32_t> ShuffleKeepingPinned(std::int32_t count,
                                               const std::vector<std::int32_t>& pinned,
                                               TSeededRandom& random) {
    std::vector<std::int32_t> order;
    if (count <= 0) return order;
    order.resize(static_cast<std::size_t>(count));
    std::vector<std::int32_t> free;
    for (std::int32_t i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(i)] = i;
        if (std::find(pinned.begin(), pinned.end(), i) == pinned.end()) free.push_back(i);
    }
    std::vector<std::int32_t> moved = free;
    for (std::size_t i = moved.size(); i > 1; --i)
        std::swap(moved[i - 1], moved[random.Next(static_cast<std::uint32_t>(i))]);
    for (std::size_t k = 0; k < free.size(); ++k)
        order[static_cast<std::size_t>(free[k])] = moved[k];
    return order;
}

namespace {

TShuffleUse ShuffleOf(const TQuestProperties& question) {
    const TQuestionKind* kind = FindQuestionKind(question.Type);
    return kind ? kind->Shuffle : TShuffleUse::None;
}

}  // namespace

std::int32_t ShuffledOptionCount(const TQuestProperties& question) {
    switch (ShuffleOf(question)) {
        case TShuffleUse::Entries:
            return std::max(question.Count, 0);
        case TShuffleUse::RightColumn:
            return static_cast<std::int32_t>(RightItems(question).size());
        case TShuffleUse::None:
            break;
    }
    return 0;
}

std::vector<std::int32_t> OptionOrder(const TPacketInfo& packet, std::int32_t index,
                                      std::uint64_t seed) {
    if (index < 0 || index >= packet.Number ||
        index >= static_cast<std::int32_t>(packet.Questions.Length()))
        return {};
    const TQuestProperties& question = packet.Questions[index];
    const std::int32_t count = ShuffledOptionCount(question);
    if (!packet.Settings.ShuffleOptions) {
        std::vector<std::int32_t> order(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
        return order;
    }
    TSeededRandom random(QuestionSeed(seed, index));
    return ShuffleKeepingPinned(count, PinnedOptions(question), random);
}

TStudentAnswer ToPackageNumbering(const TQuestProperties& question, const TStudentAnswer& shown,
                                  const std::vector<std::int32_t>& order) {
    TStudentAnswer answer = shown;
    if (order.empty()) return answer;
    const auto size = static_cast<std::int32_t>(order.size());
    if (answer.CheckedSlot && *answer.CheckedSlot >= 0 && *answer.CheckedSlot < size)
        answer.CheckedSlot = order[static_cast<std::size_t>(*answer.CheckedSlot)];
    if (ShuffleOf(question) == TShuffleUse::RightColumn) {
        for (std::string& typed : answer.Texts) {
            // Letters are read as the checking reads them (case, look-alike
            // Cyrillic letters, separators), then renamed to the package's.
            std::string letters = MatchingForm(typed);
            for (char& c : letters)
                if (c >= 'a' && c < 'a' + size)
                    c = static_cast<char>('a' + order[static_cast<std::size_t>(c - 'a')]);
            typed = SortChars(letters);
        }
    }
    return answer;
}

TStudentAnswer ToShownNumbering(const TQuestProperties& question, const TStudentAnswer& stored,
                                const std::vector<std::int32_t>& order) {
    std::vector<std::int32_t> inverse(order.size(), -1);
    for (std::size_t shown = 0; shown < order.size(); ++shown)
        if (order[shown] >= 0 && static_cast<std::size_t>(order[shown]) < order.size())
            inverse[static_cast<std::size_t>(order[shown])] = static_cast<std::int32_t>(shown);
    if (std::find(inverse.begin(), inverse.end(), -1) != inverse.end()) return stored;
    return ToPackageNumbering(question, stored, inverse);
}

TQuestProperties ShownQuestion(const TQuestProperties& question,
                               const std::vector<std::int32_t>& order) {
    TQuestProperties shown = question;
    if (order.empty()) return shown;
    if (ShuffleOf(question) == TShuffleUse::RightColumn) {
        std::string column;
        for (const std::string& item : ShownOptions(question, order)) column += item + ';';
        shown.Answers.Set(1, column);
        return shown;
    }
    if (static_cast<std::int32_t>(order.size()) != question.Answers.Length()) return shown;
    shown.PictureTexts.clear();
    for (std::size_t at = 0; at < order.size(); ++at) {
        const auto from = order[at];
        shown.Answers.Set(static_cast<std::int64_t>(at), question.Answers[from]);
        if (!question.PictureTexts.empty())
            SetPictureText(shown, static_cast<std::int32_t>(at), PictureText(question, from));
    }
    return shown;
}

std::vector<std::string> ShownOptions(const TQuestProperties& question,
                                      const std::vector<std::int32_t>& order) {
    std::vector<std::string> options;
    if (ShuffleOf(question) == TShuffleUse::RightColumn) {
        const std::vector<std::string> items = RightItems(question);
        for (std::int32_t at : order)
            if (at >= 0 && at < static_cast<std::int32_t>(items.size()))
                options.push_back(items[static_cast<std::size_t>(at)]);
        return options;
    }
    for (std::int32_t at : order)
        if (at >= 0 && at < question.Answers.Length()) options.push_back(question.Answers[at]);
    return options;
}

}  // namespace kvelta
