// Item analysis read from both engines against figures worked out by hand
// from the definitions, over a class small enough to check on paper.

#include "results/item_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "results/results_store.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

using testing::StoreTest;
using ItemAnalysis = StoreTest;

// One student's answers in answering order: question number and the answer;
// "1" is right.
using TGiven = std::vector<std::pair<int, std::string>>;

void Take(TResultsStore& store, const std::string& hash, const std::string& name,
          const TGiven& given, std::optional<TAttemptState> end) {
    TAttempt attempt = testing::SampleAttempt(hash, name, "Ученик");
    store.BeginAttempt(attempt);
    TProgress progress = attempt.Progress;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const auto& [number, answer] = given[i];
        const bool right = answer == "1";
        progress.RightCount += right ? 1 : 0;
        store.RecordAnswer(attempt.Token, attempt.Holder,
                           {static_cast<int>(i), number, answer, right, false, 0}, progress);
    }
    if (!end) return;
    if (*end == TAttemptState::Interrupted)
        store.InterruptAttempt(attempt.Token, attempt.Holder);
    else
        store.EndAttempt(attempt.Token, attempt.Holder, *end, 1, progress, "4", "finish");
}

TEST_P(ItemAnalysis, GivesFacilityDiscriminationOptionsAndAlphaOfCompletedAttempts) {
    TResultsStore store(Open());
    TPackageSnapshot package;
    package.Hash = HashBytes("item analysis");
    package.Title = "Дроби";
    package.Questions = {
        {0, "Первый", "1", 1, "1\n2\n3"},
        {1, "Второй", "1", 1, "1\n2\n3"},
        {2, "Третий", "1", 1, ""},  // typed in: no options to count
    };
    store.SavePackage(package);
    const std::string& hash = package.Hash;
    // Complete: totals 3, 2, 1 and 0.
    Take(store, hash, "А", {{1, "1"}, {2, "1"}, {3, "1"}}, TAttemptState::Finished);
    Take(store, hash, "Б", {{1, "1"}, {2, "1"}, {3, "нет"}}, TAttemptState::Finished);
    Take(store, hash, "В", {{1, "1"}, {2, "2"}, {3, "нет"}}, TAttemptState::Finished);
    Take(store, hash, "Г", {{1, "2"}, {2, "3"}, {3, "нет"}}, TAttemptState::Finished);
    // Completed but out of time after one question: in the items, not in alpha.
    Take(store, hash, "Д", {{1, ""}}, TAttemptState::TimeLimit);
    // Neither counts in the sums.
    Take(store, hash, "Е", {{1, "1"}, {2, "1"}}, std::nullopt);
    Take(store, hash, "Ж", {{1, "3"}}, TAttemptState::Interrupted);

    const TItemAnalysis a = AnalyseItems(store, hash);
    EXPECT_EQ(a.Completed, 5);
    EXPECT_EQ(a.Interrupted, 1);
    EXPECT_EQ(a.Running, 1);
    ASSERT_EQ(a.Items.size(), 3u);

    // x per answer and y = the attempt's other right answers:
    // 1: x 1 1 1 0 0, y 2 1 0 0 0  ->  r = (5·3 − 3·3) / √((5·3 − 9)(5·5 − 9)) = 6/√96
    // 2: x 1 1 0 0,   y 2 1 1 0    ->  r = (4·3 − 2·4) / √((4·2 − 4)(4·6 − 16)) = 4/√32
    // 3: x 1 0 0 0,   y 2 2 1 0    ->  r = (4·2 − 1·5) / √((4·1 − 1)(4·9 − 25)) = 3/√33
    const struct {
        std::int64_t Answered, Right;
        double Facility, Discrimination;
    } expected[] = {{5, 3, 0.6, 6 / std::sqrt(96.0)},
                    {4, 2, 0.5, 4 / std::sqrt(32.0)},
                    {4, 1, 0.25, 3 / std::sqrt(33.0)}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        const TItemStats& item = a.Items[i];
        EXPECT_EQ(item.Number, static_cast<int>(i) + 1);
        EXPECT_EQ(item.Answered, expected[i].Answered);
        EXPECT_EQ(item.Right, expected[i].Right);
        ASSERT_TRUE(item.Facility && item.Discrimination);
        EXPECT_NEAR(*item.Facility, expected[i].Facility, 1e-12);
        EXPECT_NEAR(*item.Discrimination, expected[i].Discrimination, 1e-12);
    }
    using TOptions = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(a.Items[0].Options, (TOptions{{"", 1}, {"1", 3}, {"2", 1}}));
    EXPECT_EQ(a.Items[1].Options, (TOptions{{"1", 2}, {"2", 1}, {"3", 1}}));
    EXPECT_TRUE(a.Items[2].Options.empty());

    // Four complete attempts, totals 3 2 1 0: variance 5/4; p(1 − p) of the
    // questions 3/16 + 4/16 + 3/16; alpha = 3/2 · (1 − (10/16) / (5/4)).
    EXPECT_EQ(a.AlphaAttempts, 4);
    ASSERT_TRUE(a.Alpha);
    EXPECT_NEAR(*a.Alpha, 0.75, 1e-12);
}

