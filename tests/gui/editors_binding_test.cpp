// Questions between the package and their pages: what each page stores, how
// a stored question comes back, and what a failed store leaves behind.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "editors/field_list.h"
#include "editors_helpers.h"

namespace kvelta::test {
namespace {

// Runs questions from a package in memory through the editing pages and back. A test places
// questions with UsePacket, opens one with Edit, fills the fields by widget name and presses OK,
// then checks the model, the reopened page or the last message. Model text is Windows-1251, so
// expectations are converted with U or W. The pages are shared forms that outlive a question, so
// several tests check that nothing of one question reaches the next. The plain FieldListTest
// covers the joining and splitting of ";" lists without a page.
class EditorBindingTest : public TEditorsFixture {
protected:
    // The fields of a page in order, e.g. Fields(page, "Edit", 17, 24).
    QStringList Fields(QWidget* page, const char* prefix, int first, int last) {
        // Both bounds are inclusive: first 17 and last 24 read eight fields.
        QStringList texts;
        for (int n = first; n <= last; ++n)
            texts << Text(page, QString::fromLatin1(prefix) + QString::number(n));
        return texts;
    }
    // Writes only as many fields as there are texts and leaves the later ones as they were. Three
    // texts from first 17 touch Edit17, Edit18 and Edit19, while Edit20 keeps what was loaded.
    void SetFields(QWidget* page, const char* prefix, int first, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i)
            Set(page, QString::fromLatin1(prefix) + QString::number(first + i), texts[i]);
    }
};

// ---- the ";" lists -----------------------------------------------------------

TEST(FieldListTest, JoinAndSplit) {
    using V = std::vector<std::string>;
    // Empty fields are dropped and the others close up. Each kept piece ends in ";" unless it
    // comes from the last of the eight fields, so "a" and "c" give "a;c;".
    EXPECT_EQ(JoinFieldList(V{"a", "", "c", "", "", "", "", ""}), "a;c;");
    EXPECT_EQ(JoinFieldList(V{"1", "2", "3", "4", "5", "6", "7", "8"}), "1;2;3;4;5;6;7;8");
    // The eighth field writes no separator even when it is the only one filled, hence "h" and not
    // "h;".
    EXPECT_EQ(JoinFieldList(V{"", "", "", "", "", "", "", "h"}), "h");
    EXPECT_EQ(JoinFieldList(V(8, "")), "");

    std::string rest;
    // Splitting pads the result with empty strings up to the wanted eight, so a page can fill its
    // fields without checking the length.
    EXPECT_EQ(SplitFieldList("b;a", 8, &rest), (V{"b", "a", "", "", "", "", "", ""}));
    EXPECT_EQ(rest, "");
    // Pieces past the eighth come back in one string with their separators untouched, ready to be
    // appended again on store.
    EXPECT_EQ(SplitFieldList("1;2;3;4;5;6;7;8;9;10", 8, &rest),
              (V{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(rest, "9;10");
    // A separator is added only when the list does not already end in one. "…7;8" needs it before
    // "9;10", while "1;2;" on the next line would otherwise gain an empty piece.
    EXPECT_EQ(AppendFieldListRest("1;2;3;4;5;6;7;8", "9;10"), "1;2;3;4;5;6;7;8;9;10");
    EXPECT_EQ(AppendFieldListRest("1;2;", "9;10"), "1;2;9;10");
    EXPECT_EQ(AppendFieldListRest("1;2;", ""), "1;2;");
}

// ---- select from text ---------------------------------------------------------

TEST_F(EditorBindingTest, SelectTextPacksVariantsAndSkipsEmptyOnes) {
    UsePacket({Question(qtSelectText)});
    TEditorPage* page = Edit(0);
    page->ResetPage();
    SetFields(page, "Memo", 1, {"A", "", "C"});
    // The answer is given by field number, with the gap counted: 3 means Memo3, which holds "C".
    Set(page, "RightAnswerEdit", "3");
    Set(page, "WeightEdit", "1");
    StoreAndReload(page);
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Q(0).Count, 2);
    EXPECT_EQ(Fields(page, "Memo", 1, 5), (QStringList{"A", "C", "", "", ""}));
    // The right answer moved up with its variant.
    EXPECT_EQ(Text(page, "RightAnswerEdit"), "2");
}

TEST_F(EditorBindingTest, SelectTextPhrasesLikeTheHintsAreVariants) {
    UsePacket({Question(qtSelectText)});
    TEditorPage* page = Edit(0);
    page->ResetPage();
    // The hints are drawn, never stored: a variant that reads like one is a variant.
    SetFields(page, "Memo", 1,
              {"Вариант 10", "Вариант 1", "", "см. Вариант 4 ниже", "Вариант 5..."});
    Set(page, "RightAnswerEdit", "1");
    Set(page, "WeightEdit", "1");
    PressOK(page);
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"Вариант 10", "Вариант 1",
                                                       "см. Вариант 4 ниже", "Вариант 5..."}));
    // Five fields were written and the third was empty, so four variants remain.
    EXPECT_EQ(Q(0).Count, 4);
}

