// A school's server with its roles: the student machines' login role is a
// member of kvelta_student, the teacher's of kvelta_teacher. A student runs
// and resumes their own attempt and sends what waited offline, but reads,
// changes or takes over nobody else's; the teacher reads everything.

#include <gtest/gtest.h>

#include <filesystem>

#include "results/attempt_recorder.h"
#include "results/item_analysis.h"
#include "results/migrations.h"
#include "results/results_store.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

using testing::TScratchDatabase;
// How long a test lets the sender behind the recorder take: far more than it
// needs, only so that a fault shows as a failure and not as a hang.
constexpr std::chrono::seconds SendBound{30};

// A login role of the throw-away cluster, a member of `group`. Roles belong to
// the whole cluster, so each test makes its own.
std::string LoginRole(IDatabase& admin, const std::string& group) {
    static int counter = 0;
    const std::string name =
        "login_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    admin.ExecScript("CREATE ROLE " + name + " LOGIN" +
                     (group.empty() ? std::string() : " IN ROLE " + group));
    return name;
}

class ServerRoles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!scratch_.Available())
            GTEST_SKIP() << "no PostgreSQL cluster (run through ctest, which starts one)";
        admin_ = scratch_.Open();
        // What `kvelta-tool store init` does, as the database's owner.
        { TResultsStore schema(scratch_.Open()); }
        SetUpServerRoles(*admin_);
        student_ = As(LoginRole(*admin_, StudentRole));
        otherStudent_ = As(LoginRole(*admin_, StudentRole));
        teacher_ = As(LoginRole(*admin_, TeacherRole));
        dir_ =
            std::filesystem::temp_directory_path() / ("kvelta_roles_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::string As(const std::string& role) const { return scratch_.Location() + " user=" + role; }
    // Each machine's embedded file, where it keeps the tokens of its attempts.
    std::string Machine(const std::string& name) const { return (dir_ / name).string(); }

    // A student's whole attempt on `machine` up to a crash after one answer.
    TAttempt CrashAfterOneAnswer(const std::string& machine, const std::string& last) {
        TAttemptRecorder recorder(student_, Machine(machine));
        TAttempt attempt;
        attempt.FirstName = "Анна";
        attempt.LastName = last;
        attempt.Machine = machine;
        attempt.StartedAt = 1000;
        attempt.Progress.Asked = {0};
        recorder.Begin(package_, attempt);
        TProgress progress;
        progress.Asked = {0, 1};
        progress.RightCount = 1;
        recorder.Answer({0, 1, "1", true, false, 2000}, progress, 2000);
        recorder.FocusLost(2500);
        // Committed on the machine at once; on the server once the sender is through.
        EXPECT_TRUE(recorder.WaitSent(SendBound)) << recorder.LastError();
        EXPECT_EQ(recorder.TakeNotice(), "") << recorder.LastError();
        return recorder.Current();
    }

    TScratchDatabase scratch_{TEngine::Postgres};
    std::unique_ptr<IDatabase> admin_;
    std::string student_, otherStudent_, teacher_;
    std::filesystem::path dir_;
    const TPackageSnapshot package_ = testing::SamplePackage("school package");
};

TEST_F(ServerRoles, AStudentRunsAndResumesTheirOwnAttemptAndTheTeacherSeesIt) {
    const TAttempt crashed = CrashAfterOneAnswer("pc-1", "Иванова");

    // The same machine after the crash: the attempt is found by the kept token
    // and taken over; the answer and the focus loss before the crash stay.
    TAttemptRecorder recorder(student_, Machine("pc-1"));
    const auto seen = recorder.FindResumable(package_, "Анна", "Иванова");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Token, crashed.Token);
    EXPECT_EQ(seen->AnswerCount, 1);
    // Another machine keeps no token of it: nothing to find there.
    EXPECT_FALSE(
        TAttemptRecorder(student_, Machine("pc-2")).FindResumable(package_, "Анна", "Иванова"));
    std::vector<TAnswer> answers;
    ASSERT_TRUE(recorder.Resume(package_, *seen, answers));
    ASSERT_EQ(answers.size(), 1u);
    TProgress progress = seen->Progress;
    progress.Asked.push_back(2);
    recorder.Answer({1, 2, "Москва", true, false, 3000}, progress, 3000);
    recorder.FocusLost(3100);
    recorder.End(TAttemptState::Finished, 4000, progress, "5", "finish");
    EXPECT_TRUE(recorder.WaitSent(SendBound)) << recorder.LastError();
    EXPECT_EQ(recorder.TakeNotice(), "") << recorder.LastError();
    // Ended: nothing left to resume, and the machine forgot the token.
    EXPECT_FALSE(recorder.FindResumable(package_, "Анна", "Иванова"));

    TResultsStore teacher(OpenDatabase(teacher_));
    const auto attempts = teacher.Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].State, TAttemptState::Finished);
    EXPECT_EQ(attempts[0].Resumed, 1);
    EXPECT_EQ(attempts[0].Grade, "5");
    EXPECT_EQ(teacher.Answers(crashed.Token).size(), 2u);
    EXPECT_EQ(teacher.FocusLosses(crashed.Token), (std::vector<std::int64_t>{2500, 3100}));
    EXPECT_EQ(*teacher.Package(package_.Hash), package_);
    const TItemAnalysis analysis = AnalyseItems(teacher, package_.Hash);
    EXPECT_EQ(analysis.Completed, 1);
    EXPECT_EQ(analysis.Resumed, 1);
    // The teacher reads; changing or deleting is the owner's business.
    EXPECT_THROW(teacher.Database().Query("DELETE FROM answers", {}), TStoreDenied);
    EXPECT_THROW(teacher.Database().Query("UPDATE attempts SET grade = '2'", {}), TStoreDenied);
}

