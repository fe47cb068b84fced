#pragma once
// The live side of a class as the teacher watches it: whether the test runs
// for all, how long it has run within an attempt, and what one pupil's line
// in the teacher's table says. Plain data and arithmetic on times given by
// the caller (ms since the epoch), so every rule is tested without a clock.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvelta::service {

// Start and stop for all: the test's time runs only while it is started, so
// a stop for a fire drill costs nobody a minute.
class TClassClock {
public:
    bool Started() const { return since_.has_value(); }
    // Both are no-ops when the clock is already in that state.
    void Start(std::int64_t now);
    void Stop(std::int64_t now);
    // How long the test was started within [from, to].
    std::int64_t RunningBetween(std::int64_t from, std::int64_t to) const;

    nlohmann::json Save() const;
    // A saved clock that was running at `now` goes on running.
    void Load(const nlohmann::json& saved);

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> runs_;  // closed runs
    std::optional<std::int64_t> since_;                        // the open run
};

// What the service knows of a pupil beyond the store: where and when it was
// last heard from, and what the teacher decided for it.
struct TLiveRecord {
    std::string Machine;        // the address of the last request
    std::int64_t LastSeen = 0;  // ms since the epoch
    int FocusLosses = 0;        // as the pupil's application reported them
    std::int64_t ExtraMs = 0;   // time the teacher added
    bool MayContinue = false;   // the teacher let the attempt move to another machine
    std::string EndedBy;        // "" (running or the pupil's finish), "teacher", "time"
};

enum class TPupilState { Waiting, Answering, Finished, Left, Lost };
// A stable code for programs: "waiting", "answering", "finished", "left", "lost".
const char* StateCode(TPupilState state);

// One line of the teacher's table.
struct TPupilView {
    std::string Attempt;  // the attempt's store token: what teacher actions name
    std::string FirstName;
    std::string LastName;
    std::string Machine;
    TPupilState State = TPupilState::Waiting;
    int Question = 0;   // the one being answered, 1-based (the next after those answered)
    int Questions = 0;  // in the test
    int Answered = 0;   // questions with an answer
    int Right = 0;      // of them right, judged by their last answers
    std::optional<std::int64_t> TimeLeftMs;  // none when the test is untimed
    int FocusLosses = 0;
    std::int64_t LastSeen = 0;
    std::int64_t ExtraMs = 0;
    bool MayContinue = false;
    std::string Grade;  // once ended
};

// The state of one pupil: an ended attempt is "закончил" (finished by the
// pupil or by the time) or "вышел" (ended by the teacher, or let go to
// another machine and not yet taken up there); a running one not heard from
// for `lostAfterMs` has lost its connection; otherwise it waits for the
// teacher's start or answers.
TPupilState StateOf(bool ended, const TLiveRecord& live, bool classStarted, std::int64_t now,
                    std::int64_t lostAfterMs);

// The Russian text of a line's state: "ждёт", "отвечает — вопрос 5 из 20",
// "закончил", "вышел", "связь потеряна".
std::string StateText(const TPupilView& view);

// Time left of an attempt: the limit and the teacher's extra time less the
// time the class ran since the attempt began; none without a limit, never
// below zero.
std::optional<std::int64_t> TimeLeft(std::int64_t limitMs, std::int64_t extraMs,
                                     std::int64_t runMs);

nlohmann::json ViewJson(const TPupilView& view);

}  // namespace kvelta::service