TEST_F(EditorBindingTest, SelectTextWithoutVariantsIsRefused) {
    // The loaded question has a weight and a right answer, so after the memos are cleared only the
    // variants are missing: answer 1 points at nothing.
    UsePacket({Question(qtSelectText, {"old"}, "1")});
    const TQuestProperties before = Q(0);
    TEditorPage* page = Edit(0);
    SetFields(page, "Memo", 1, {"", "", "", "", ""});
    PressOK(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains(QStringLiteral("Правильный ответ")));
    // The whole question is compared, so a store that wrote some fields before refusing would fail
    // here.
    EXPECT_EQ(Q(0), before);
}

TEST_F(EditorBindingTest, SelectTextMultiLineVariantUsesCrLf) {
    UsePacket({Question(qtSelectText)});
    TEditorPage* page = Edit(0);
    Set(page, "Memo1", "первая строка\nвторая строка");
    Set(page, "QuestionMemo", "Вопрос\nв две строки");
    // A no-break space and a tab are characters of the text, kept as typed.
    Set(page, "Memo2", QStringLiteral("10\u00A0кг\tи\u00A0больше"));
    Set(page, "RightAnswerEdit", "1");
    StoreAndReload(page);
    // Line breaks are "\r\n" in the model and "\n" in the widget, so both directions are checked:
    // the stored bytes here, the reloaded text below.
    EXPECT_EQ(U(Q(0).Answers[0]), "первая строка\r\nвторая строка");
    EXPECT_EQ(U(Q(0).Question), "Вопрос\r\nв две строки");
    // Compared on the stored bytes, because Text reads through toPlainText, which turns a no-break
    // space into an ordinary one.
    EXPECT_EQ(Q(0).Answers[1], W("10\u00A0кг\tи\u00A0больше"));
    EXPECT_EQ(Text(page, "Memo1"), "первая строка\nвторая строка");
    EXPECT_EQ(Text(page, "QuestionMemo"), "Вопрос\nв две строки");
}

TEST_F(EditorBindingTest, SelectTextKeepsVariantsThePageCannotShow) {
    // Seven variants against five memo fields: "6" and "7" are never shown, and the page has to
    // carry them from load to store.
    UsePacket({Question(qtSelectText, {"1", "2", "3", "4", "5", "6", "7"}, "6")});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Fields(page, "Memo", 1, 5), (QStringList{"1", "2", "3", "4", "5"}));
    Set(page, "Memo2", "");
    PressOK(page);
    // Clearing Memo2 removes "2" alone. The four shown variants left are stored first and the two
    // carried ones follow them.
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"1", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(Q(0).Count, 6);
    // A page shown for a new question afterwards has nothing left over.
    Edit(0);
    // Edit has just loaded six variants, so "7" is being carried unseen. ResetPage has to drop it;
    // otherwise storing "x" would give a Count of 2.
    page->ResetPage();
    Set(page, "Memo1", "x");
    Set(page, "RightAnswerEdit", "1");
    Set(page, "WeightEdit", "1");
    PressOK(page);
    EXPECT_EQ(Q(0).Count, 1);
}

// ---- completion -------------------------------------------------------------

