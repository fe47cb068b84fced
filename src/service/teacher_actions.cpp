// The teacher's side of the class service: the live table and the actions on
// the class and on one attempt. Reached over the network only with the
// teacher's token, which the service makes at its start and hands to whoever
// started it; a pupil's secret is not a teacher's.

#include <algorithm>

#include "platform/cp1251.h"
#include "service/class_pupil.h"
#include "service/class_service.h"
#include "service/reply_parts.h"
#include "service/service_limits.h"
#include "service/session_secret.h"

namespace kvelta::service {

using nlohmann::json;

namespace {

// Enough of an attempt's token to find it in the log without writing it out whole.
std::string Short(const std::string& token) { return token.substr(0, 8); }

std::string AttemptField(const json& body) {
    // The type is checked before get, which would otherwise throw the JSON library's own error
    // instead of a 400 the client can read.
    const json& value = Field(body, "attempt");
    if (!value.is_string())
        Refuse(400, "bad_field", "Поле «attempt» должно быть текстом: номером попытки.");
    return value.get<std::string>();
}

}  // namespace

// Extra minutes belong to the pupil, the limit to the whole class, and the time used is what the
// class clock counts as running since this pupil started. An empty result means there is no time
// to show or enforce; Expire and TakeOver both rely on that.
std::optional<std::int64_t> TClassService::TimeLeftOf(const TPupil& pupil, std::int64_t now) const {
    return TimeLeft(options_.TimeLimitMs, pupil.Live.ExtraMs,
                    clock_.RunningBetween(pupil.StartedAt, now));
}

// The one way an attempt ends in these actions: time limit, teacher's end and end of class all
// come through here. It judges the answers, hands state, progress, grade and rule to the recorder,
// and throws a 503 when the recorder has not kept them. The caller sets EndedBy and saves the
// sessions.
void TClassService::Close(TPupil& pupil, results::TAttemptState state, const std::string& rule,
                          std::int64_t now) {
    json result = Judge(pupil);
    results::TProgress progress = ProgressOf(pupil, now);
    progress.RightCount = result["right"].get<double>();
    progress.Score = result["score"].get<double>();
    pupil.Recorder->End(state, now, progress, result["grade"].get<std::string>(), rule);
    if (!pupil.Recorder->Kept())
        Refuse(503, "store_failed",
               "Результат не записан: служба не может записать "
               "результаты. Сообщите учителю и повторите.");
    // Set last, because a filled Result is what marks an attempt as finished. After a refused
    // write it is still empty, so the attempt counts as running and the same call can be repeated.
    pupil.Result = std::move(result);
}

// The time is checked whenever the service is asked anything (the teacher's
// window asks every second), so an attempt ends within a second of its limit
// even when the pupil's machine is silent.
void TClassService::Expire(std::int64_t now) {
    if (options_.TimeLimitMs <= 0) return;
    bool ended = false;
    for (const auto& pupil : attempts_) {
        if (pupil->Result) continue;
        const auto left = TimeLeftOf(*pupil, now);
        if (!left || *left > 0) continue;
        // Caught for each pupil separately, so one result that cannot be stored does not keep the
        // others from being ended.
        try {
            Close(*pupil, results::TAttemptState::TimeLimit, "time_limit", now);
            pupil->Live.EndedBy = "time";
            ended = true;
        } catch (const TServiceError&) {
            // The store is down: the attempt stays running and is ended at
            // the next request once the store takes it.
        }
    }
    // Saved once after the loop and only when something ended, as this runs at every look at the
    // class. It stands outside the try, so a failed save reaches the caller.
    if (ended) SaveSessions();
}

// Builds one row of the live table from the pupil's current state and changes nothing. Right
// answers are counted anew from the latest answers on each call, so a changed answer moves the
// count both ways.
TPupilView TClassService::ViewOf(const TPupil& pupil, std::int64_t now) const {
    TPupilView view;
    view.Attempt = pupil.Token;
    view.FirstName = pupil.FirstName;
    view.LastName = pupil.LastName;
    view.Machine = pupil.Live.Machine;
    view.State = StateOf(pupil.Result.has_value(), pupil.Live, clock_.Started(), now, LostAfterMs);
    view.Questions = package_.Packet.Questions.Length();
    view.Answered = static_cast<int>(pupil.Latest.size());
    // The question after the answered ones, held at the last: with 10 questions, 3 answered show 4
    // and all 10 answered still show 10.
    view.Question = std::min(view.Answered + 1, view.Questions);
    for (const auto& [index, given] : pupil.Latest) {
        try {
            if (CheckAnswer(package_.Packet.Questions[index], given, false)) ++view.Right;
        } catch (const EConvertError&) {
        }
    }
    if (!pupil.Result) view.TimeLeftMs = TimeLeftOf(pupil, now);
    view.FocusLosses = pupil.Live.FocusLosses;
    view.LastSeen = pupil.Live.LastSeen;
    view.ExtraMs = pupil.Live.ExtraMs;
    view.MayContinue = pupil.Live.MayContinue;
    if (pupil.Result) view.Grade = (*pupil.Result)["grade"].get<std::string>();
    return view;
}

// Expire comes first, so an attempt whose time has just run out is already shown with its grade,
// provided the store took it.
std::vector<TPupilView> TClassService::Live(std::int64_t now) {
    Expire(now);
    std::vector<TPupilView> views;
    for (const auto& pupil : attempts_) views.push_back(ViewOf(*pupil, now));
    return views;
}

// Finds the pupil by the attempt's token, and Refuse throws when there is none, so callers get a
// reference they need not check.
TClassService::TPupil& TClassService::Attempt(const std::string& token) {
    for (const auto& pupil : attempts_)
        if (pupil->Token == token) return *pupil;
    Refuse(404, "no_attempt", "Такой попытки в классе нет. Обновите таблицу класса.");
}

namespace {

void MustRun(const std::optional<json>& result) {
    if (result) Refuse(409, "finished", "Эта попытка уже завершена.");
}

}  // namespace

void TClassService::StartTest(std::int64_t now) {
    clock_.Start(now);
    SaveSessions();
}

void TClassService::StopTest(std::int64_t now) {
    clock_.Stop(now);
    SaveSessions();
}

void TClassService::AddTime(const std::string& attempt, int minutes) {
    TPupil& pupil = Attempt(attempt);
    MustRun(pupil.Result);
    if (options_.TimeLimitMs <= 0)
        Refuse(409, "untimed", "Тест идёт без ограничения времени: добавлять время не нужно.");
    // The bound holds for one call, not for the sum: two calls of 600 minutes are both accepted.
    if (minutes < 1 || minutes > MaxExtraMinutes)
        Refuse(400, "bad_field",
               "Добавить можно от 1 до " + std::to_string(MaxExtraMinutes) + " минут за раз.");
    // 15 minutes become 15 * 60 * 1000 = 900000 ms on top of what was added before.
    pupil.Live.ExtraMs += static_cast<std::int64_t>(minutes) * 60 * 1000;
    try {
        SaveSessions();
    } catch (...) {
        // Taken back when the save fails, so the pupil does not get time the teacher was told was
        // refused, and a repeated request does not add it twice.
        pupil.Live.ExtraMs -= static_cast<std::int64_t>(minutes) * 60 * 1000;
        throw;
    }
}

void TClassService::EndAttempt(const std::string& attempt, std::int64_t now) {
    TPupil& pupil = Attempt(attempt);
    MustRun(pupil.Result);
    // Ended by the teacher, with the grade its answers earned: the store's
    // interrupted state tells it from the pupil's own finish.
    Close(pupil, results::TAttemptState::Interrupted, "", now);
    pupil.Live.EndedBy = "teacher";
    // A finished attempt has nothing to continue, so a permission given earlier is withdrawn with
    // it.
    pupil.Live.MayContinue = false;
    SaveSessions();
}

void TClassService::AllowContinueElsewhere(const std::string& attempt) {
    TPupil& pupil = Attempt(attempt);
    MustRun(pupil.Result);
    // Only a permission: the attempt moves when TakeOver runs, which clears the flag again, so
    // another move needs another permission.
    pupil.Live.MayContinue = true;
    try {
        SaveSessions();
    } catch (...) {
        pupil.Live.MayContinue = false;
        throw;
    }
}

// Closes the door, ends each attempt still running with the grade its answers earned, then stops
// the clock and saves once. If the store refuses one, the exception leaves the loop there; calling
// again skips the attempts that already have a Result and goes on with the rest.
void TClassService::EndClass(std::int64_t now) {
    open_ = false;
    for (const auto& pupil : attempts_) {
        if (pupil->Result) continue;
        Close(*pupil, results::TAttemptState::Interrupted, "", now);
        pupil->Live.EndedBy = "teacher";
        pupil->Live.MayContinue = false;
    }
    clock_.Stop(now);
    SaveSessions();
}

// Moves a running attempt to the machine that asks, by giving it a new secret. Replacing the
// stored hash makes the old machine's secret stop matching, so one machine holds the attempt at a
// time. The answers and the start time stay as they were.
TReply TClassService::TakeOver(TPupil& pupil, const TRequest& request) {
    const std::string secret = NewSecret();
    const std::string oldHash = pupil.SecretHash;
    // A full copy, because three fields of Live change below and must all return if the save
    // fails; otherwise the pupil would be left with a secret that was never sent to anyone.
    const TLiveRecord oldLive = pupil.Live;
    pupil.SecretHash = SecretHash(secret);
    pupil.Live.MayContinue = false;
    pupil.Live.Machine = request.Address;
    pupil.Live.LastSeen = request.Now;
    try {
        SaveSessions();
    } catch (...) {
        pupil.SecretHash = oldHash;
        pupil.Live = oldLive;
        throw;
    }
    // Tells the new machine which questions have recorded answers and under which sequence
    // numbers, without the answers' text.
    json answered = json::array();
    for (const results::TAnswer& answer : pupil.Answers)
        answered.push_back({{"seq", answer.Seq}, {"question", answer.QuestionNumber}});
    json reply{{"attempt", pupil.Token},
               {"secret", secret},
               {"title", Cp1251ToUtf8(package_.Packet.Title)},
               {"questions", QuestionList(pupil)},
               {"answered", answered},
               {"continued", true},
               {"started", clock_.Started()},
               {"time_left_ms", nullptr}};
    // Without a time value the field stays null, which the client can tell from 0 ms left.
    if (const auto left = TimeLeftOf(pupil, request.Now)) reply["time_left_ms"] = *left;
    TReply out = JsonReply(reply);
    out.Log = "продолжение на другом компьютере: " + pupil.FirstName + " " + pupil.LastName + " (" +
              request.Address + "), попытка " + Short(pupil.Token);
    return out;
}

TReply TClassService::Focus(TPupil& pupil, const TRequest& request) {
    const json body = ParseBody(request.Body.empty() ? "{}" : request.Body);
    MustRun(pupil.Result);
    // The client may name the moment the focus was lost, but it counts only between the attempt's
    // start and now. With a start at 1000 and now at 5000, 3000 is kept, while 500 or 9000 is
    // recorded as 5000.
    std::int64_t at = request.Now;
    const auto given = body.find("at");
    if (given != body.end() && given->is_number_integer()) {
        const auto value = given->get<std::int64_t>();
        if (value >= pupil.StartedAt && value <= request.Now) at = value;
    }
    pupil.Recorder->FocusLost(at);
    ++pupil.Live.FocusLosses;
    return JsonReply({{"focus_losses", pupil.Live.FocusLosses}});
}

// Not a pure read: Live runs Expire, so asking for the table can end attempts and write the
// sessions.
json TClassService::ClassJson(std::int64_t now) {
    json pupils = json::array();
    for (const TPupilView& view : Live(now)) pupils.push_back(ViewJson(view));
    return {{"version", ProtocolVersion},
            {"title", Cp1251ToUtf8(package_.Packet.Title)},
            {"code", code_},
            {"open", open_},
            {"started", clock_.Started()},
            {"time_limit_ms", options_.TimeLimitMs},
            {"questions", package_.Packet.Questions.Length()},
            {"pupils", pupils}};
}

// Handles each request under the teacher's path: picks the action, checks the right to it, runs it
// and answers with the class as it now stands. Refusals leave as exceptions from whichever step
// finds them.
TReply TClassService::Teacher(const TRequest& request) {
    // The path must begin with this prefix, which the caller has to ensure: substr throws on a
    // shorter one. "/v1/teacher/add-time" gives "add-time".
    const std::string action = request.Path.substr(std::string("/v1/teacher/").size());
    // Login stands before the authorization because the teacher has no session yet. Everything
    // below needs one or the window's token, for which the account is empty.
    if (action == "login") return Login(request);
    const std::string account = AuthorizeTeacher(request);
    if (action == "logout") return Logout(request, account);
    const bool get = request.Method == "GET";
    if (action == "class") {
        if (!get) Refuse(405, "bad_method", "Этот запрос делается другим методом HTTP.");
        return JsonReply(ClassJson(request.Now));
    }
    static const char* const posts[] = {"start",     "stop",     "open",        "close",
                                        "end-class", "add-time", "end-attempt", "allow-continue"};
    // Names are checked before the method, so an unknown action gets 404 and a known one sent with
    // GET gets 405. A new action needs both an entry in this list and a branch below, since the
    // last else takes whatever is left as allow-continue.
    if (std::find(std::begin(posts), std::end(posts), action) == std::end(posts))
        Refuse(404, "not_found", "Такого действия учителя нет. Обновите программу учителя.");
    if (request.Method != "POST")
        Refuse(405, "bad_method", "Этот запрос делается другим методом HTTP.");
    const json body = ParseBody(request.Body.empty() ? "{}" : request.Body);
    std::string log;
    if (action == "start") {
        StartTest(request.Now);
        log = "учитель начал тест";
    } else if (action == "stop") {
        StopTest(request.Now);
        log = "учитель остановил тест";
    } else if (action == "open") {
        open_ = true;
        log = "учитель открыл вход";
    } else if (action == "close") {
        open_ = false;
        log = "учитель закрыл вход";
    } else if (action == "end-class") {
        EndClass(request.Now);
        log = "учитель завершил урок";
    } else {
        const std::string token = AttemptField(body);
        TPupil& pupil = Attempt(token);
        const std::string who =
            pupil.FirstName + " " + pupil.LastName + ", попытка " + Short(token);
        if (action == "add-time") {
            const std::int64_t minutes = Integer(body, "minutes");
            // Clamped before the cast so that a huge number cannot wrap into the allowed range:
            // 4294967297 would become 1 as an int, but is passed as 601 and refused by AddTime.
            // Negative ones become -1 and are refused too.
            AddTime(token,
                    static_cast<int>(std::clamp<std::int64_t>(minutes, -1, MaxExtraMinutes + 1)));
            log = "учитель добавил " + std::to_string(minutes) + " мин.: " + who;
        } else if (action == "end-attempt") {
            EndAttempt(token, request.Now);
            log = "учитель завершил попытку: " + who;
        } else {
            AllowContinueElsewhere(token);
            log = "учитель разрешил продолжить на другом компьютере: " + who;
        }
    }
    // The table is built after the action, so the teacher's window sees its effect without asking
    // again.
    TReply reply = JsonReply(ClassJson(request.Now));
    reply.Log = account.empty() ? log : log + " (учитель " + account + ")";
    return reply;
}

}  // namespace kvelta::service