TEST_F(ServerRoles, AStudentWhoStartsAfreshLeavesTheOldAttemptInterrupted) {
    const TAttempt old = CrashAfterOneAnswer("pc-1", "Иванова");
    TAttemptRecorder recorder(student_, Machine("pc-1"));
    const auto seen = recorder.FindResumable(package_, "Анна", "Иванова");
    ASSERT_TRUE(seen);
    recorder.Abandon(*seen);  // «Нет»: a new test
    EXPECT_FALSE(recorder.FindResumable(package_, "Анна", "Иванова"));

    // The new one closed before its end.
    TAttempt fresh;
    fresh.FirstName = "Анна";
    fresh.LastName = "Иванова";
    fresh.StartedAt = 5000;
    fresh.Progress.Asked = {0};
    recorder.Begin(package_, fresh);
    recorder.End(TAttemptState::Interrupted, 6000, recorder.Current().Progress, "", "");
    EXPECT_TRUE(recorder.WaitSent(SendBound)) << recorder.LastError();
    EXPECT_EQ(recorder.TakeNotice(), "") << recorder.LastError();
    EXPECT_FALSE(recorder.FindResumable(package_, "Анна", "Иванова"));

    TResultsStore teacher(OpenDatabase(teacher_));
    const auto attempts = teacher.Attempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].Token, old.Token);
    for (const TAttempt& a : attempts) EXPECT_EQ(a.State, TAttemptState::Interrupted);
    EXPECT_EQ(attempts[1].EndedAt, 6000);
}

TEST_F(ServerRoles, AStudentCanNeitherReadNorChangeNorTakeOverAnotherAttempt) {
    const TAttempt victim = CrashAfterOneAnswer("pc-1", "Иванова");
    TResultsStore intruder(OpenDatabase(otherStudent_));
    IDatabase& db = intruder.Database();
    EXPECT_FALSE(intruder.MayReadAttempts());

    for (const char* statement : {
             "SELECT * FROM attempts",
             "SELECT token FROM attempts",
             "SELECT * FROM answers",
             "SELECT * FROM questions",
             "SELECT * FROM packages",
             "SELECT * FROM focus_losses",
             "UPDATE attempts SET score = 100",
             "DELETE FROM answers",
             "DELETE FROM attempts",
             "DELETE FROM focus_losses",
             "INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, "
             "answered_at) VALUES (1, 9, 1, 'x', 1, 0, 0)",
             "CREATE TABLE spare (a INTEGER)",
         }) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(db.Query(statement, {}), TStoreDenied);
    }
    // Looking the attempt up by the student's name needs the table.
    EXPECT_THROW(intruder.FindResumable(package_.Hash, "Анна", "Иванова"), TStoreDenied);

    // Without the token nothing is found; with it but without the holder
    // secret nothing is written or taken over.
    const std::string guess = NewToken();
    EXPECT_FALSE(intruder.Attempt(guess));
    EXPECT_FALSE(intruder.ClaimAttempt(guess, victim.Holder, NewToken()));
    EXPECT_FALSE(intruder.ClaimAttempt(victim.Token, NewToken(), NewToken()));
    EXPECT_FALSE(intruder.InterruptAttempt(victim.Token, NewToken()));
    TProgress forged = victim.Progress;
    forged.Score = 100;
    EXPECT_THROW(
        intruder.RecordAnswer(victim.Token, NewToken(), {1, 2, "x", true, false, 9}, forged),
        TAttemptTaken);
    EXPECT_THROW(intruder.EndAttempt(victim.Token, NewToken(), TAttemptState::Finished, 9, forged,
                                     "5", "finish"),
                 TAttemptTaken);
    intruder.FocusLost(victim.Token, NewToken(), 9);
    // A "sync" of the same token from another holder changes nothing either.
    TAttempt copy = victim;
    copy.Holder = NewToken();
    copy.UpdatedAt = 99'999;
    copy.State = TAttemptState::Finished;
    copy.Progress = forged;
    intruder.CopyAttempt(copy, {{5, 3, "x", true, false, 9}}, {9});

    TResultsStore teacher(OpenDatabase(teacher_));
    const auto kept = teacher.Attempt(victim.Token);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->State, TAttemptState::Running);
    EXPECT_EQ(kept->Holder, victim.Holder);
    EXPECT_EQ(kept->Progress, victim.Progress);
    EXPECT_EQ(kept->Resumed, 0);
    EXPECT_EQ(teacher.Answers(victim.Token).size(), 1u);
    EXPECT_EQ(teacher.FocusLosses(victim.Token), (std::vector<std::int64_t>{2500}));

    // A role in neither group may not even run the functions.
    auto outsider = OpenDatabase(As(LoginRole(*admin_, "")));
    EXPECT_THROW(outsider->Query("SELECT * FROM kvelta_attempt($1)", {victim.Token}), TStoreDenied);
    // The functions run with the owner's rights, so their search path is
    // fixed, pg_temp last: a temporary table of the caller's cannot stand in.
    for (const TRow& row :
         admin_->Query("SELECT proname, array_to_string(proconfig, ';') FROM pg_proc "
                       "WHERE proname LIKE 'kvelta\\_%'",
                       {})) {
        SCOPED_TRACE(AsText(row[0]));
        EXPECT_EQ(AsText(row[1]), "search_path=public, pg_temp");
    }
}