TEST_F(EditorBindingTest, CompletionStoresTheAnswerAsTyped) {
    TQuestProperties q = Question(qtCompletion, {"leftover"}, "старый");
    q.Count = 3;  // out of step with Answers, as a file may hold it
    UsePacket({q});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Text(page, "RightAnswerEdit"), "старый");
    Set(page, "RightAnswerEdit", "  Москва  ");
    StoreAndReload(page);
    EXPECT_EQ(U(Q(0).RightAnswer), "  Москва  ");
    // A completion question has no variants, so storing one clears whatever Answers held, here
    // "leftover".
    EXPECT_EQ(Q(0).Answers.Length(), 0);
    EXPECT_EQ(Q(0).Count, 0) << "Count follows Answers, so the package can be saved";
    EXPECT_EQ(Text(page, "RightAnswerEdit"), "  Москва  ");
}

TEST_F(EditorBindingTest, CompletionHintsAreNeverStored) {
    UsePacket({Question(qtCompletion)});
    TEditorPage* page = Edit(0);
    page->ResetPage();
    Set(page, "WeightEdit", "1");
    PressOK(page);
    EXPECT_FALSE(page->isHidden()) << "an answer nobody wrote is not an answer";
    EXPECT_EQ(Scripted().Messages->Last().Text, QStringLiteral("Вы ввели не все параметры!"));
    Set(page, "RightAnswerEdit", "Москва");
    PressOK(page);
    EXPECT_EQ(U(Q(0).RightAnswer), "Москва");
    // A question text left blank does not block OK and is stored empty, so the hint drawn in its
    // field has not leaked into the model either.
    EXPECT_EQ(U(Q(0).Question), "");
}

// ---- matching ---------------------------------------------------------------

TEST_F(EditorBindingTest, MatchingListsSkipEmptyFields) {
    // Answers holds two entries for this type: the left list, from Edit1 to Edit8, and the right
    // list, from Edit9 to Edit16. Edit17 to Edit24 hold the answer letters, one for each left
    // item.
    UsePacket({Question(qtMatching, {"", ""})});
    TEditorPage* page = Edit(0);
    SetFields(page, "Edit", 1, {"a", "", "c"});
    SetFields(page, "Edit", 9, {"", "", "", "", "", "", "", "h"});
    // The letters name right fields by position, so "h" and "H" both mean the eighth, Edit16. When
    // the right list is packed that item becomes the first, and the letters turn into "a" and "A"
    // with their case kept.
    SetFields(page, "Edit", 17, {"h", "", "H"});
    StoreAndReload(page);
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"a;c;", "h"}));
    // One answer per left item kept, naming the right item by its new letter.
    EXPECT_EQ(U(Q(0).RightAnswer), "a;A;");
    EXPECT_EQ(Q(0).Count, 2);
    EXPECT_EQ(Fields(page, "Edit", 1, 8), (QStringList{"a", "c", "", "", "", "", "", ""}));
    EXPECT_EQ(Fields(page, "Edit", 9, 16), (QStringList{"h", "", "", "", "", "", "", ""}));
    EXPECT_EQ(Fields(page, "Edit", 17, 19), (QStringList{"a", "A", ""}));
}

TEST_F(EditorBindingTest, MatchingFiveOfEight) {
    UsePacket({Question(qtMatching, {"", ""})});
    TEditorPage* page = Edit(0);
    const QStringList five = {"1", "2", "3", "4", "5"};
    SetFields(page, "Edit", 1, five);
    SetFields(page, "Edit", 9, {"a", "b", "c", "d", "e"});
    SetFields(page, "Edit", 17, {"e", "d", "c", "b", "a"});
    StoreAndReload(page);
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"1;2;3;4;5;", "a;b;c;d;e;"}));
    EXPECT_EQ(U(Q(0).RightAnswer), "e;d;c;b;a;");
    // Compares equal to empty field texts because Qt treats a null QString and an empty one as
    // equal.
    EXPECT_EQ(Fields(page, "Edit", 1, 8), five + QStringList(3, QString()));
    EXPECT_EQ(Fields(page, "Edit", 17, 24), (QStringList{"e", "d", "c", "b", "a", "", "", ""}));
}

