// Each pupil's draw of questions from the groups and the shuffle of options.
#include "tester/attempt_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/question_kind.h"

namespace kvelta {
namespace {

// Options read "o1", "o2" and so on, so after a shuffle the text still tells which option it was.
// The right one is counted from 1, as in the key.
TQuestProperties Select(std::int32_t count, std::int32_t right) {
    TQuestProperties q = NewQuestion(qtSelectText);
    q.Count = count;
    q.Answers.Resize(count);
    for (std::int32_t m = 0; m < count; ++m) q.Answers.Set(m, "o" + std::to_string(m + 1));
    q.RightAnswer = std::to_string(right);
    q.Weight = 1.0f;
    return q;
}

// The two answers are whole columns with their items split by semicolons, which is why Count is 2
// however many rows there are. The key gives the letters for each row in turn.
TQuestProperties Matching(const std::string& lefts, const std::string& rights,
                          const std::string& key) {
    TQuestProperties q = NewQuestion(qtMatching);
    q.Count = 2;
    q.Answers.Resize(2);
    q.Answers.Set(0, lefts);
    q.Answers.Set(1, rights);
    q.RightAnswer = key;
    return q;
}

// Number is brought up to date on each append, so a packet built through Add always has it equal
// to the length of Questions.
void Add(TPacketInfo& p, TQuestProperties q) {
    p.Questions.Append(std::move(q));
    p.Number = p.Questions.Length();
}

// `groups` questions in each of the named groups, then `loose` without one.
TPacketInfo Bank(const std::vector<std::pair<std::string, int>>& groups, int loose) {
    // Groups are laid down in the order given, so indexes can be worked out: with 16 questions in
    // "a" and 4 in "b", the first of "b" is index 16. Tests below rely on this.
    TPacketInfo p;
    for (const auto& [name, size] : groups)
        for (int i = 0; i < size; ++i) {
            TQuestProperties q = Select(3, 1);
            SetQuestionGroup(q, name);
            Add(p, std::move(q));
        }
    for (int i = 0; i < loose; ++i) Add(p, Select(3, 1));
    return p;
}

// Questions without a group are counted under the empty name. A group with nothing asked gets no
// entry at all, rather than a zero.
std::map<std::string, int> PerGroup(const TPacketInfo& p, const std::vector<std::int32_t>& asked) {
    std::map<std::string, int> sizes;
    for (std::int32_t i : asked) ++sizes[QuestionGroup(p.Questions[i])];
    return sizes;
}

TEST(AttemptDraw, SizesPerGroup) {
    struct Case {
        const char* what;
        std::vector<TGroupDraw> draw;
        std::map<std::string, int> sizes;
    } cases[] = {
        {"no entries: everything", {}, {{"a", 50}, {"b", 50}, {"c", 50}, {"d", 50}, {"", 3}}},
        {"five of each",
         {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 5}},
         {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 5}, {"", 3}}},
        {"a group without an entry is asked whole",
         {{"a", 2}},
         {{"a", 2}, {"b", 50}, {"c", 50}, {"d", 50}, {"", 3}}},
        {"more than the group holds, and none",
         {{"a", 70}, {"b", 0}, {"zz", 4}},
         {{"a", 50}, {"c", 50}, {"d", 50}, {"", 3}}},
        {"the first entry of a name counts",
         {{"a", 1}, {"a", 9}},
         {{"a", 1}, {"b", 50}, {"c", 50}, {"d", 50}, {"", 3}}},
    };
    // An entry larger than its group takes the whole group, so 70 of "a" gives 50; 0 drops the
    // group, and "zz", which matches no question, adds nothing. The three loose questions are
    // asked in every case.
    for (const auto& c : cases) {
        TPacketInfo p = Bank({{"a", 50}, {"b", 50}, {"c", 50}, {"d", 50}}, 3);
        p.Settings.Draw = c.draw;
        // Both ends of the seed range are tried, zero included.
        for (std::uint64_t seed : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
            const auto asked = DrawQuestions(p, seed);
            // Questions drawn stay in package order, and the set in the next check shows that none
            // is drawn twice.
            EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end())) << c.what;
            EXPECT_EQ(std::set<std::int32_t>(asked.begin(), asked.end()).size(), asked.size());
            auto expected = c.sizes;
            // PerGroup has no entry for a group left out, so a zero written in the table has to go
            // before the maps can be equal.
            std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
            EXPECT_EQ(PerGroup(p, asked), expected) << c.what;
        }
    }
}

