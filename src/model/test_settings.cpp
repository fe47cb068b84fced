/*
 * Turns the key lines of a test's settings section into TTestSettings and back. The reader passes
 * over the lines once, decodes each value and hands it to a strict parser; a line that yields
 * nothing goes to Unknown in its raw form. Grade keys and the halves of a draw are gathered aside
 * and joined after the loop, because their lines may come in any order. The writer goes through
 * the fields in a fixed order and then adds the Unknown lines whose keys it has not just written.
 */
#include "model/test_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "model/packet_file.h"
#include "model/test_settings_keys.h"
#include "platform/cp1251.h"

namespace kvelta {

namespace {

// Thresholds are written as percents with a decimal point whatever the
// locale: a test sealed on one machine must read the same on another.
constexpr std::string_view kTimeLimit = "TimeLimit";
constexpr std::string_view kOrder = "Order";
constexpr std::string_view kHints = "Hints";
constexpr std::string_view kNavigation = "Navigation";
constexpr std::string_view kReviewAnswers = "ReviewRightAnswers";
constexpr std::string_view kGradeBasis = "GradeBasis";
constexpr std::string_view kGrade3 = "Grade3";
constexpr std::string_view kGrade4 = "Grade4";
constexpr std::string_view kGrade5 = "Grade5";
constexpr std::string_view kPass = "PassFrom";
// These two are prefixes, not whole keys: a number follows, and the same number ties a group to
// its count, as DrawGroup2 to DrawCount2.
constexpr std::string_view kDrawGroup = "DrawGroup";
constexpr std::string_view kDrawCount = "DrawCount";
constexpr std::string_view kNearDuplicates = "OneOfNearDuplicates";
constexpr std::string_view kShuffle = "ShuffleOptions";

// Case is folded byte by byte, which works because each Windows-1251 character is one byte; names
// of different length can thus never match.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Cp1251ToLower(a[i]) != Cp1251ToLower(b[i])) return false;
    return true;
}

// The whole text must be a number: "30" gives 30, while an empty text, "30 " or a value beyond 32
// bits gives nothing. A minus sign is let through, so callers that need a count check the sign
// themselves.
std::optional<std::int32_t> Integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> Flag(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

// A percent from 0 to 100 as a share; a comma is taken for the point, as a
// teacher editing the file by hand on a Russian system may type one.
std::optional<double> Share(std::string_view text) {
    // from_chars knows only the point, whatever the locale, so the comma is replaced in a copy
    // first: "72,5" becomes 72.5 and returns 0.725.
    std::string copy(text);
    for (char& c : copy)
        if (c == ',') c = '.';
    double value = 0;
    const auto [end, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    // Written as a negated range so that NaN, which from_chars can read and which fails every
    // comparison, is refused too.
    if (ec != std::errc() || end != copy.data() + copy.size() || !(value >= 0 && value <= 100))
        return std::nullopt;
    return value / 100.0;
}

std::string PercentText(double share) {
    // Two decimals are more than a teacher sets; trailing zeros go.
    char buffer[32];
    // Rounds to hundredths of a percent before printing: 0.725 gives 7250, then 72.5. Anything
    // finer in the share is lost on writing.
    std::snprintf(buffer, sizeof buffer, "%.2f", std::round(share * 10000.0) / 100.0);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// n for "<prefix>n", n from 1 without leading zeros; 0 otherwise.
std::size_t NumberAfter(std::string_view key, std::string_view prefix) {
    // The key must be longer than the prefix, which also makes digits.front() below valid. A bare
    // "DrawGroup" gives 0.
    if (key.size() <= prefix.size() || !SameName(key.substr(0, prefix.size()), prefix)) return 0;
    const std::string_view digits = key.substr(prefix.size());
    // Four digits at most keep the number under 10000. The reader sizes its vectors by it, so one
    // odd key cannot make them huge. Refusing a leading zero leaves one spelling per number:
    // "DrawGroup01" is not a second DrawGroup1.
    if (digits.front() == '0' || digits.size() > 4) return 0;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// The grade keys read so far. Optionals tell a key that was absent or unreadable from one that
// holds a default value, so that a scale is made only when at least one key was read.
struct TScaleParts {
    std::optional<TGradeBasis> Basis;
    std::optional<double> Three, Four, Five, Pass;
};

}  // namespace

// The names here repeat those in the branches of TestSettingsFromLines; a key added to one must be
// added to the other, or its unreadable lines will not be recognised as known.
bool IsTestSettingKey(std::string_view key) {
    for (const std::string_view known :
         {kTimeLimit, kOrder, kHints, kNavigation, kReviewAnswers, kGradeBasis, kGrade3, kGrade4,
          kGrade5, kPass, kNearDuplicates, kShuffle})
        if (SameName(key, known)) return true;
    return NumberAfter(key, kDrawGroup) > 0 || NumberAfter(key, kDrawCount) > 0;
}

TTestSettings TestSettingsFromLines(const std::vector<TSettingsLine>& lines) {
    TTestSettings settings;
    TScaleParts scale;
    // Each with the line it came from, for a draw that lacks its other half.
    std::vector<std::optional<std::pair<std::string, const TSettingsLine*>>> groups;
    // Slot n-1 holds the line numbered n; numbers that were skipped leave empty slots. The
    // pointers lead into the caller's `lines`, which outlives both vectors.
    std::vector<std::optional<std::pair<std::int32_t, const TSettingsLine*>>> counts;
    std::set<std::string> seen;  // key names in lower case

    for (const TSettingsLine& line : lines) {
        const auto& [key, raw] = line;
        std::string lower = key;
        for (char& c : lower) c = Cp1251ToLower(c);
        // The key is marked as seen before its value is tried. If the first line is unreadable, a
        // later readable one for the same key is still not used.
        if (!seen.insert(std::move(lower)).second) {
            // Only the first line of a key counts; the others stay in the file.
            settings.Unknown.emplace_back(key, raw);
            continue;
        }
        const std::string value = DecodeProfileValue(raw);
        bool taken = false;
        // Sets the field and marks the line as taken only when the parser gave a value; otherwise
        // the field keeps its state and the line ends in Unknown.
        auto take = [&taken](auto& field, auto parsed) {
            if (parsed) {
                field = *parsed;
                taken = true;
            }
        };
        if (SameName(key, kTimeLimit)) {
            const auto minutes = Integer(value);
            // Zero is accepted and stays distinct from an absent key: it means no limit, while
            // absence leaves the choice to the computer's options.
            if (minutes && *minutes >= 0) take(settings.TimeLimitMinutes, minutes);
        } else if (SameName(key, kOrder)) {
            if (value == "ordered") take(settings.Order, std::optional(TTestOrder::InOrder));
            if (value == "random") take(settings.Order, std::optional(TTestOrder::Random));
        } else if (SameName(key, kHints)) {
            take(settings.HintsAllowed, Flag(value));
        } else if (SameName(key, kNavigation)) {
            if (value == "free") take(settings.Navigation, std::optional(TTestNavigation::Free));
            if (value == "forward")
                take(settings.Navigation, std::optional(TTestNavigation::ForwardOnly));
        } else if (SameName(key, kReviewAnswers)) {
            take(settings.ReviewShowsRightAnswers, Flag(value));
        } else if (SameName(key, kGradeBasis)) {
            static constexpr std::pair<std::string_view, TGradeBasis> names[] = {
                {"fixed", TGradeBasis::RightCount},
                {"right", TGradeBasis::RightShare},
                {"points", TGradeBasis::PointShare},
                {"passfail", TGradeBasis::PassFail}};
            for (const auto& [name, basis] : names)
                if (value == name) take(scale.Basis, std::optional(basis));
        } else if (SameName(key, kGrade3)) {
            // Wrapping an optional in std::optional deduces the same type, not a nested one, so an
            // unreadable share still counts as nothing in take.
            take(scale.Three, std::optional(Share(value)));
        } else if (SameName(key, kGrade4)) {
            take(scale.Four, std::optional(Share(value)));
        } else if (SameName(key, kGrade5)) {
            take(scale.Five, std::optional(Share(value)));
        } else if (SameName(key, kPass)) {
            take(scale.Pass, std::optional(Share(value)));
        } else if (SameName(key, kNearDuplicates)) {
            // This field and ShuffleOptions are plain bools: "0" is read, but then equals the
            // unset state, and the writer puts out no line for it.
            take(settings.OneOfNearDuplicates, Flag(value));
        } else if (SameName(key, kShuffle)) {
            take(settings.ShuffleOptions, Flag(value));
        } else if (const std::size_t g = NumberAfter(key, kDrawGroup)) {
            // NumberAfter returned at least 1 here, so g - 1 is a valid slot after the resize.
            // Lines may come in any order; the vector grows only when a higher number appears.
            if (groups.size() < g) groups.resize(g);
            groups[g - 1].emplace(value, &line);
            taken = true;
        } else if (const std::size_t c = NumberAfter(key, kDrawCount)) {
            const auto count = Integer(value);
            if (count && *count >= 0) {
                if (counts.size() < c) counts.resize(c);
                counts[c - 1].emplace(*count, &line);
                taken = true;
            }
        }
        if (!taken) settings.Unknown.emplace_back(key, raw);
    }

    // A draw needs both its group and its count; half of one is kept as it stands.
    const std::size_t draws = std::max(groups.size(), counts.size());
    // Draws are joined in order of their numbers and gaps close up: complete pairs 2 and 5 become
    // the first and second entries of Draw.
    for (std::size_t i = 0; i < draws; ++i) {
        const bool group = i < groups.size() && groups[i];
        const bool count = i < counts.size() && counts[i];
        if (group && count)
            settings.Draw.push_back({groups[i]->first, counts[i]->first});
        else if (group)
            settings.Unknown.push_back(*groups[i]->second);
        else if (count)
            settings.Unknown.push_back(*counts[i]->second);
    }

    if (scale.Basis || scale.Three || scale.Four || scale.Five || scale.Pass) {
        // Parts that were not read keep the defaults of TGradeScale: a lone GradeBasis=points gets
        // the thresholds 0.55, 0.7 and 0.85.
        TGradeScale made;
        if (scale.Basis) made.Basis = *scale.Basis;
        if (scale.Three) made.Three = *scale.Three;
        if (scale.Four) made.Four = *scale.Four;
        if (scale.Five) made.Five = *scale.Five;
        if (scale.Pass) made.Pass = *scale.Pass;
        settings.Scale = made;
    }
    return settings;
}

std::vector<TSettingsLine> TestSettingsLines(const TTestSettings& settings) {
    std::vector<TSettingsLine> lines;
    auto add = [&lines](std::string_view key, std::string value) {
        lines.emplace_back(std::string(key), std::move(value));
    };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    if (settings.TimeLimitMinutes) add(kTimeLimit, std::to_string(*settings.TimeLimitMinutes));
    if (settings.Order) add(kOrder, *settings.Order == TTestOrder::Random ? "random" : "ordered");
    if (settings.HintsAllowed) add(kHints, flag(*settings.HintsAllowed));
    if (settings.Navigation)
        add(kNavigation, *settings.Navigation == TTestNavigation::ForwardOnly ? "forward" : "free");
    if (settings.ReviewShowsRightAnswers)
        add(kReviewAnswers, flag(*settings.ReviewShowsRightAnswers));
    if (settings.Scale) {
        const TGradeScale& scale = *settings.Scale;
        // Only the thresholds that the basis uses are written; fixed grading needs none, and pass
        // or fail needs just the one.
        switch (scale.Basis) {
            case TGradeBasis::RightCount:
                add(kGradeBasis, "fixed");
                break;
            case TGradeBasis::RightShare:
            case TGradeBasis::PointShare:
                add(kGradeBasis, scale.Basis == TGradeBasis::RightShare ? "right" : "points");
                add(kGrade3, PercentText(scale.Three));
                add(kGrade4, PercentText(scale.Four));
                add(kGrade5, PercentText(scale.Five));
                break;
            case TGradeBasis::PassFail:
                add(kGradeBasis, "passfail");
                add(kPass, PercentText(scale.Pass));
                break;
        }
    }
    for (std::size_t i = 0; i < settings.Draw.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // The group is free text, so it is stored in the file's encoded form, which the reader
        // undoes with DecodeProfileValue. Numbering starts at 1 because NumberAfter takes 0 for no
        // number.
        add(std::string(kDrawGroup) + n, StoredProfileValue(settings.Draw[i].Group));
        add(std::string(kDrawCount) + n, std::to_string(settings.Draw[i].Count));
    }
    if (settings.OneOfNearDuplicates) add(kNearDuplicates, "1");
    if (settings.ShuffleOptions) add(kShuffle, "1");

    // Taken before the loop, which itself lengthens `lines`. A field wins over an unknown line of
    // its name: an unreadable TimeLimit is given back as it was until a limit is set, then gives
    // way to it. Raw values were never decoded, so they are added without encoding.
    const std::size_t known = lines.size();
    for (const auto& [key, raw] : settings.Unknown) {
        bool written = false;
        for (std::size_t i = 0; i < known; ++i) written |= SameName(lines[i].first, key);
        if (!written) lines.emplace_back(key, raw);
    }
    return lines;
}

}  // namespace kvelta
