// The question as the class service hands it out and reads the pupil's
// answer back, for every question type and for a code no type has.

#include "service/question_form.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "service/service_error.h"
#include "service/session_secret.h"

namespace kvelta::service {
namespace {

using nlohmann::json;

TQuestProperties Select() {
    TQuestProperties q = NewQuestion(qtSelectText);
    q.Question = "Q";
    q.Count = 3;
    q.Answers.Resize(4);
    q.Answers[0] = "one";
    q.Answers[1] = "";
    q.Answers[2] = "three";
    q.Answers[3] = "behind Count";
    q.RightAnswer = "3";
    return q;
}

TQuestProperties Pictures() {
    TQuestProperties q = NewQuestion(qtSelectPicture);
    q.Answers[1] = "dir/b.png";
    q.Answers[4] = "e.png";
    q.RightAnswer = "2";
    return q;
}

TQuestProperties Completion() {
    TQuestProperties q = NewQuestion(qtCompletion);
    q.RightAnswer = "Paris";
    return q;
}

TQuestProperties Matching() {
    TQuestProperties q = NewQuestion(qtMatching);
    q.Count = 2;
    q.Answers.Resize(2);
    q.Answers[0] = "L1;L2;";
    q.Answers[1] = "R1;R2;R3;";
    q.RightAnswer = "b;a";
    return q;
}

TQuestProperties Sequence() {
    TQuestProperties q = NewQuestion(qtSequence);
    q.Count = 2;
    q.Answers.Resize(2);
    q.Answers[0] = "first";
    q.Answers[1] = "second";
    q.RightAnswer = "2,1";
    return q;
}

TQuestProperties Several() {
    TQuestProperties q = Select();
    q.Type = qtSeveralRight;
    q.RightAnswer = "%1 3";
    return q;
}

TQuestProperties Unknown() {
    TQuestProperties q = Select();
    q.Type = 7;
    return q;
}

TEST(QuestionForm, EveryTypeHandsOutItsOwnPartsAndNeverTheKey) {
    struct Case {
        const char* Name;
        TQuestProperties Question;
        TColumnOrder Order;
        json Expected;  // the form less number, text and weight
        std::vector<std::string> PictureIds = {"i1", "i2", "i3", "i4", "i5", "i6"};
    };
    const Case cases[] = {
        {"select text: filled options within Count",
         Select(),
         {},
         {{"type", "select_text"},
          {"options",
           json::array({{{"number", 1}, {"text", "one"}}, {{"number", 3}, {"text", "three"}}})}}},
        {"select picture: the slots' ids, never the file names, slot numbers kept",
         Pictures(),
         {},
         {{"type", "select_picture"},
          {"options",
           json::array({{{"number", 2}, {"picture", "i2"}}, {{"number", 5}, {"picture", "i5"}}})}}},
        {"select picture without ids: the options, nothing to fetch by",
         Pictures(),
         {},
         {{"type", "select_picture"}, {"options", json::array({{{"number", 2}}, {{"number", 5}}})}},
         {}},
        {"select picture: the author's descriptions, none where not given",
         [] {
             TQuestProperties q = Pictures();
             SetPictureText(q, 1, "\xB8\xE6 \xE2 \xEB\xE8\xF1\xF2\xFC\xFF\xF5");  // ёж в листьях
             SetPictureText(q, 2, "no picture in this slot");
             return q;
         }(),
         {},
         {{"type", "select_picture"},
          {"options",
           json::array({{{"number", 2}, {"picture", "i2"}, {"description", "ёж в листьях"}},
                        {{"number", 5}, {"picture", "i5"}}})}}},
        {"completion: nothing but the text", Completion(), {}, {{"type", "completion"}}},
        {"matching: right column in the attempt's order",
         Matching(),
         {2, 0, 1},
         {{"type", "matching"},
          {"left", json::array({"L1", "L2"})},
          {"right", json::array({"R3", "R1", "R2"})}}},
        {"sequence: elements in package order",
         Sequence(),
         {},
         {{"type", "sequence"}, {"elements", json::array({"first", "second"})}}},
        {"several right: the options as for select text, check boxes by the type",
         Several(),
         {},
         {{"type", "select_several"},
          {"options",
           json::array({{{"number", 1}, {"text", "one"}}, {{"number", 3}, {"text", "three"}}})}}},
        {"unknown code", Unknown(), {}, {{"type", "unknown"}}},
    };
    for (const Case& c : cases) {
        json form = QuestionForm(c.Question, 4, c.Order, c.PictureIds);
        EXPECT_EQ(form["number"], 4) << c.Name;
        EXPECT_FALSE(form.contains("RightAnswer")) << c.Name;
        form.erase("number");
        form.erase("text");
        form.erase("weight");
        EXPECT_EQ(form, c.Expected) << c.Name;
    }
}

TEST(PictureId, IsTheAttemptsOwnPerQuestionAndSlotAndStable) {
    const std::string seed = NewSeed();
    // Every slot of every question its own id: the same file under two
    // questions is not shown to be the same.
    std::set<std::string> seen;
    for (int question = 0; question < 3; ++question)
        for (int slot = 0; slot < PictureSlotCount; ++slot) {
            const std::string id = PictureId(seed, question, slot);
            EXPECT_EQ(id, PictureId(seed, question, slot));
            EXPECT_EQ(id.size(), 32u);
            EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
            seen.insert(id);
        }
    EXPECT_EQ(seen.size(), 3u * PictureSlotCount);
    EXPECT_NE(PictureId(seed, 1, 1), PictureId(NewSeed(), 1, 1));
    EXPECT_EQ(PictureIds(seed, Pictures(), 4).size(), static_cast<std::size_t>(PictureSlotCount));
    EXPECT_EQ(PictureIds(seed, Pictures(), 4)[2], PictureId(seed, 4, 2));
    EXPECT_TRUE(PictureIds(seed, Select(), 4).empty());
}

TEST(QuestionForm, AnswersAreReadByTypeAndComeBackFromTheStore) {
    struct Case {
        const char* Name;
        TQuestProperties Question;
        TColumnOrder Order;
        json Answer;
        TStudentAnswer Expected;
    };
    TStudentAnswer slot2;
    slot2.CheckedSlot = 2;
    TStudentAnswer slot1;
    slot1.CheckedSlot = 1;
    TStudentAnswer text;
    text.Text = " paris ";
    TStudentAnswer order;
    order.Text = "2 1";
    TStudentAnswer rows;
    rows.Texts = {"c", "ab"};
    const Case cases[] = {
        {"select text", Select(), {}, 3, slot2},
        {"select picture", Pictures(), {}, 2, slot1},
        {"completion", Completion(), {}, " paris ", text},
        {"sequence", Sequence(), {}, "2 1", order},
        // The chosen options' numbers, judged as the tester's check boxes give them.
        {"several right",
         Several(),
         {},
         "1 3",
         [] {
             TStudentAnswer a;
             a.Text = "1 3";
             return a;
         }()},
        // Shown order R3, R1, R2: shown "a" is the package's c, shown "b, c" its a and b.
        {"matching", Matching(), {2, 0, 1}, json::array({"a", "bc"}), rows},
    };
    for (const Case& c : cases) {
        const TStudentAnswer given = ReadAnswer(c.Question, c.Answer, c.Order);
        EXPECT_EQ(given.CheckedSlot, c.Expected.CheckedSlot) << c.Name;
        EXPECT_EQ(given.Text, c.Expected.Text) << c.Name;
        EXPECT_EQ(given.Texts, c.Expected.Texts) << c.Name;
        const TStudentAnswer stored = AnswerFromStored(c.Question, StoredAnswerText(given));
        EXPECT_EQ(stored.CheckedSlot, given.CheckedSlot) << c.Name;
        EXPECT_EQ(stored.Text, given.Text) << c.Name;
        EXPECT_EQ(stored.Texts, given.Texts) << c.Name;
    }
    TStudentAnswer both;
    both.Text = "3 1";
    EXPECT_TRUE(CheckAnswer(Several(), both, false));
}

TEST(QuestionForm, AnswersOfAnotherShapeOrNoOptionAreRefused) {
    struct Case {
        const char* Name;
        TQuestProperties Question;
        json Answer;
    };
    const Case cases[] = {
        {"select text, text given", Select(), "1"},
        {"select text, empty option", Select(), 2},
        {"select text, entry behind Count", Select(), 4},
        {"select text, zero", Select(), 0},
        {"select picture, empty slot", Pictures(), 1},
        {"completion, number given", Completion(), 1},
        {"sequence, list given", Sequence(), json::array({"1"})},
        {"matching, too few rows", Matching(), json::array({"a"})},
        {"matching, text given", Matching(), "ab"},
        {"unknown code", Unknown(), 1},
    };
    for (const Case& c : cases) {
        try {
            ReadAnswer(c.Question, c.Answer, {0, 1, 2});
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const TServiceError& e) {
            EXPECT_EQ(e.Code, "bad_answer") << c.Name;
        }
    }
}

}  // namespace
}  // namespace kvelta::service
