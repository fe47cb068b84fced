/*
 * Keeps the class clock and works out what the teacher's table says of one pupil. The clock holds
 * closed runs and at most one open run, and the time a class ran within an attempt is the sum of
 * their overlaps with it. StateOf picks a pupil's state, StateCode and StateText turn it into
 * words, and ViewJson puts it with the rest of the view into one JSON line.
 */
#include "service/class_room.h"

#include <algorithm>

namespace kvelta::service {

void TClassClock::Start(std::int64_t now) {
    if (!since_) since_ = now;
}

void TClassClock::Stop(std::int64_t now) {
    if (!since_) return;
    // A stop earlier than the start, as when the system time was set back, closes an empty run and
    // not one of negative length.
    runs_.emplace_back(*since_, std::max(*since_, now));
    since_.reset();
}

// Clips each run to the span asked for and adds up what is left, with the open run counted to the
// end of the span. With a closed run 100 to 200 and an open one since 300, asking for 150 to 400
// gives 50 + 100 = 150.
std::int64_t TClassClock::RunningBetween(std::int64_t from, std::int64_t to) const {
    auto overlap = [&](std::int64_t a, std::int64_t b) {
        return std::max<std::int64_t>(0, std::min(b, to) - std::max(a, from));
    };
    std::int64_t total = 0;
    for (const auto& [a, b] : runs_) total += overlap(a, b);
    if (since_) total += overlap(*since_, std::max(*since_, to));
    return total;
}

nlohmann::json TClassClock::Save() const {
    nlohmann::json runs = nlohmann::json::array();
    for (const auto& [a, b] : runs_) runs.push_back({a, b});
    nlohmann::json saved{{"runs", runs}};
    if (since_) saved["since"] = *since_;
    return saved;
}

void TClassClock::Load(const nlohmann::json& saved) {
    runs_.clear();
    since_.reset();
    if (!saved.is_object()) return;
    // A run that is not a pair of integers is dropped, and the others still load.
    for (const auto& run : saved.value("runs", nlohmann::json::array()))
        if (run.is_array() && run.size() == 2 && run[0].is_number_integer() &&
            run[1].is_number_integer())
            runs_.emplace_back(run[0].get<std::int64_t>(), run[1].get<std::int64_t>());
    const auto since = saved.find("since");
    if (since != saved.end() && since->is_number_integer()) since_ = since->get<std::int64_t>();
}

const char* StateCode(TPupilState state) {
    switch (state) {
        case TPupilState::Waiting:
            return "waiting";
        case TPupilState::Answering:
            return "answering";
        case TPupilState::Finished:
            return "finished";
        case TPupilState::Left:
            return "left";
        case TPupilState::Lost:
            return "lost";
    }
    return "waiting";
}

TPupilState StateOf(bool ended, const TLiveRecord& live, bool classStarted, std::int64_t now,
                    std::int64_t lostAfterMs) {
    // The order of the tests matters: an ended attempt stays ended however long it is silent, and
    // one let go to another machine is not shown as lost.
    if (ended) return live.EndedBy == "teacher" ? TPupilState::Left : TPupilState::Finished;
    if (live.MayContinue) return TPupilState::Left;
    if (now - live.LastSeen > lostAfterMs) return TPupilState::Lost;
    return classStarted ? TPupilState::Answering : TPupilState::Waiting;
}

std::string StateText(const TPupilView& view) {
    switch (view.State) {
        case TPupilState::Waiting:
            return "ждёт";
        case TPupilState::Answering:
            return "отвечает — вопрос " + std::to_string(view.Question) + " из " +
                   std::to_string(view.Questions);
        case TPupilState::Finished:
            return "закончил";
        case TPupilState::Left:
            return "вышел";
        case TPupilState::Lost:
            return "связь потеряна";
    }
    return "";
}

std::optional<std::int64_t> TimeLeft(std::int64_t limitMs, std::int64_t extraMs,
                                     std::int64_t runMs) {
    if (limitMs <= 0) return std::nullopt;
    // A limit of 600000 with 60000 added and 650000 run leaves 10000.
    return std::max<std::int64_t>(0, limitMs + extraMs - runMs);
}

nlohmann::json ViewJson(const TPupilView& view) {
    nlohmann::json line{{"attempt", view.Attempt},          {"first_name", view.FirstName},
                        {"last_name", view.LastName},       {"machine", view.Machine},
                        {"state", StateCode(view.State)},   {"state_text", StateText(view)},
                        {"question", view.Question},        {"questions", view.Questions},
                        {"answered", view.Answered},        {"right", view.Right},
                        {"time_left_ms", nullptr},          {"focus_losses", view.FocusLosses},
                        {"last_seen", view.LastSeen},       {"extra_ms", view.ExtraMs},
                        {"may_continue", view.MayContinue}, {"grade", view.Grade}};
    // An untimed test keeps the null, so the key is present either way.
    if (view.TimeLeftMs) line["time_left_ms"] = *view.TimeLeftMs;
    return line;
}

}  // namespace kvelta::service