TEST_F(EditorBindingTest, MatchingGapInAnswersKeepsItsPlace) {
    UsePacket({Question(qtMatching, {"x;y;z;", "a;b;c;"})});
    TEditorPage* page = Edit(0);
    // All three left items are filled, so the empty middle answer belongs to a kept item and must
    // hold its slot. Packing it like the lists would give "a;c;" and hand "c" to the second item.
    SetFields(page, "Edit", 17, {"a", "", "c"});
    StoreAndReload(page);
    // The third answer stays the third item's: the tester pairs them by position.
    EXPECT_EQ(U(Q(0).RightAnswer), "a;;c;");
    EXPECT_EQ(Fields(page, "Edit", 17, 19), (QStringList{"a", "", "c"}));
}

TEST_F(EditorBindingTest, MatchingReloadEmptiesTheRest) {
    UsePacket({Question(qtMatching, {"1;2;", "a;b;"}, "b;a")});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Fields(page, "Edit", 17, 24), (QStringList{"b", "a", "", "", "", "", "", ""}));
    EXPECT_EQ(Fields(page, "Edit", 1, 3), (QStringList{"1", "2", ""}));
}

TEST_F(EditorBindingTest, MatchingTenPiecesShowEightAndKeepTheRest) {
    UsePacket({Question(qtMatching, {"1;2;3;4;5;6;7;8;9;10", "a;b;c;d;e;f;g;h"},
                        "a;b;c;d;e;f;g;h;i;j;")});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Fields(page, "Edit", 1, 8), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(Fields(page, "Edit", 17, 24), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h"}));
    // Clearing Edit3 drops the third left item and Edit19 is its answer, so both strings lose a
    // piece. Had the item stayed, the empty answer would have left ";;" behind.
    Set(page, "Edit3", "");
    Set(page, "Edit19", "");
    PressOK(page);
    EXPECT_EQ(U(Q(0).Answers[0]), "1;2;4;5;6;7;8;9;10");
    EXPECT_EQ(U(Q(0).RightAnswer), "a;b;d;e;f;g;h;i;j;");
    // An empty answer among the eight keeps its place before the ones kept behind them.
    page = Edit(0);
    // The reopened page shows answers a, b, d, e, f, g, h and i, and carries "j;". Edit24 is
    // therefore "i", whose left item is still there, so its slot stays empty in front of "j".
    Set(page, "Edit24", "");
    PressOK(page);
    EXPECT_EQ(U(Q(0).RightAnswer), "a;b;d;e;f;g;h;;j;");
}

TEST_F(EditorBindingTest, MatchingWithFewerThanTwoEntries) {
    // One question lacks the right list and the other lacks both. Loading has to treat a missing
    // entry as an empty list rather than index past the end of Answers.
    TQuestProperties one = Question(qtMatching, {"1;2;"}, "a;");
    TQuestProperties none = Question(qtMatching, {}, "");
    UsePacket({one, none});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Fields(page, "Edit", 1, 3), (QStringList{"1", "2", ""}));
    EXPECT_EQ(Fields(page, "Edit", 9, 16), QStringList(8, QString()));
    Set(page, "Edit9", "b");
    PressOK(page);
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"1;2;", "b;"}));
    EXPECT_EQ(Q(0).Count, 2);

    page = Edit(1);
    EXPECT_EQ(Fields(page, "Edit", 1, 24), QStringList(24, QString()));
    PressOK(page);
    // Storing fills Answers up to two entries even when both are empty, so a matching question
    // comes out of OK with a Count of 2.
    EXPECT_EQ(Entries(Q(1)), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Q(1).Count, 2);
    EXPECT_EQ(Q(1).RightAnswer, "");
}

TEST_F(EditorBindingTest, MatchingKeepsEntriesBeyondTheTwo) {
    TQuestProperties q = Question(qtMatching, {"1;", "a;", "extra"}, "a;");
    UsePacket({q});
    PressOK(Edit(0));
    // Only the first two entries belong to the page. Later ones pass through a store unchanged and
    // still count.
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"1;", "a;", "extra"}));
    EXPECT_EQ(Q(0).Count, 3);
}

// ---- sequence ---------------------------------------------------------------