TEST(AttemptDraw, DiffersBetweenPupilsIsStableForOneAndCoversTheBank) {
    TPacketInfo p = Bank({{"a", 50}, {"b", 50}, {"c", 50}, {"d", 50}}, 0);
    p.Settings.Draw = {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 5}};
    std::set<std::vector<std::int32_t>> distinct;
    std::set<std::int32_t> covered;
    // Seeds are fixed, so the outcome is the same on every run. Each question has a chance of 5 in
    // 50 per draw, so one missing from all 400 would have odds of 0.9 to the power 400, about
    // 5e-19; a gap in the cover points to a biased draw.
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        const auto asked = DrawQuestions(p, seed * 7919 + 3);
        EXPECT_EQ(DrawQuestions(p, seed * 7919 + 3), asked);  // a resumed attempt
        distinct.insert(asked);
        covered.insert(asked.begin(), asked.end());
    }
    EXPECT_EQ(distinct.size(), 400u);
    EXPECT_EQ(covered.size(), 200u);
}

// The tester goes by DrawnQuestions: empty means the package's own run, so a
// draw that leaves nothing out must not change how a test is asked.
TEST(AttemptDraw, DrawnQuestionsAreEmptyUnlessTheDrawLeavesQuestionsOut) {
    struct Case {
        const char* what;
        std::vector<TGroupDraw> draw;
        bool oneOfNear;
        std::size_t drawn;  // 0: every question asked
    } cases[] = {
        {"no drawing", {}, false, 0},
        {"near-duplicates without drawing", {}, true, 0},
        {"every group whole", {{"a", 5}, {"b", 9}}, false, 0},
        {"two of a, one of b", {{"a", 2}, {"b", 1}}, false, 3},
        {"a drawn, b and the loose ones whole", {{"a", 2}}, false, 2 + 5},
    };
    for (const auto& c : cases) {
        TPacketInfo p = Bank({{"a", 5}, {"b", 5}}, 0);
        p.Settings.Draw = c.draw;
        p.Settings.OneOfNearDuplicates = c.oneOfNear;
        // Both marked questions are in "a". In the second case the option is on and there are no
        // draw entries, yet the result must stay empty: the option alone leaves nothing out.
        SetNearDuplicateSet(p.Questions[0], "set");
        SetNearDuplicateSet(p.Questions[1], "set");
        for (std::uint64_t seed : {5ull, 77ull}) {
            const auto drawn = DrawnQuestions(p, seed);
            // An entry of 9 for a group of 5 leaves nothing out and so counts as no draw. Once one
            // group is cut, the list must also name the questions of the uncut group: 2 + 5.
            EXPECT_EQ(drawn.size(), c.drawn) << c.what;
            if (c.drawn) {
                // A non-empty result must be the very list DrawQuestions gives, not a second
                // independent draw.
                EXPECT_EQ(drawn, DrawQuestions(p, seed)) << c.what;
            }
        }
    }
}