// Pupils given questions drawn from a bank: a question counts only for the
// pupils who were asked it, one nobody was asked has no figures, and no
// attempt answered the whole bank, so there is no alpha to give.
TEST_P(ItemAnalysis, DrawnQuestionsCountOnlyForThePupilsAskedThem) {
    TResultsStore store(Open());
    TPackageSnapshot package;
    package.Hash = HashBytes("drawn questions");
    package.Title = "Банк";
    for (const char* text : {"Первый", "Второй", "Третий", "Четвёртый"})
        package.Questions.push_back({0, text, "1", 1, "1\n2"});
    store.SavePackage(package);
    Take(store, package.Hash, "А", {{3, "нет"}, {1, "1"}}, TAttemptState::Finished);
    Take(store, package.Hash, "Б", {{2, "1"}, {3, "1"}}, TAttemptState::Finished);
    Take(store, package.Hash, "В", {{1, "2"}, {2, "1"}}, TAttemptState::Finished);

    const TItemAnalysis a = AnalyseItems(store, package.Hash);
    EXPECT_EQ(a.Completed, 3);
    ASSERT_EQ(a.Items.size(), 4u);
    const struct {
        std::int64_t Answered, Right;
        std::optional<double> Facility;
    } expected[] = {{2, 1, 0.5}, {2, 2, 1.0}, {2, 1, 0.5}, {0, 0, std::nullopt}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        EXPECT_EQ(a.Items[i].Answered, expected[i].Answered);
        EXPECT_EQ(a.Items[i].Right, expected[i].Right);
        EXPECT_EQ(a.Items[i].Facility, expected[i].Facility);
    }
    using TOptions = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(a.Items[0].Options, (TOptions{{"1", 1}, {"2", 1}}));
    EXPECT_TRUE(a.Items[3].Options.empty());
    EXPECT_EQ(a.AlphaAttempts, 0);
    EXPECT_FALSE(a.Alpha);
}

// A pupil who went back and changed answers is counted once per question,
// by the answer last given: the one the attempt was judged by.
TEST_P(ItemAnalysis, ChangedAnswersCountByTheLastOneGiven) {
    TResultsStore store(Open());
    TPackageSnapshot package;
    package.Hash = HashBytes("item analysis, changed answers");
    package.Questions = {{0, "Первый", "1", 1, "1\n2"}, {0, "Второй", "1", 1, "1\n2"}};
    store.SavePackage(package);
    Take(store, package.Hash, "А", {{1, "2"}, {2, "1"}, {1, "1"}}, TAttemptState::Finished);
    Take(store, package.Hash, "Б", {{1, "1"}, {2, "2"}, {2, "1"}, {2, "2"}},
         TAttemptState::Finished);

    const TItemAnalysis a = AnalyseItems(store, package.Hash);
    ASSERT_EQ(a.Items.size(), 2u);
    EXPECT_EQ(a.Items[0].Answered, 2);
    EXPECT_EQ(a.Items[0].Right, 2);
    EXPECT_EQ(a.Items[1].Answered, 2);
    EXPECT_EQ(a.Items[1].Right, 1);
    using TOptions = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(a.Items[0].Options, (TOptions{{"1", 2}}));
    EXPECT_EQ(a.Items[1].Options, (TOptions{{"1", 1}, {"2", 1}}));
    // Both answered each question: both are in alpha's count.
    EXPECT_EQ(a.AlphaAttempts, 2);
}

// A row of a journal imported into the store (`store import`): no answers,
// only the questions asked (0-based; none: all) and the wrong ones (1-based).
void Import(TResultsStore& store, const std::string& hash, const std::string& name,
            std::vector<std::int32_t> asked, const std::string& wrong, TAttemptState end) {
    TAttempt attempt = testing::SampleAttempt(hash, name, "Ученик");
    attempt.Machine = "журнал";
    attempt.State = end;
    attempt.EndedAt = attempt.UpdatedAt = attempt.StartedAt + 60000;
    attempt.Progress.Asked = std::move(asked);
    attempt.Progress.WrongAnswers = wrong;
    attempt.Grade = end == TAttemptState::Interrupted ? "" : "3";
    store.CopyAttempt(attempt, {});
}