TEST_F(EditorBindingTest, SequencePacksElements) {
    UsePacket({Question(qtSequence)});
    TEditorPage* page = Edit(0);
    SetFields(page, "Edit", 1, {"один", "", "три", "", "пять"});
    // Edit9 is the answer field, after the eight element fields. Its text is stored as typed,
    // spaces included.
    Set(page, "Edit9", " 1, 3 ,2 ");
    StoreAndReload(page);
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"один", "три", "пять"}));
    EXPECT_EQ(Q(0).Count, 3);
    EXPECT_EQ(U(Q(0).RightAnswer), " 1, 3 ,2 ");
    EXPECT_EQ(Fields(page, "Edit", 1, 9),
              (QStringList{"один", "три", "пять", "", "", "", "", "", " 1, 3 ,2 "}));
}

TEST_F(EditorBindingTest, SequenceWithOnlyTheWeight) {
    UsePacket({Question(qtSequence, {"a", "b"}, "12")});
    TEditorPage* page = Edit(0);
    // Clears the eight elements and the answer, leaving the weight filled. OK accepts that and
    // stores an empty question body.
    for (int n = 1; n <= 9; ++n) Set(page, QStringLiteral("Edit%1").arg(n), "");
    PressOK(page);
    EXPECT_EQ(Q(0).Count, 0);
    EXPECT_EQ(Q(0).Answers.Length(), 0);
    EXPECT_EQ(Q(0).RightAnswer, "");
}

TEST_F(EditorBindingTest, SequenceKeepsElementsThePageCannotShow) {
    UsePacket(
        {Question(qtSequence, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "123456789")});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Text(page, "Edit8"), "8");
    // Eight of the ten elements are shown. With the first cleared, the seven shown ones and the
    // carried "9" and "10" make nine.
    Set(page, "Edit1", "");
    PressOK(page);
    EXPECT_EQ(Entries(Q(0)),
              (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(Q(0).Count, 9);
}

// ---- fields every page has ----------------------------------------------------

TEST_F(EditorBindingTest, CommonFieldsRoundTrip) {
    // The order matters: the type value indexes answers here, and questions by position further
    // down, so each type must sit at the index equal to its value.
    const std::int8_t types[] = {qtSelectText, qtSelectPicture, qtCompletion, qtMatching,
                                 qtSequence};
    // Each one a student can answer.
    const std::string picture =
        TestData(QStringLiteral("editors_pictures/picture.bmp")).toStdString();
    const std::vector<std::vector<std::string>> answers = {
        {"a"}, {picture, "", "", "", "", ""}, {}, {"1;", "a;"}, {"x"}};
    std::vector<TQuestProperties> questions;
    for (std::int8_t type : types) questions.push_back(Question(type, answers[type], "1"));
    // Question was given "1" as the right answer for all types, but a matching answer is a letter
    // naming a right item.
    questions[qtMatching].RightAnswer = "a";
    UsePacket(questions);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TEditorPage* page = Edit(i);
        Set(page, "QuestionMemo", "Сколько будет «2*2»?\nОтвет — число.");
        Set(page, "WeightEdit", "0,1");
        Set(page, "HelpEdit", "Помощь.hlp");
        Set(page, "ContextEdit", " 12a ");
        // The index must be passed, since the default of 0 would reopen the first question and the
        // checks below would read another page.
        StoreAndReload(page, i);
        EXPECT_EQ(U(Q(i).Question), "Сколько будет «2*2»?\r\nОтвет — число.");
        EXPECT_FLOAT_EQ(Q(i).Weight, 0.1f);
        EXPECT_EQ(U(Q(i).HelpFile), "Помощь.hlp");
        EXPECT_EQ(Q(i).HelpContext, " 12a ");
        // The weight is stored in single precision, where 0.1 is really 0.100000001490116…, and is
        // shown with 15 significant digits and a decimal comma.
        EXPECT_EQ(Text(page, "WeightEdit"), "0,100000001490116");
        EXPECT_EQ(Text(page, "ContextEdit"), " 12a ");
        // StoreAndReload leaves the page open, so it is closed here before the next question is
        // opened.
        PressOK(page);
    }
}

