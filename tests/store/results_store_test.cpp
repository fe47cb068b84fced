// What a test leaves in the store, read back from both engines.

#include "results/results_store.h"

#include <gtest/gtest.h>

#include "model/packet.h"
#include "platform/cp1251.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

using testing::StoreTest;
using ResultsStore = StoreTest;

// The package is found by its hash. Saving the same one twice must neither throw nor add a second
// row, since many attempts share one package.
TEST_P(ResultsStore, APackageIsKeptOnceWithItsQuestionsAsTheyWere) {
    TResultsStore store(Open());
    const TPackageSnapshot package = testing::SamplePackage("bytes of version 1");
    store.SavePackage(package);
    store.SavePackage(package);
    const auto read = store.Package(package.Hash);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, package);
    EXPECT_EQ(store.Packages().size(), 1u);

    // The package edited and saved: other bytes, another package; the first
    // keeps the texts its attempts were asked.
    TPackageSnapshot edited = testing::SamplePackage("bytes of version 2");
    // Only the second package's text is changed. If questions were shared between packages, the
    // first one would now read back with this text, and the last check would catch it.
    edited.Questions[0].Text = "Другой текст";
    store.SavePackage(edited);
    EXPECT_EQ(store.Packages().size(), 2u);
    EXPECT_EQ(store.Package(package.Hash)->Questions[0].Text, package.Questions[0].Text);
}