// The class of the test above, but some or all of it from a journal: the
// right and wrong each row's list implies give the same figures as the
// recorded answers did.
TEST_P(ItemAnalysis, ImportedJournalRowsCountAsTheirWrongListsSay) {
    TResultsStore store(Open());
    struct TStudent {
        const char* Name;
        TGiven Given;                     // recorded
        std::vector<std::int32_t> Asked;  // imported
        const char* Wrong;
        TAttemptState End;
    };
    const TStudent students[] = {
        {"А", {{1, "1"}, {2, "1"}, {3, "1"}}, {}, "", TAttemptState::Finished},
        {"Б", {{1, "1"}, {2, "1"}, {3, "нет"}}, {}, " 3", TAttemptState::Finished},
        {"В", {{1, "1"}, {2, "2"}, {3, "нет"}}, {}, " 2 3", TAttemptState::Finished},
        {"Г", {{1, "2"}, {2, "3"}, {3, "нет"}}, {}, " 1 2 3", TAttemptState::Finished},
        {"Д", {{1, ""}}, {0}, " 1", TAttemptState::TimeLimit},
    };
    // How many of the students, from the first, were recorded; the rest come
    // from the journal.
    for (const std::size_t recorded : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE("recorded: " + std::to_string(recorded));
        TPackageSnapshot package;
        package.Hash = HashBytes("item analysis, imported " + std::to_string(recorded));
        package.Questions = {{0, "Первый", "1", 1, "1\n2\n3"},
                             {1, "Второй", "1", 1, "1\n2\n3"},
                             {2, "Третий", "1", 1, ""}};
        store.SavePackage(package);
        for (std::size_t i = 0; i < std::size(students); ++i) {
            const TStudent& s = students[i];
            if (i < recorded)
                Take(store, package.Hash, s.Name, s.Given, s.End);
            else
                Import(store, package.Hash, s.Name, s.Asked, s.Wrong, s.End);
        }
        // Not completed: in no sum, whatever its list says.
        Import(store, package.Hash, "Ж", {}, "", TAttemptState::Interrupted);

        const TItemAnalysis a = AnalyseItems(store, package.Hash);
        EXPECT_EQ(a.Completed, 5);
        EXPECT_EQ(a.Interrupted, 1);
        ASSERT_EQ(a.Items.size(), 3u);
        const struct {
            std::int64_t Answered, Right;
            double Facility, Discrimination;
        } expected[] = {{5, 3, 0.6, 6 / std::sqrt(96.0)},
                        {4, 2, 0.5, 4 / std::sqrt(32.0)},
                        {4, 1, 0.25, 3 / std::sqrt(33.0)}};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("question " + std::to_string(i + 1));
            const TItemStats& item = a.Items[i];
            EXPECT_EQ(item.Answered, expected[i].Answered);
            EXPECT_EQ(item.Right, expected[i].Right);
            ASSERT_TRUE(item.Facility && item.Discrimination);
            EXPECT_NEAR(*item.Facility, expected[i].Facility, 1e-12);
            EXPECT_NEAR(*item.Discrimination, expected[i].Discrimination, 1e-12);
        }
        EXPECT_EQ(a.AlphaAttempts, 4);
        ASSERT_TRUE(a.Alpha);
        EXPECT_NEAR(*a.Alpha, 0.75, 1e-12);
    }
}

TEST_P(ItemAnalysis, SaysNothingItCannotKnow) {
    TResultsStore store(Open());
    TPackageSnapshot package;
    package.Hash = HashBytes("item analysis, all alike");
    package.Questions = {{0, "Первый", "1", 1, "1\n2"}, {0, "Второй", "1", 1, "1\n2"}};
    store.SavePackage(package);
    // Nobody answered the second question; everybody got the first right.
    Take(store, package.Hash, "А", {{1, "1"}}, TAttemptState::Finished);
    Take(store, package.Hash, "Б", {{1, "1"}}, TAttemptState::Finished);

    const TItemAnalysis a = AnalyseItems(store, package.Hash);
    ASSERT_EQ(a.Items.size(), 2u);
    EXPECT_EQ(a.Items[0].Facility, 1.0);
    EXPECT_FALSE(a.Items[0].Discrimination);
    EXPECT_EQ(a.Items[1].Answered, 0);
    EXPECT_FALSE(a.Items[1].Facility);
    EXPECT_FALSE(a.Items[1].Discrimination);
    EXPECT_EQ(a.AlphaAttempts, 0);
    EXPECT_FALSE(a.Alpha);

    const TItemAnalysis none = AnalyseItems(store, HashBytes("no such package"));
    EXPECT_TRUE(none.Items.empty());
    EXPECT_EQ(none.Completed, 0);
}

KVELTA_STORE_ENGINES(ItemAnalysis);

}  // namespace
}  // namespace kvelta::results