TEST(AttemptDraw, AtMostOneOfASetOfNearDuplicates) {
    // Group "a": three sets of four near-duplicates and four unmarked questions.
    TPacketInfo p = Bank({{"a", 16}, {"b", 4}}, 0);
    // Integer division puts indexes 0 to 3 in set0, 4 to 7 in set1 and 8 to 11 in set2; 12 to 15
    // stay unmarked.
    for (int i = 0; i < 12; ++i) SetNearDuplicateSet(p.Questions[i], "set" + std::to_string(i / 4));
    // A set reaching into another drawn group is one set still.
    SetNearDuplicateSet(p.Questions[16], "set0");
    p.Settings.Draw = {{"a", 7}, {"b", 4}};
    // Counts the asked questions of each set. Unmarked ones are skipped, or they would look like
    // one large set under the empty name.
    auto sets = [&](const std::vector<std::int32_t>& asked) {
        std::map<std::string, int> n;
        for (std::int32_t i : asked)
            if (!NearDuplicateSet(p.Questions[i]).empty()) ++n[NearDuplicateSet(p.Questions[i])];
        return n;
    };
    // Turns true if, with the option off, some draw holds two of a set. Without this the checks
    // for at most one could pass merely because repeats never come up.
    bool twiceWithout = false;
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        p.Settings.OneOfNearDuplicates = true;
        const auto asked = DrawQuestions(p, seed);
        // Three sets and four loose ones give seven; "b" loses its set0
        // question, since "a" drew from set0 first.
        EXPECT_EQ(PerGroup(p, asked)["a"], 7);
        // The group falls short of its entry of 4 rather than take a second question from a set
        // already used.
        EXPECT_EQ(PerGroup(p, asked)["b"], 3);
        for (const auto& [set, n] : sets(asked)) EXPECT_EQ(n, 1) << set << " seed " << seed;
        p.Settings.OneOfNearDuplicates = false;
        for (const auto& [set, n] : sets(DrawQuestions(p, seed))) twiceWithout |= n > 1;
    }
    EXPECT_TRUE(twiceWithout);
}

TEST(AttemptDraw, ShuffleKeepsPinnedPlacesAndMovesTheRest) {
    std::set<std::vector<std::int32_t>> seen;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        TSeededRandom random(seed);
        // Pinned places are given out of order on purpose. Places 0, 2 and 3 remain free, and the
        // sorted copy below shows that the result is still a permutation.
        const auto order = ShuffleKeepingPinned(5, {4, 1}, random);
        ASSERT_EQ(order.size(), 5u);
        EXPECT_EQ(order[1], 1);
        EXPECT_EQ(order[4], 4);
        std::vector<std::int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
        seen.insert(order);
    }
    EXPECT_EQ(seen.size(), 6u);  // 3! orders of the free places
    TSeededRandom random(9);
    EXPECT_TRUE(ShuffleKeepingPinned(0, {}, random).empty());
    // Place 7 lies outside the two options and is ignored; with both real places pinned nothing
    // can move.
    EXPECT_EQ(ShuffleKeepingPinned(2, {0, 1, 7}, random), (std::vector<std::int32_t>{0, 1}));
}