TEST_F(EditorBindingTest, WeightShownInGeneralFormat) {
    UsePacket({Question(qtCompletion)});
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"0,1", "0,100000001490116"}, {"1,5", "1,5"},  {"2", "2"}, {" 3 ", "3"},
                 {"-0,25", "-0,25"},           {"1E3", "1000"}, {"0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TEditorPage* page = Edit(0);
        Set(page, "WeightEdit", c.typed);
        StoreAndReload(page);
        EXPECT_EQ(Text(page, "WeightEdit").toStdString(), c.shown);
        PressOK(page);
    }
}

TEST_F(EditorBindingTest, WeightThatIsNotANumberStoresNothing) {
    UsePacket({Question(qtSequence, {"a"}, "1")});
    const TQuestProperties before = Q(0);
    TEditorPage* page = Edit(0);
    Set(page, "Edit1", "changed");
    Set(page, "QuestionMemo", "changed");
    // Each value fails in its own way: letters, blanks only, a second separator, a number beyond
    // the single-precision maximum of about 3.4e38, and trailing text.
    for (const char* weight : {"x", "   ", "1,5,", "1e39", "1,5 кг"}) {
        SCOPED_TRACE(weight);
        Set(page, "WeightEdit", weight);
        // Cleared for each case so that the check below shows whether this very press marked the
        // package as changed.
        State().Modified = false;
        PressOK(page);
        EXPECT_FALSE(page->isHidden()) << "the page stays open";
        EXPECT_EQ(Text(page, "Edit1"), "changed") << "and is not reset";
        EXPECT_EQ(Q(0), before);
        EXPECT_FALSE(State().Modified);
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Text.toStdString(),
                  "'" + std::string(weight) + "' is not a valid floating point value.");
        EXPECT_EQ(shown.Icon, TMsgIcon::Error);
        EXPECT_EQ(shown.Caption.toStdString(), "Квелта");
    }
    // The same open page then accepts a good weight, which shows that the failed attempts lost
    // neither the edits nor the ability to store.
    Set(page, "WeightEdit", "1,5");
    PressOK(page);
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(U(Q(0).Question), "changed");
    EXPECT_FLOAT_EQ(Q(0).Weight, 1.5f);
    EXPECT_TRUE(State().Modified);
}

TEST_F(EditorBindingTest, TextWindows1251CannotHoldStoresNothing) {
    UsePacket({Question(qtSelectText, {"a"}, "1"), Question(qtMatching, {"", ""})});
    const TQuestProperties before = Q(0);
    TEditorPage* page = Edit(0);
    // The superscript two has no code in Windows-1251, so the text cannot be converted for the
    // model.
    Set(page, "Memo3", "x²");
    Set(page, "RightAnswerEdit", "3");
    PressOK(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(Q(0), before);
    const QString text = Scripted().Messages->Last().Text;
    EXPECT_TRUE(text.contains(QStringLiteral("²"))) << text.toStdString();
    // Asks the window for its focus widget, which works even when the test window is not the
    // active one.
    EXPECT_EQ(page->window()->focusWidget(), On<QWidget>(page, "Memo3"))
        << "the field holding the character gets the focus";
    EXPECT_EQ(Text(page, "Memo3"), "x²") << "nothing is replaced";
    Set(page, "Memo3", "x2");
    PressOK(page);
    // Memo2 was empty, so "x2" moves from the third field to the second place.
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"a", "x2"}));

    page = Edit(1);
    // The cat lies outside the basic plane and takes two QChars, so the message has to quote the
    // whole pair for the check below to find it. Edit12 is in the right list, which puts the
    // matching lists under the same rule.
    Set(page, "Edit12", "кот 🐈");
    PressOK(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains(QStringLiteral("🐈")));
    EXPECT_EQ(Entries(Q(1)), (std::vector<std::string>{"", ""}));
}

TEST_F(EditorBindingTest, LoadLeavesFieldsBeyondTheQuestionAtTheirResetState) {
    UsePacket({Question(qtSelectText, {"A", "B"}, "1"), Question(qtSequence, {"x"}, "1")});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Fields(page, "Memo", 1, 5), (QStringList{"A", "B", "", "", ""}));
    PressOK(page);
    page = Edit(1);
    EXPECT_EQ(Fields(page, "Edit", 1, 3), (QStringList{"x", "", ""}));
}

}  // namespace
}  // namespace kvelta::test