TEST_F(ServerRoles, AStudentMachineSendsWhatWaitedOffline) {
    // The server was away: the attempt went on in the machine's file.
    TResultsStore local(OpenSqlite(Machine("pc-3")));
    local.SavePackage(package_);
    TAttempt attempt = testing::SampleAttempt(package_.Hash, "Пётр", "Щукин");
    attempt.Waiting = true;
    local.BeginAttempt(attempt);
    TProgress progress;
    progress.Asked = {0, 1};
    local.RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "1", true, false, 2000}, progress);
    local.FocusLost(attempt.Token, attempt.Holder, 2100);
    local.EndAttempt(attempt.Token, attempt.Holder, TAttemptState::Finished, 3000, progress, "4",
                     "finish");
    local.MarkWaiting(attempt.Token);

    TResultsStore server(OpenDatabase(student_));
    EXPECT_EQ(local.SendWaiting(server), 1);
    EXPECT_EQ(local.SendWaiting(server), 0);

    TResultsStore teacher(OpenDatabase(teacher_));
    const auto sent = teacher.Attempt(attempt.Token);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->State, TAttemptState::Finished);
    EXPECT_EQ(sent->Grade, "4");
    EXPECT_EQ(teacher.Answers(attempt.Token), local.Answers(attempt.Token));
    EXPECT_EQ(teacher.FocusLosses(attempt.Token), (std::vector<std::int64_t>{2100}));
    EXPECT_EQ(*teacher.Package(package_.Hash), package_);
}

TEST_F(ServerRoles, SettingUpAgainChangesNothingAndAnOldSchemaWaitsForTheAdministrator) {
    const TAttempt before = CrashAfterOneAnswer("pc-1", "Иванова");
    // `store init` a second time, and a third.
    { TResultsStore again(scratch_.Open()); }
    SetUpServerRoles(*admin_);
    SetUpServerRoles(*admin_);
    EXPECT_EQ(SchemaVersion(*admin_), LatestSchemaVersion());
    TAttemptRecorder recorder(student_, Machine("pc-1"));
    const auto seen = recorder.FindResumable(package_, "Анна", "Иванова");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Token, before.Token);
    EXPECT_FALSE(TResultsStore(OpenDatabase(student_)).MayReadAttempts());
    EXPECT_TRUE(TResultsStore(OpenDatabase(teacher_)).MayReadAttempts());

    // A server left at an older schema: a student's machine may not upgrade
    // it, and says who can.
    TScratchDatabase old(TEngine::Postgres);
    auto oldAdmin = old.Open();
    Migrate(*oldAdmin, LatestSchemaVersion() - 1);
    SetUpServerRoles(*oldAdmin);
    try {
        TResultsStore store(
            OpenDatabase(old.Location() + " user=" + LoginRole(*admin_, StudentRole)));
        FAIL() << "a student's role upgraded the schema";
    } catch (const TStoreDenied& e) {
        EXPECT_NE(std::string(e.what()).find("kvelta-tool store init"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(SchemaVersion(*oldAdmin), LatestSchemaVersion() - 1);
}

}  // namespace
}  // namespace kvelta::results