TEST(AttemptDraw, AStoredSeedGivesTheSameNumbersInEveryBuild) {
    // An attempt continued after an update must get the draw it had.
    TSeededRandom random(20261220);
    // Two generators in one run show only that a seed repeats its sequence; the literal output
    // further down is what ties the numbers to a fixed algorithm.
    std::vector<std::uint32_t> values;
    for (int i = 0; i < 4; ++i) values.push_back(random.Next(1000));
    TSeededRandom again(20261220);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(again.Next(1000), values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(AttemptSeed("3f2a-token"), AttemptSeed(std::string("3f2a-token")));
    // Tokens that differ in their last character alone must still lead to different seeds.
    EXPECT_NE(AttemptSeed("3f2a-token"), AttemptSeed("3f2a-tokem"));
    EXPECT_EQ(AttemptSeed(""), TSeededRandom(0xCBF29CE484222325ull).Next64());
    TSeededRandom zero(0);
    EXPECT_EQ(zero.Next64(), 0xE220A8397B1DCDAFull);  // splitmix64's first output for seed 0
    // A bound of 0 has to be answered with 0; a plain remainder by the bound would divide by zero.
    EXPECT_EQ(zero.Next(0), 0u);
}

TEST(AttemptDraw, OptionOrderFollowsTheSettingTheTypeAndTheSeed) {
    TPacketInfo p;
    Add(p, Select(6, 2));
    TQuestProperties pictures = NewQuestion(qtSelectPicture);
    Add(p, pictures);
    Add(p, Matching("1;2;3", "x;y;z;w", "a;b;c"));
    TQuestProperties completion = NewQuestion(qtCompletion);
    Add(p, completion);
    // Pins the last of the six options, leaving five free to move.
    SetPinned(p.Questions[0], 5, true);

    const std::vector<std::int32_t> identity6{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(OptionOrder(p, 0, 42), identity6);  // shuffling is off
    // For matching the order covers the right-hand column: four items here, neither the three rows
    // nor the Count of 2.
    EXPECT_EQ(OptionOrder(p, 2, 42), (std::vector<std::int32_t>{0, 1, 2, 3}));
    // Completion has no options to order, and index 9 is past the packet's end; both give an empty
    // order instead of an error.
    EXPECT_TRUE(OptionOrder(p, 3, 42).empty());
    EXPECT_TRUE(OptionOrder(p, 9, 42).empty());

    p.Settings.ShuffleOptions = true;
    std::set<std::vector<std::int32_t>> selectOrders, pictureOrders, matchingOrders;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        const auto order = OptionOrder(p, 0, seed);
        EXPECT_EQ(order, OptionOrder(p, 0, seed));
        EXPECT_EQ(order.back(), 5) << "a pinned option keeps its place";
        selectOrders.insert(order);
        pictureOrders.insert(OptionOrder(p, 1, seed));
        matchingOrders.insert(OptionOrder(p, 2, seed));
        EXPECT_EQ(OptionOrder(p, 2, seed).size(), 4u);
        EXPECT_TRUE(OptionOrder(p, 3, seed).empty());
    }
    // Five free options have 120 orders, so 50 fair shuffles should show about 41 different ones,
    // and the 24 orders of the matching column about 21. The limits sit well below that.
    EXPECT_GT(selectOrders.size(), 20u);
    EXPECT_GT(pictureOrders.size(), 20u);
    EXPECT_GT(matchingOrders.size(), 10u);
    // Two questions of one attempt are shuffled apart.
    Add(p, Select(6, 2));
    int same = 0;
    for (std::uint64_t seed = 0; seed < 50; ++seed)
        same += OptionOrder(p, 0, seed) == OptionOrder(p, 4, seed);
    // By chance the order of question 4 equals that of question 0 about once in 720 seeds, so ten
    // matches in fifty would mean that the two shuffles are tied together.
    EXPECT_LT(same, 10);
}

TEST(AttemptDraw, CheckingFollowsTheShuffle) {
    TPacketInfo p;
    Add(p, Select(5, 2));
    Add(p, Matching("1;2;3", "x;y;z", "a;bc;"));
    p.Settings.ShuffleOptions = true;
    const TQuestionKind& choice = *FindQuestionKind(qtSelectText);
    const TQuestionKind& matching = *FindQuestionKind(qtMatching);
    int movedX = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        const auto order = OptionOrder(p, 0, seed);
        // order[slot] is the package index shown in that slot. Key "2" means package index 1, so
        // searching for 1 gives the slot where the right option ended up: slot 2 for an order of
        // {3, 0, 1, 4, 2}.
        const auto shownRight = std::find(order.begin(), order.end(), 1) - order.begin();
        const auto options = ShownOptions(p.Questions[0], order);
        EXPECT_EQ(options[static_cast<std::size_t>(shownRight)], "o2");
        for (int slot = 0; slot < 5; ++slot) {
            TStudentAnswer shown;
            shown.CheckedSlot = slot;
            const TStudentAnswer stored = ToPackageNumbering(p.Questions[0], shown, order);
            EXPECT_EQ(*stored.CheckedSlot, order[static_cast<std::size_t>(slot)]);
            // The judge reads the package's own key, so it must be given the answer already mapped
            // back.
            EXPECT_EQ(choice.Judge(p.Questions[0], stored), slot == shownRight);
        }

        // The pupil types the letters of the shown column: x, y and z stand
        // under the letters where the shuffle put them.
        const auto column = OptionOrder(p, 1, seed);
        // Finds where an item stands in the shown column and names that place. With column {2, 0,
        // 1}, item 0 is in place 1 and so is typed as "b", item 1 as "c" and item 2 as "a".
        auto shownLetter = [&](int item) {
            const auto at = std::find(column.begin(), column.end(), item) - column.begin();
            return std::string(1, static_cast<char>('a' + at));
        };
        TStudentAnswer typed;
        // Row 2 in capitals, out of order and with a separator.
        typed.Texts = {shownLetter(0), shownLetter(2) + ", " + shownLetter(1), ""};
        // The text holds only a, b, c, a comma and a blank, none of them negative as a char, so
        // toupper can take it directly.
        for (char& c : typed.Texts[1]) c = static_cast<char>(std::toupper(c));
        const TStudentAnswer stored = ToPackageNumbering(p.Questions[1], typed, column);
        // With column {2, 0, 1} row 2 is typed "A, C": "A" is item 2 and "C" item 1, which in
        // package letters, sorted and stripped of the separator, is "bc".
        EXPECT_EQ(stored.Texts, (std::vector<std::string>{"a", "bc", ""}));
        EXPECT_TRUE(matching.Judge(p.Questions[1], stored));
        // Unmapped, the letters would name other items once x has moved.
        if (column[0] != 0) {
            EXPECT_FALSE(matching.Judge(p.Questions[1], typed));
            ++movedX;
        }
    }
    // Makes sure that the check on unmapped letters really ran; x should move in about two thirds
    // of the 40 seeds.
    EXPECT_GT(movedX, 10);
    // Answers on unshuffled controls, or nothing chosen, stay as they are.
    TStudentAnswer none;
    EXPECT_FALSE(ToPackageNumbering(p.Questions[0], none, OptionOrder(p, 0, 1)).CheckedSlot);
    TStudentAnswer plain;
    plain.CheckedSlot = 3;
    // An empty order stands for unshuffled controls, so the slot passes through unchanged.
    EXPECT_EQ(ToPackageNumbering(p.Questions[0], plain, {}).CheckedSlot, 3);
}

