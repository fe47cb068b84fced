// The teacher's side of the class service without a socket: the clock that
// start and stop drive, the live table, and each action on an attempt,
// reached only with the teacher's token.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "results/database.h"
#include "service/class_room.h"
#include "service/class_service.h"
#include "service/service_limits.h"
#include "service_fixture.h"

namespace kvelta::service {
namespace {

constexpr std::int64_t Minute = 60 * 1000;
const std::string Teacher = std::string(64, 'c');

TEST(ClassClock, CountsOnlyTheTimeTheTestWasStarted) {
    TClassClock clock;
    EXPECT_EQ(clock.RunningBetween(0, 100), 0);
    clock.Start(10);
    clock.Start(15);  // already running: the first start counts
    clock.Stop(40);
    clock.Stop(45);  // already stopped
    clock.Start(60);
    // The clock ran from 10 to 40 and again from 60 on. So 0..100 holds 30 + 40, 30..70 holds the
    // last 10 of the first run and the first 10 of the second, and 41..59 falls in the gap. A
    // reversed range gives 0, not a negative time.
    struct {
        std::int64_t from, to, want;
    } cases[] = {
        {0, 100, 30 + 40}, {20, 30, 10}, {30, 70, 10 + 10}, {41, 59, 0}, {100, 90, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock.RunningBetween(c.from, c.to), c.want) << c.from << ".." << c.to;

    // The second run was still open when saved, so the loaded clock must go on counting: 30 + 40
    // up to 100 again. Loading something that is no saved clock leaves it stopped, without an
    // exception and without the earlier runs' started state.
    TClassClock loaded;
    loaded.Load(clock.Save());
    EXPECT_TRUE(loaded.Started());
    EXPECT_EQ(loaded.RunningBetween(0, 100), 70);
    loaded.Load(nlohmann::json("garbage"));
    EXPECT_FALSE(loaded.Started());
}

TEST(PupilState, TextsOfTheTeachersTable) {
    TLiveRecord live;
    live.LastSeen = 1000;
    const std::int64_t lost = 20'000;
    // The order of the checks matters here. An ended attempt keeps its text however long ago the
    // pupil was heard from, as the last case shows, while a running one turns to lost once the
    // silence is over 20,000 ms: 21,001 - 1,000 is 20,001. Permission to continue reads the same
    // as an end by the teacher, though the attempt has not ended.
    struct {
        bool ended;
        std::string endedBy;
        bool mayContinue, started;
        std::int64_t now;
        std::string text;
    } cases[] = {
        {false, "", false, false, 2000, "ждёт"},
        {false, "", false, true, 2000, "отвечает — вопрос 5 из 20"},
        {false, "", false, true, 1000 + lost + 1, "связь потеряна"},
        {false, "", true, true, 2000, "вышел"},
        {true, "", false, true, 2000, "закончил"},
        {true, "time", false, true, 2000, "закончил"},
        {true, "teacher", false, true, 99'000'000, "вышел"},
    };
    for (const auto& c : cases) {
        live.EndedBy = c.endedBy;
        live.MayContinue = c.mayContinue;
        TPupilView view;
        view.Question = 5;
        view.Questions = 20;
        view.State = StateOf(c.ended, live, c.started, c.now, lost);
        EXPECT_EQ(StateText(view), c.text) << c.endedBy << c.now;
    }
    // The arguments are limit, extra and time used. A limit of 0 means untimed, so there is no
    // value at all, not zero; 10 + 1 - 4 minutes leaves 7; and 1 minute with 5 used stops at 0
    // instead of going below it.
    EXPECT_EQ(TimeLeft(0, Minute, 5), std::nullopt);
    EXPECT_EQ(TimeLeft(10 * Minute, Minute, 4 * Minute), 7 * Minute);
    EXPECT_EQ(TimeLeft(Minute, 0, 5 * Minute), 0);
}

class TeacherTest : public ClassServiceTest {
protected:
    // The base class has already started a service without a teacher's token; Restart replaces it
    // with one that has the token, on the same folder.
    void SetUp() override {
        ClassServiceTest::SetUp();
        Restart();
    }
    // Whatever a test still sees after this call came from the data folder, since the old service
    // object is gone. By default the test has a ten-minute limit and runs at once; `wait` holds it
    // until the teacher starts it.
    void Restart(std::int64_t limitMs = 10 * Minute, bool wait = false) {
        TServiceOptions options;
        options.TeacherToken = Teacher;
        options.TimeLimitMs = limitMs;
        options.WaitForStart = wait;
        Start(options);
    }
    // Only the table is read with GET; the other actions are sent with POST. The default time is
    // one second after the default time of a join.
    TReply Act(const std::string& action, const json& body = json(), std::int64_t now = T0 + 2000,
               const std::string& token = Teacher) {
        return Call(action == "class" ? "GET" : "POST", "/v1/teacher/" + action, body, token,
                    "127.0.0.1", now);
    }
    // Asks the service directly, without a token or JSON. A missing attempt fails the test but
    // does not stop it, and the caller goes on with an empty view.
    TPupilView Line(const std::string& attempt, std::int64_t now = T0 + 2000) {
        for (const TPupilView& view : service_->Live(now))
            if (view.Attempt == attempt) return view;
        ADD_FAILURE() << "no line for " << attempt;
        return {};
    }
    // `seq` numbers the pupil's sends from 0 and `question` counts from 1, so the first answer to
    // the first question is (0, 1).
    TReply Answer(const std::string& secret, int seq, int question, const json& answer,
                  std::int64_t now = T0 + 2000) {
        return Call("POST", "/v1/answer",
                    {{"seq", seq}, {"question", question}, {"answer", answer}}, secret, "10.0.0.5",
                    now);
    }
    // Reads through a connection of its own beside the running service, so it shows what has
    // reached the file and not what the service holds in memory. The token must belong to a stored
    // attempt.
    results::TAttempt Stored(const std::string& token) {
        results::TResultsStore store(results::OpenSqlite((dir_ / "results.sqlite").string()));
        return *store.Attempt(token);
    }
};

TEST_F(TeacherTest, TeacherRequestsNeedTheTeachersToken) {
    const json pupil = Join("Пётр", "Иванов");
    // The last case is the right token less its final character: a comparison over the shorter
    // length would let it through.
    struct {
        std::string token;
        int status;
        std::string error;
    } cases[] = {
        {"", 401, "no_teacher_token"},
        {std::string(64, 'd'), 401, "bad_teacher_token"},
        {pupil["secret"], 401, "bad_teacher_token"},
        {Teacher.substr(0, 63), 401, "bad_teacher_token"},
    };
    for (const auto& c : cases)
        for (const char* action : {"class", "end-class", "end-attempt"}) {
            // The body names a real attempt, so nothing but the token can be the reason for the
            // refusal. The checks after the loop make sure that neither end action took effect.
            const TReply reply = Act(action, {{"attempt", pupil["attempt"]}}, T0 + 2000, c.token);
            EXPECT_EQ(reply.Status, c.status) << action << " " << c.token;
            EXPECT_EQ(Error(reply), c.error);
        }
    EXPECT_TRUE(service_->IsOpen());
    EXPECT_EQ(Line(pupil["attempt"]).State, TPupilState::Answering);
    // The teacher's token is no pupil's secret either.
    EXPECT_EQ(Error(Call("GET", "/v1/questions", json(), Teacher)), "bad_secret");

    TServiceOptions none;  // started without a teacher's session
    // Start is called directly because Restart would set the token again. The request still
    // carries one, and the error differs from that for a wrong token.
    Start(none);
    EXPECT_EQ(Error(Act("class")), "no_teacher_session");
}

TEST_F(TeacherTest, LiveTableFollowsTheAnswers) {
    const json anna = Join("Анна", "Петрова");
    const json petr = Join("Пётр", "Иванов");
    const auto answers = RightAnswers(petr["questions"]);
    // Four sends touch three questions: 1 and 3 right, 2 wrong, then 1 again under a new number.
    // The table must therefore say 3 answered and 2 right, not 4 and 3.
    ASSERT_EQ(Answer(petr["secret"], 0, 1, answers[0]).Status, 200);
    ASSERT_EQ(Answer(petr["secret"], 1, 2, 1).Status, 200);  // wrong
    ASSERT_EQ(Answer(petr["secret"], 2, 3, answers[2]).Status, 200);
    ASSERT_EQ(Answer(petr["secret"], 3, 1, answers[0]).Status, 200);  // the same again
    ASSERT_EQ(Call("POST", "/v1/focus", json::object(), petr["secret"], "10.0.0.7").Status, 200);

    const std::int64_t later = T0 + 3 * Minute;
    // This fetch one second before the table keeps the pupil from counting as lost, and it sets
    // both last_seen and the machine's address, which differs from the one he joined from.
    Call("GET", "/v1/questions", json(), petr["secret"], "10.0.0.7", later - 1000);
    const TReply reply = Act("class", json(), later);
    ASSERT_EQ(reply.Status, 200) << reply.Body;
    const json table = json::parse(reply.Body);
    EXPECT_EQ(table["code"], service_->Code());
    ASSERT_EQ(table["pupils"].size(), 2u);
    // Lines stand in the order of joining, not by surname, so the second pupil to join is at index
    // 1.
    const json& line = table["pupils"][1];
    EXPECT_EQ(line["last_name"], "Иванов");
    EXPECT_EQ(line["machine"], "10.0.0.7");
    EXPECT_EQ(line["state_text"], "отвечает — вопрос 4 из 8");
    EXPECT_EQ(line["answered"], 3);
    EXPECT_EQ(line["right"], 2);
    EXPECT_EQ(line["focus_losses"], 1);
    EXPECT_EQ(line["last_seen"], later - 1000);
    // His time runs from the join at T0 + 1000, not from T0: 600,000 - 179,000 leaves 421,000 ms.
    EXPECT_EQ(line["time_left_ms"], 10 * Minute - (later - (T0 + 1000)));
    // Anna has not been heard from since she joined.
    EXPECT_EQ(table["pupils"][0]["state_text"], "связь потеряна");
    for (const json& p : table["pupils"]) EXPECT_FALSE(p.contains("secret"));
    EXPECT_EQ(reply.Body.find(anna["secret"].get<std::string>()), std::string::npos);
}

TEST_F(TeacherTest, StartAndStopHoldTheQuestionsAndTheTime) {
    Restart(10 * Minute, true);
    const json joined = Join("Пётр", "Иванов");
    const std::string secret = joined["secret"];
    EXPECT_EQ(joined["started"], false);
    EXPECT_TRUE(joined["questions"].empty()) << "nobody reads ahead of the start";
    EXPECT_EQ(Line(joined["attempt"]).State, TPupilState::Waiting);
    EXPECT_EQ(Error(Answer(secret, 0, 1, 3)), "not_started");

    ASSERT_EQ(Act("start", json(), T0 + Minute).Status, 200);
    // Sent with the default time, which is earlier than the start above; the questions are
    // expected all the same, as the test is now started.
    const json questions = json::parse(Call("GET", "/v1/questions", json(), secret).Body);
    EXPECT_EQ(questions["questions"].size(), 8u);
    EXPECT_EQ(Answer(secret, 0, 1, 3, T0 + 2 * Minute).Status, 200);
    ASSERT_EQ(Act("stop", json(), T0 + 5 * Minute).Status, 200);
    EXPECT_EQ(Error(Answer(secret, 1, 2, 2, T0 + 6 * Minute)), "not_started");
    ASSERT_EQ(Act("start", json(), T0 + 15 * Minute).Status, 200);
    // 4 minutes before the stop and 1 after the second start: 5 left.
    EXPECT_EQ(Line(joined["attempt"], T0 + 16 * Minute).TimeLeftMs, 5 * Minute);
}

TEST_F(TeacherTest, ExtraTimeKeepsAnAttemptGoingPastTheLimit) {
    const json slow = Join("Пётр", "Иванов");
    const json other = Join("Анна", "Петрова");
    const std::string token = slow["attempt"];
    struct {
        // Kept as JSON so that a string can stand among the numbers: the cases are just below the
        // range, just above it, and of the wrong type.
        json minutes;
        std::string error;
    } refused[] = {{0, "bad_field"}, {MaxExtraMinutes + 1, "bad_field"}, {"90", "bad_field"}};
    for (const auto& r : refused)
        EXPECT_EQ(Error(Act("add-time", {{"attempt", token}, {"minutes", r.minutes}})), r.error);
    EXPECT_EQ(Error(Act("add-time", {{"attempt", "nobody"}, {"minutes", 5}})), "no_attempt");
    // The refused requests must not have added anything.
    EXPECT_EQ(Line(token).ExtraMs, 0);

    ASSERT_EQ(Act("add-time", {{"attempt", token}, {"minutes", 90}}).Status, 200);
    // 10 min 59 s after the joins, so past the plain limit of 10 minutes. With 90 more, 100 min
    // less 10 min 59 s leaves 89 min 1 s, which is the sum expected below.
    const std::int64_t past = T0 + 11 * Minute;
    EXPECT_EQ(Answer(slow["secret"], 0, 1, 3, past).Status, 200);
    EXPECT_EQ(Line(token, past).TimeLeftMs, 90 * Minute - Minute + 1000);
    // The other pupil's time ran out: ended by the time, answers refused.
    const TReply late = Answer(other["secret"], 0, 1, 3, past);
    EXPECT_EQ(Error(late), "finished");
    EXPECT_NE(json::parse(late.Body)["message"].get<std::string>().find("Время"),
              std::string::npos);
    EXPECT_EQ(Line(other["attempt"], past).State, TPupilState::Finished);
    EXPECT_EQ(Stored(other["attempt"]).State, results::TAttemptState::TimeLimit);
    EXPECT_EQ(Stored(token).State, results::TAttemptState::Running);
    // Extra time cannot bring back an attempt that has already ended.
    EXPECT_EQ(Error(Act("add-time", {{"attempt", other["attempt"]}, {"minutes", 5}}, past)),
              "finished");

    // The extra time survives a restart of the service.
    Restart();
    EXPECT_EQ(Line(token, past).TimeLeftMs, 90 * Minute - Minute + 1000);
    // Without a limit there is nothing to extend, so the request is refused even for a running
    // attempt.
    Restart(0);
    EXPECT_EQ(Error(Act("add-time", {{"attempt", token}, {"minutes", 5}})), "untimed");
}

TEST_F(TeacherTest, EndingOneAttemptGradesItAndRefusesItsAnswers) {
    const json petr = Join("Пётр", "Иванов");
    const json anna = Join("Анна", "Петрова");
    const auto answers = RightAnswers(petr["questions"]);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Answer(petr["secret"], i, i + 1, answers[i]).Status, 200);
    ASSERT_EQ(Act("end-attempt", {{"attempt", petr["attempt"]}}).Status, 200);
    EXPECT_EQ(Error(Act("end-attempt", {{"attempt", petr["attempt"]}})), "finished");
    EXPECT_EQ(Error(Act("end-attempt", json::object())), "missing_field");

    // 8 is the next unused number, so the refusal comes from the ended attempt and not from a
    // repeated send.
    EXPECT_EQ(Error(Answer(petr["secret"], 8, 1, 3)), "finished");
    const TPupilView line = Line(petr["attempt"]);
    EXPECT_EQ(StateText(line), "вышел");
    EXPECT_EQ(line.Grade, "5");
    const results::TAttempt stored = Stored(petr["attempt"]);
    // The store keeps an end by the teacher apart from the pupil's own finish, yet the grade is
    // worked out and saved just the same.
    EXPECT_EQ(stored.State, results::TAttemptState::Interrupted);
    EXPECT_EQ(stored.Grade, "5");
    EXPECT_EQ(Line(anna["attempt"]).State, TPupilState::Answering);

    // The pupil's finish afterwards hands the same result.
    EXPECT_EQ(json::parse(Call("POST", "/v1/finish", json(), petr["secret"]).Body)["grade"], "5");
    // Who ended the attempt must be read back from the folder, or the line would change to the
    // text for a pupil who finished.
    Restart();
    EXPECT_EQ(StateText(Line(petr["attempt"])), "вышел");
}

TEST_F(TeacherTest, ContinuingElsewhereNeedsTheTeachersConsent) {
    const json first = Join("Пётр", "Иванов");
    const std::string token = first["attempt"];
    ASSERT_EQ(Answer(first["secret"], 0, 1, 3).Status, 200);
    TReply reply;
    Join("Пётр", "Иванов", &reply);
    EXPECT_EQ(Error(reply), "already_joined");
    EXPECT_EQ(Error(Act("allow-continue", {{"attempt", "nobody"}})), "no_attempt");

    ASSERT_EQ(Act("allow-continue", {{"attempt", token}}).Status, 200);
    // The attempt is still running; the text comes from the permission alone.
    EXPECT_EQ(StateText(Line(token)), "вышел");
    const json moved = Join("Пётр", "Иванов");
    EXPECT_EQ(moved["attempt"], token);
    EXPECT_EQ(moved["continued"], true);
    EXPECT_EQ(moved["answered"].size(), 1u);
    EXPECT_NE(moved["secret"], first["secret"]);
    EXPECT_EQ(Error(Call("GET", "/v1/questions", json(), first["secret"])), "bad_secret");
    // The numbering goes on from the first machine: its answer was 0, so the new one sends 1.
    EXPECT_EQ(Answer(moved["secret"], 1, 2, 2).Status, 200);
    EXPECT_EQ(service_->AttemptCount(), 1);
    // The consent is used up by the one machine that took the attempt over.
    Join("Пётр", "Иванов", &reply);
    EXPECT_EQ(Error(reply), "already_joined");

    // The new secret holds after a restart; the old one still does not.
    Restart();
    EXPECT_EQ(Call("GET", "/v1/questions", json(), moved["secret"]).Status, 200);
    EXPECT_EQ(Error(Call("GET", "/v1/questions", json(), first["secret"])), "bad_secret");
}

TEST_F(TeacherTest, EndingTheClassEndsEveryAttemptAndTheJoins) {
    const json petr = Join("Пётр", "Иванов");
    const json anna = Join("Анна", "Петрова");
    // Anna finishes before the class ends, so ending it must leave her state and text as they are
    // and interrupt only the attempt still running.
    ASSERT_EQ(Call("POST", "/v1/finish", json(), anna["secret"]).Status, 200);
    const TReply reply = Act("end-class");
    ASSERT_EQ(reply.Status, 200) << reply.Body;
    const json table = json::parse(reply.Body);
    EXPECT_EQ(table["open"], false);
    EXPECT_EQ(table["pupils"][0]["state_text"], "вышел");
    EXPECT_EQ(table["pupils"][1]["state_text"], "закончил");
    EXPECT_EQ(Stored(petr["attempt"]).State, results::TAttemptState::Interrupted);
    EXPECT_EQ(Stored(anna["attempt"]).State, results::TAttemptState::Finished);
    TReply join;
    Join("Олег", "Ли", &join);
    EXPECT_EQ(Error(join), "closed");
}

}  // namespace
}  // namespace kvelta::service
