#pragma once
// What a test carries of its own: the settings that travel with the package
// (and inside a sealed one, and through the class service), so that a test
// made for a class runs the same on every machine. Each setting is optional:
// one the package leaves unset falls back to the computer's options, and a
// package without any behaves exactly as one from before they existed.
// Texts are Windows-1251, as everything in the package.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvelta {

enum class TTestOrder : std::uint8_t {
    InOrder,
    Random,
};

enum class TTestNavigation : std::uint8_t {
    Free,         // back and forth, answers changeable until the end
    ForwardOnly,  // one question after another, each judged on "Далее"
};

// What the grade is taken from.
enum class TGradeBasis : std::uint8_t {
    RightCount,  // the share of right answers, at the fixed thresholds (no scale set)
    RightShare,  // the share of right answers, at the teacher's thresholds
    PointShare,  // the share of points (the questions' weights), at the teacher's thresholds
    PassFail,    // "зачёт" / "незачёт" at one threshold of the share of points
};

// The teacher's scale: shares from 0 to 1, each bound inclusive.
struct TGradeScale {
    TGradeBasis Basis = TGradeBasis::RightCount;
    double Three = 0.55;
    double Four = 0.7;
    double Five = 0.85;
    double Pass = 0.5;
    bool operator==(const TGradeScale&) const = default;
};

// N questions drawn at random, per pupil, from the questions of one group.
struct TGroupDraw {
    std::string Group;
    std::int32_t Count = 0;
    bool operator==(const TGroupDraw&) const = default;
};

struct TTestSettings {
    std::optional<std::int32_t> TimeLimitMinutes;  // 0: no limit
    std::optional<TTestOrder> Order;
    std::optional<bool> HintsAllowed;
    std::optional<TTestNavigation> Navigation;
    std::optional<bool> ReviewShowsRightAnswers;
    std::optional<TGradeScale> Scale;

    // Drawing: empty, every question is asked. Groups not named are asked whole.
    std::vector<TGroupDraw> Draw;
    // At most one question of each set of near-duplicates the teacher marked.
    bool OneOfNearDuplicates = false;
    // Options of select questions and the right column of matching ones,
    // in an order of each pupil's own; pinned options keep their place.
    bool ShuffleOptions = false;

    // Keys a later version wrote, kept as they stand so that saving here
    // does not drop them.
    std::vector<std::pair<std::string, std::string>> Unknown;

    bool Empty() const { return *this == TTestSettings{}; }
    bool operator==(const TTestSettings&) const = default;
};

// The section of the .tst that holds them; docs/file-format.md lists its keys.
inline constexpr std::string_view TestSettingsSection = "TestSettings";

// One line of the section: the key and its value as the file holds it
// (behind the "=", encoded where the text needs it).
using TSettingsLine = std::pair<std::string, std::string>;

// The settings from the section's key lines in file order. Key names compare
// without regard to case and the first line of a key wins; a key this
// version does not know, or a value it cannot read, goes to Unknown as it
// stands, so that a save gives it back unchanged.
TTestSettings TestSettingsFromLines(const std::vector<TSettingsLine>& lines);

// The section's key lines for `settings`, in writing order; none for
// settings that are Empty(). An unknown line whose key is written anew
// is left out, so a file never holds a key twice.
std::vector<TSettingsLine> TestSettingsLines(const TTestSettings& settings);

}  // namespace kvelta