// The controls are built from the shown question, and an answer kept by the
// package's numbers goes back on them where the pupil put it.
TEST(AttemptDraw, ShownQuestionAndKeptAnswersGoBothWays) {
    TPacketInfo p;
    Add(p, Select(4, 3));
    SetPictureText(p.Questions[0], 2, "third");  // as a picture question keeps them
    Add(p, Matching("1;2;3", "x;y;z", "c;a;b"));
    p.Settings.ShuffleOptions = true;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        const auto order = OptionOrder(p, 0, seed);
        const TQuestProperties shown = ShownQuestion(p.Questions[0], order);
        // The key is left in package numbering even on the shown question, so a slot taken from
        // the controls must go through ToPackageNumbering before it is judged.
        EXPECT_EQ(shown.RightAnswer, p.Questions[0].RightAnswer);
        for (std::size_t at = 0; at < order.size(); ++at) {
            EXPECT_EQ(shown.Answers[static_cast<std::int64_t>(at)],
                      "o" + std::to_string(order[at] + 1));
            // The text set on package option 2 has to travel with that option, not stay at place
            // 2.
            EXPECT_EQ(PictureText(shown, static_cast<std::int32_t>(at)),
                      order[at] == 2 ? "third" : "");
            TStudentAnswer kept;
            kept.CheckedSlot = order[at];
            // The inverse lookup: the option shown at a place, given by its package index, must
            // return to that same place.
            EXPECT_EQ(ToShownNumbering(p.Questions[0], kept, order).CheckedSlot,
                      static_cast<int>(at));
        }
        const auto column = OptionOrder(p, 1, seed);
        const TQuestProperties matching = ShownQuestion(p.Questions[1], column);
        // Only the right-hand column is shuffled; the left one, which numbers the rows, stays as
        // it is.
        EXPECT_EQ(matching.Answers[0], p.Questions[1].Answers[0]);
        const auto items = ShownOptions(p.Questions[1], column);
        // The column is joined anew with a semicolon after each item, the last included, although
        // the source "x;y;z" ends without one.
        EXPECT_EQ(matching.Answers[1], items[0] + ";" + items[1] + ";" + items[2] + ";");
        TStudentAnswer typed;
        typed.Texts = {"a", "bc", ""};
        // Going there and back must be lossless. With column {2, 0, 1}, "bc" is shown as the
        // letters a and c, and these map back to "bc"; the empty row stays empty.
        EXPECT_EQ(ToPackageNumbering(p.Questions[1],
                                     ToShownNumbering(p.Questions[1], typed, column), column)
                      .Texts,
                  typed.Texts);
    }
}

}  // namespace
}  // namespace kvelta