// The packet holds its texts in cp1251 and the snapshot holds them in UTF-8. Characters such as «,
// № and ё are outside ASCII, so a text passed through unconverted would not match.
TEST_P(ResultsStore, TheSnapshotOfAPackageConvertsItsTextsAndHashesItsBytes) {
    TPacketInfo packet;
    packet.Title = Utf8ToCp1251("Дроби «простые»");
    packet.Theme = Utf8ToCp1251("Математика");
    packet.Number = 2;
    packet.Questions.Resize(2);
    packet.Questions[0] = NewQuestion(qtSelectText);
    packet.Questions[0].Question = Utf8ToCp1251("Вопрос №1: сколько «ёжиков»?");
    // Count is smaller than the number of answers: of the three variants only the first two are
    // taken, joined by a line break into "1\n2".
    packet.Questions[0].Count = 2;
    packet.Questions[0].Answers.Resize(3);
    packet.Questions[0].Answers[0] = "1";
    packet.Questions[0].Answers[1] = "2";
    packet.Questions[0].Answers[2] = Utf8ToCp1251("лишний");
    packet.Questions[0].RightAnswer = "1";
    packet.Questions[0].Weight = 0.1f;
    packet.Questions[1] = NewQuestion(qtCompletion);
    packet.Questions[1].RightAnswer = Utf8ToCp1251("Ёж");

    const TPackageSnapshot snapshot = MakePackageSnapshot(packet, "abc");
    // This is the well-known SHA-256 digest of "abc". The hash is taken from the bytes passed
    // beside the packet, not from the packet's fields.
    EXPECT_EQ(snapshot.Hash, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(snapshot.Title, "Дроби «простые»");
    ASSERT_EQ(snapshot.Questions.size(), 2u);
    EXPECT_EQ(snapshot.Questions[0].Text, "Вопрос №1: сколько «ёжиков»?");
    EXPECT_EQ(snapshot.Questions[0].Options, "1\n2");  // only the Count shown variants
    // 0.1f widened to double is about 0.1000000015, not 0.1, so the expected value has to take the
    // same route through float.
    EXPECT_EQ(snapshot.Questions[0].Weight, static_cast<double>(0.1f));
    EXPECT_EQ(snapshot.Questions[1].RightAnswer, "Ёж");

    TResultsStore store(Open());
    store.SavePackage(snapshot);
    // The comparison is exact, so the widened weight must also come back from the database without
    // rounding.
    EXPECT_EQ(*store.Package(snapshot.Hash), snapshot);
}

// Three answers and an end are written as the tester would write them, with the attempt read back
// once while it is running and once after it has ended.
TEST_P(ResultsStore, AnAttemptKeepsEveryAnswerAsGivenAndHowItEnded) {
    TResultsStore store(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    store.SavePackage(package);
    TAttempt attempt = testing::SampleAttempt(package.Hash, "Пётр", "Щукин");
    attempt.QuestionMode = 1;
    attempt.TimeLimit = 15;
    // Asked holds zero-based question indexes in the order they were shown, and starts with the
    // first question before anything is answered.
    attempt.Progress.Asked = {2};
    store.BeginAttempt(attempt);

    TProgress progress;
    // The progress saved with an answer already includes the next question, so Asked is one longer
    // than the number of answers: after the first answer it is {2, 0}.
    progress.Asked = {2, 0};
    progress.WrongAnswers = " 3";
    progress.ElapsedMs = 61'500;
    // The second field is the question's number, one above its index: Asked[0] is 2, so the answer
    // carries 3. The quotes, semicolons and line break in the text must come back as plain data.
    const TAnswer first{0, 3, "«ответ»; с ; точкой\nи строкой", false, true, 1'000'061'500};
    store.RecordAnswer(attempt.Token, attempt.Holder, first, progress);
    progress.Asked = {2, 0, 1};
    progress.RightCount = 1;
    // As with the weight, a score that began as a float must be read back bit for bit.
    progress.Score = static_cast<double>(0.1f);
    progress.HintQuestion = 1;
    const TAnswer second{1, 1, "2", true, false, 1'000'090'000};
    store.RecordAnswer(attempt.Token, attempt.Holder, second, progress);

    auto read = store.Attempt(attempt.Token);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->State, TAttemptState::Running);
    EXPECT_EQ(read->Progress, progress);
    EXPECT_EQ(read->AnswerCount, 2);
    // The attempt's update time is the time of its last answer, not the moment the row was
    // written.
    EXPECT_EQ(read->UpdatedAt, 1'000'090'000);
    EXPECT_EQ(store.Answers(attempt.Token), (std::vector<TAnswer>{first, second}));

    // A hint that was set must also be clearable. The progress saved from here on carries no hint
    // question.
    progress.HintQuestion.reset();
    // An empty text is still an answer: it takes its sequence number and counts towards the three
    // expected below.
    const TAnswer third{2, 2, "", false, false, 1'000'100'000};
    store.RecordAnswer(attempt.Token, attempt.Holder, third, progress);
    store.EndAttempt(attempt.Token, attempt.Holder, TAttemptState::TimeLimit, 1'000'120'000,
                     progress, "2", "time_limit");
    read = store.Attempt(attempt.Token);
    EXPECT_EQ(read->State, TAttemptState::TimeLimit);
    EXPECT_EQ(read->EndedAt, 1'000'120'000);
    EXPECT_EQ(read->Grade, "2");
    EXPECT_EQ(read->GradeRule, "time_limit");
    // From here on the values were given once, at BeginAttempt. Recording answers and ending the
    // attempt must leave them as they were.
    EXPECT_EQ(read->FirstName, "Пётр");
    EXPECT_EQ(read->Machine, attempt.Machine);
    EXPECT_EQ(read->StartedAt, attempt.StartedAt);
    EXPECT_EQ(read->UtcOffset, attempt.UtcOffset);
    EXPECT_EQ(read->QuestionMode, 1);
    EXPECT_EQ(read->TimeLimit, 15);
    EXPECT_EQ(store.Answers(attempt.Token).size(), 3u);

    // An ended attempt takes nothing more.
    EXPECT_THROW(
        store.RecordAnswer(attempt.Token, attempt.Holder, {3, 1, "x", true, false, 9}, progress),
        TAttemptTaken);
    // Only a running attempt can be resumed, so the student who ran out of time is not offered
    // this one again.
    EXPECT_FALSE(store.FindResumable(package.Hash, "Пётр", "Щукин"));
}

// A sender that cannot tell whether its write arrived may simply repeat it. The attempt is
// recognised by its token, the answer by its sequence number within the attempt, and the repeat
// neither throws nor adds a row.
TEST_P(ResultsStore, AnAnswerSentTwiceIsKeptOnce) {
    TResultsStore store(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    store.SavePackage(package);
    const TAttempt attempt = testing::SampleAttempt(package.Hash, "А", "Б");
    store.BeginAttempt(attempt);
    store.BeginAttempt(attempt);
    TProgress progress;
    progress.Asked = {0, 1};
    const TAnswer answer{0, 1, "1", true, false, 10};
    store.RecordAnswer(attempt.Token, attempt.Holder, answer, progress);
    store.RecordAnswer(attempt.Token, attempt.Holder, answer, progress);
    EXPECT_EQ(store.Answers(attempt.Token).size(), 1u);
    EXPECT_EQ(store.Attempts().size(), 1u);
}

TEST_P(ResultsStore, OnlyOneOfTwoResumersGetsTheAttemptAndTheOldWriterIsShutOut) {
    TResultsStore store(Open());
    // A second connection to the same database stands for another computer.
    TResultsStore other(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    store.SavePackage(package);
    const TAttempt attempt = testing::SampleAttempt(package.Hash, "Анна", "Иванова");
    store.BeginAttempt(attempt);
    TProgress progress;
    progress.Asked = {0, 1};
    store.RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "1", true, false, 10}, progress);

    // Another student, or another package, finds nothing.
    EXPECT_FALSE(store.FindResumable(package.Hash, "Анна", "Петрова"));
    EXPECT_FALSE(store.FindResumable("other", "Анна", "Иванова"));

    // Both sides look before either claims, so both hold the same, still valid, holder. This is
    // the moment at which two resumers could each believe the attempt is theirs.
    const auto seenHere = store.FindResumable(package.Hash, "Анна", "Иванова");
    const auto seenThere = other.FindResumable(package.Hash, "Анна", "Иванова");
    ASSERT_TRUE(seenHere && seenThere);
    EXPECT_EQ(seenHere->Token, attempt.Token);
    EXPECT_EQ(seenHere->Progress, progress);

    const std::string mine = NewToken();
    const std::string theirs = NewToken();
    // A claim replaces the holder only if the one named is still current. The first call turns
    // attempt.Holder into mine; the second still names attempt.Holder, no longer matches, and gets
    // false without changing anything.
    EXPECT_TRUE(store.ClaimAttempt(seenHere->Token, seenHere->Holder, mine));
    EXPECT_FALSE(other.ClaimAttempt(seenThere->Token, seenThere->Holder, theirs));
    // Only the claim that succeeded is counted, so two tries give 1.
    EXPECT_EQ(store.Attempt(attempt.Token)->Resumed, 1);

    // The process that lost the attempt (killed, or still running elsewhere)
    // can no longer write to it; the one that holds it can.
    EXPECT_THROW(
        store.RecordAnswer(attempt.Token, attempt.Holder, {1, 2, "x", false, false, 20}, progress),
        TAttemptTaken);
    // The loser's new token never became the holder, so it is refused just like the old one.
    EXPECT_THROW(other.RecordAnswer(attempt.Token, theirs, {1, 2, "x", false, false, 20}, progress),
                 TAttemptTaken);
    progress.Asked = {0, 1, 2};
    // The same sequence number was refused twice above with the text "x". Finding "y" under it
    // shows that the refused writes left nothing behind.
    store.RecordAnswer(attempt.Token, mine, {1, 2, "y", true, false, 20}, progress);
    const auto answers = store.Answers(attempt.Token);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].Answer, "y");
}

TEST_P(ResultsStore, StartingAfreshKeepsTheOldAttemptAsInterrupted) {
    TResultsStore store(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    store.SavePackage(package);
    const TAttempt old = testing::SampleAttempt(package.Hash, "Анна", "Иванова");
    store.BeginAttempt(old);
    TProgress progress;
    progress.Asked = {0, 1};
    progress.ElapsedMs = 5000;
    store.RecordAnswer(old.Token, old.Holder, {0, 1, "1", true, false, 1'000'003'000}, progress);

    const auto seen = store.FindResumable(package.Hash, "Анна", "Иванова");
    ASSERT_TRUE(seen);
    // Interrupting needs the holder that was seen, as claiming does, and a running attempt. The
    // second call names the same holder but finds the attempt already ended, and reports false
    // instead of throwing.
    EXPECT_TRUE(store.InterruptAttempt(seen->Token, seen->Holder));
    EXPECT_FALSE(store.InterruptAttempt(seen->Token, seen->Holder));
    EXPECT_FALSE(store.FindResumable(package.Hash, "Анна", "Иванова"));
    const auto kept = store.Attempt(old.Token);
    EXPECT_EQ(kept->State, TAttemptState::Interrupted);
    EXPECT_EQ(kept->EndedAt, 1'000'003'000);  // when its last answer came
    // Interrupting closes the attempt but deletes nothing: its answer stays for the report.
    EXPECT_EQ(store.Answers(old.Token).size(), 1u);
}

// The report's attempts that did not reach their end: running ones (going on,
// or left by a killed program) and those closed by the program; not those
// ended on purpose, nor an interrupted one of before the closed rule.
TEST_P(ResultsStore, UnfinishedAttemptsAreTheRunningAndTheClosedOnes) {
    TResultsStore store(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    store.SavePackage(package);
    const TAttempt running = testing::SampleAttempt(package.Hash, "А", "Бегущий");
    const TAttempt closed = testing::SampleAttempt(package.Hash, "Б", "Закрытый");
    const TAttempt interrupted = testing::SampleAttempt(package.Hash, "В", "Прерванный");
    const TAttempt finished = testing::SampleAttempt(package.Hash, "Г", "Законченный");
    for (const TAttempt* a : {&running, &closed, &interrupted, &finished}) store.BeginAttempt(*a);
    TProgress progress;
    progress.Asked = {0, 1};
    store.RecordAnswer(running.Token, running.Holder, {0, 1, "1", true, false, 3000}, progress);
    // This end and the next differ only in the grade rule. Both have the state Interrupted and no
    // grade, so ClosedGradeRule alone decides that the first is listed and the second is not.
    store.EndAttempt(closed.Token, closed.Holder, TAttemptState::Interrupted, 400, {}, "",
                     ClosedGradeRule);
    store.EndAttempt(interrupted.Token, interrupted.Holder, TAttemptState::Interrupted, 400, {}, "",
                     "");
    store.EndAttempt(finished.Token, finished.Holder, TAttemptState::Finished, 400, {}, "5",
                     "finish");

    const auto unfinished = store.UnfinishedAttempts();
    ASSERT_EQ(unfinished.size(), 2u);
    // The order is part of what is checked: the running attempt comes before the closed one.
    EXPECT_EQ(unfinished[0].Token, running.Token);
    EXPECT_EQ(unfinished[0].AnswerCount, 1);
    EXPECT_EQ(unfinished[1].Token, closed.Token);
    EXPECT_EQ(unfinished[1].GradeRule, ClosedGradeRule);
}

TEST_P(ResultsStore, AttemptsWaitingInTheFileReachTheServerOnce) {
    // The embedded file that kept the answers while the server was away, and
    // the server of this test's engine.
    testing::TScratchDatabase file(TEngine::Sqlite);
    TResultsStore local(file.Open());
    TResultsStore server(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    local.SavePackage(package);
    TAttempt attempt = testing::SampleAttempt(package.Hash, "Анна", "Иванова");
    // The flag must be set before BeginAttempt stores the attempt. It is what SendWaiting goes by;
    // the attempt begun below without it must stay in the file.
    attempt.Waiting = true;
    local.BeginAttempt(attempt);
    TProgress progress;
    progress.Asked = {0, 1};
    local.RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "1", true, false, 2000}, progress);
    local.FocusLost(attempt.Token, attempt.Holder, 2500);
    local.TeacherPasswordFailed(attempt.Token, attempt.Holder, 2600);
    // A write by someone else is dropped silently here, whereas RecordAnswer throws. Only the
    // failure at 2600 may reach the server.
    local.TeacherPasswordFailed(attempt.Token, NewToken(), 2700);  // not its holder
    const TAttempt untouched = testing::SampleAttempt(package.Hash, "Не", "Отправлять");
    local.BeginAttempt(untouched);

    // SendWaiting returns how many attempts it sent. A sent attempt is no longer waiting, so the
    // second call finds nothing and returns 0.
    EXPECT_EQ(local.SendWaiting(server), 1);
    EXPECT_EQ(local.SendWaiting(server), 0);
    EXPECT_TRUE(local.WaitingAttempts().empty());
    ASSERT_EQ(server.Attempts().size(), 1u);
    // The package was saved only in the file, so it must have travelled with the attempt that
    // refers to it.
    EXPECT_EQ(*server.Package(package.Hash), package);
    EXPECT_EQ(server.Answers(attempt.Token), local.Answers(attempt.Token));
    EXPECT_EQ(server.FocusLosses(attempt.Token), (std::vector<std::int64_t>{2500}));
    EXPECT_EQ(server.TeacherPasswordFailures(attempt.Token), (std::vector<std::int64_t>{2600}));

    // The test went on in the file: sent again, the server gains only the new answer.
    progress.Asked = {0, 1, 2};
    local.RecordAnswer(attempt.Token, attempt.Holder, {1, 2, "Москва", true, false, 3000},
                       progress);
    local.FocusLost(attempt.Token, attempt.Holder, 3500);
    local.EndAttempt(attempt.Token, attempt.Holder, TAttemptState::Finished, 4000, progress, "5",
                     "finish");
    // The first sending took the attempt off the waiting list, so it is marked again before the
    // next one.
    local.MarkWaiting(attempt.Token);
    // The server already holds answer 0 and the loss at 2500. After this sending it must have two
    // answers and two losses, with the earlier ones not doubled.
    EXPECT_EQ(local.SendWaiting(server), 1);
    EXPECT_EQ(local.SendWaiting(server), 0);
    const auto sent = server.Attempt(attempt.Token);
    EXPECT_EQ(sent->State, TAttemptState::Finished);
    EXPECT_EQ(sent->Grade, "5");
    EXPECT_EQ(sent->Progress, progress);
    EXPECT_EQ(server.Answers(attempt.Token).size(), 2u);
    EXPECT_EQ(server.FocusLosses(attempt.Token), (std::vector<std::int64_t>{2500, 3500}));

    // A copy from a process that no longer holds the attempt (it was resumed
    // elsewhere meanwhile) changes nothing there.
    TAttempt stale = *local.Attempt(attempt.Token);
    // The token stays the same and only the holder is foreign. The copy also brings another state,
    // an extra answer and an extra focus loss, so whichever part got through would show in the
    // checks below.
    stale.Holder = NewToken();
    stale.UpdatedAt = 9000;
    stale.State = TAttemptState::Interrupted;
    server.CopyAttempt(stale, {{7, 1, "поздно", false, false, 8000}}, {8500});
    EXPECT_EQ(server.Attempt(attempt.Token)->State, TAttemptState::Finished);
    EXPECT_EQ(server.Answers(attempt.Token).size(), 2u);
    EXPECT_EQ(server.FocusLosses(attempt.Token).size(), 2u);
}

// The computer's clock set back in the middle of a test (a time server
// reached at last, a teacher correcting it) makes its later writes look older
// than the copy the server already has; they, and above all the end, must
// reach the server all the same, and the file may not forget them unsent.
TEST_P(ResultsStore, AnEndReachesTheServerAfterTheClockWentBack) {
    // Times are in milliseconds. The attempt starts at 1'000'050'000, its answer is stamped 50
    // seconds before that and its end 40 seconds before, so neither may be judged by its time
    // against the server's copy.
    testing::TScratchDatabase file(TEngine::Sqlite);
    TResultsStore local(file.Open());
    TResultsStore server(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    local.SavePackage(package);
    TAttempt attempt = testing::SampleAttempt(package.Hash, "Анна", "Иванова");
    attempt.StartedAt = 1'000'050'000;
    attempt.Waiting = true;
    local.BeginAttempt(attempt);
    // The server must have its copy before the clock goes back; otherwise there would be nothing
    // there for the later writes to look older than.
    EXPECT_EQ(local.SendWaiting(server), 1);

    TProgress progress;
    progress.Asked = {0, 1};
    progress.RightCount = 1;
    local.RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "1", true, false, 1'000'000'000},
                       progress);
    local.MarkWaiting(attempt.Token);
    EXPECT_EQ(local.SendWaiting(server), 1);
    // The count returned by SendWaiting only says that the file considers the attempt sent.
    // Whether the server really took the older-looking progress has to be read from the server.
    EXPECT_EQ(server.Attempt(attempt.Token)->Progress, progress);

    local.EndAttempt(attempt.Token, attempt.Holder, TAttemptState::Finished, 1'000'010'000,
                     progress, "5", "finish");
    local.MarkWaiting(attempt.Token);
    EXPECT_EQ(local.SendWaiting(server), 1);
    // An empty list is right only together with the state checked next: an end the server passed
    // over while the file dropped its mark would be lost for good.
    EXPECT_TRUE(local.WaitingAttempts().empty());
    const auto sent = server.Attempt(attempt.Token);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->State, TAttemptState::Finished);
    EXPECT_EQ(sent->Grade, "5");
    // When it ended is what the clock said then.
    EXPECT_EQ(sent->EndedAt, 1'000'010'000);
    EXPECT_EQ(server.Answers(attempt.Token), local.Answers(attempt.Token));
}

// Losses are reported out of order, twice, by a stranger and after the end, and only the two
// distinct ones from the holder of the running attempt may remain.
TEST_P(ResultsStore, FocusLossesBelongToTheRunningAttemptOfItsHolder) {
    TResultsStore store(Open());
    const TPackageSnapshot package = testing::SamplePackage("p");
    store.SavePackage(package);
    const TAttempt attempt = testing::SampleAttempt(package.Hash, "Анна", "Иванова");
    const TAttempt other = testing::SampleAttempt(package.Hash, "Пётр", "Щукин");
    store.BeginAttempt(attempt);
    store.BeginAttempt(other);

    store.FocusLost(attempt.Token, attempt.Holder, 200);
    // Reported after the loss at 200 but expected before it: the list comes back sorted by time,
    // not by arrival.
    store.FocusLost(attempt.Token, attempt.Holder, 100);
    store.FocusLost(attempt.Token, attempt.Holder, 200);  // the same loss sent again
    store.FocusLost(attempt.Token, NewToken(), 300);      // not its holder
    // 150 lies between the first attempt's 100 and 200, so a loss credited to the wrong attempt
    // would show up in the middle of its list.
    store.FocusLost(other.Token, other.Holder, 150);
    store.EndAttempt(attempt.Token, attempt.Holder, TAttemptState::Interrupted, 400, {}, "", "");
    // The holder is right but the attempt has ended, so the loss is ignored without an exception.
    store.FocusLost(attempt.Token, attempt.Holder, 500);  // after the end

    EXPECT_EQ(store.FocusLosses(attempt.Token), (std::vector<std::int64_t>{100, 200}));
    // The losses are grouped by attempt token, each list sorted and free of repeats like the one
    // for a single attempt.
    const auto all = store.AllFocusLosses();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(attempt.Token), (std::vector<std::int64_t>{100, 200}));
    EXPECT_EQ(all.at(other.Token), (std::vector<std::int64_t>{150}));
    // An unknown token gives an empty list rather than an error.
    EXPECT_TRUE(store.FocusLosses(NewToken()).empty());
}

KVELTA_STORE_ENGINES(ResultsStore);

}  // namespace
}  // namespace kvelta::results
