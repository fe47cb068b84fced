// The editing pages as a teacher uses them: hints that are never content,
// right answers no student could give, pictures that can be removed and are
// found beside their package, lists that cannot split, weights as they are
// written and shown. Each path goes through the page's own controls.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <cfloat>
#include <csignal>
#include <cstring>

#include "editors/picture_slot.h"
#include "editors_helpers.h"
#include "platform/qt/model_text.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

// Most tests follow one path: UsePacket sets the questions, Edit(n) opens the page for question n
// counted from zero, the page's controls are changed and OK presses its button. Q(n) then tells
// what was stored, or LastMessage why the page refused. A refused page stays open with what was
// typed, so loops over cases call DropPage before the next one.
class AuthoringPages : public TEditorsFixture {
protected:
    // OK through the button; true when the page closed.
    bool OK(TEditorPage* page) {
        PressOK(page);
        return page->isHidden();
    }
    // Safe to call when nothing has been shown, as in the failure texts. An old message stays the
    // last one after a later success, so it proves a refusal only together with a failed OK.
    QString LastMessage() {
        return Scripted().Messages->Shown().empty() ? QString() : Scripted().Messages->Last().Text;
    }
    // A copy of the bitmap fixture at `path`.
    QString Picture(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy doesn't overwrite, so a file left from an earlier call would make the copy
        // fail.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(TestData(QStringLiteral("editors_pictures/picture.bmp")), path));
        return path;
    }
    // Right-clicks slot `n` and chooses the popup menu's item `caption`.
    void SlotMenu(int n, const QString& caption) {
        TfrmSelectPicture& page = *Forms().frmSelectPicture;
        // The click goes to the image itself, because the menu's items act on the slot that was
        // clicked. Slots count from 1, the array from 0.
        ClickMouse(page.Images[n - 1], Qt::RightButton, QPoint(10, 10));
        ASSERT_TRUE(page.PicturePopupMenu->isVisible());
        // A caption that matches no item triggers nothing; the caller's checks on the slot are
        // what reveal it.
        for (QAction* item : page.PicturePopupMenu->actions())
            if (item->text() == caption) item->trigger();
        // Triggering an action from code doesn't close the popup, as choosing it with the mouse
        // would.
        page.PicturePopupMenu->hide();
    }
};

// ---- hints are not text -------------------------------------------------------

TEST_F(AuthoringPages, HintsAreDrawnNotTyped) {
    // One question exists already, so the one added below is stored at index 1.
    UsePacket({Question(qtSelectText, {"x"}, "1")});
    // Return accepts the type the dialog offers at first, which leads to the page for text
    // variants.
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { SendKey(dialog, Qt::Key_Return); });
    auto* page = Forms().frmSelectText;
    ASSERT_TRUE(page->isVisible());
    // Hints live in the placeholder, so the text itself has to be empty; otherwise an untouched
    // field would be stored as an answer.
    EXPECT_TRUE(page->QuestionMemo->toPlainText().isEmpty());
    EXPECT_EQ(page->QuestionMemo->placeholderText(),
              QStringLiteral("Впишите в это поле вопрос..."));
    EXPECT_TRUE(page->Memos[0]->toPlainText().isEmpty());
    EXPECT_EQ(page->Memos[0]->placeholderText(), QStringLiteral("Вариант 1..."));
    EXPECT_TRUE(Forms().frmDopoln->RightAnswerEdit->text().isEmpty());
    EXPECT_EQ(Forms().frmDopoln->RightAnswerEdit->placeholderText(), QStringLiteral("Ответ..."));

    TypeText(page->QuestionMemo, QStringLiteral("Столица Франции?"));
    TypeText(page->Memos[0], QStringLiteral("Париж"));
    // This looks much like the hint "Вариант 1..." but was typed, so it must be stored. The third
    // memo is skipped on purpose.
    TypeText(page->Memos[1], QStringLiteral("Вариант 10"));
    TypeText(page->Memos[3], QStringLiteral("Лион"));
    TypeText(page->RightAnswerEdit, QStringLiteral("1"));
    TypeText(page->WeightEdit, QStringLiteral("1"));
    ASSERT_TRUE(OK(page));
    const TQuestProperties& q = Q(1);
    EXPECT_EQ(U(q.Question), "Столица Франции?");
    // Only the empty variant is left out.
    EXPECT_EQ(Entries(q), (std::vector<std::string>{"Париж", "Вариант 10", "Лион"}));
    // Count follows the entries stored, not the last memo used, which is the fourth. The right
    // answer stays 1 because no variant before it was dropped.
    EXPECT_EQ(q.Count, 3);
    EXPECT_EQ(q.RightAnswer, "1");
}

// Multi-line edits insert a tab character by default, so the page has to turn Tab into a change of
// focus. The final comparison also shows that neither a tab nor the hint ended up in the variant.
TEST_F(AuthoringPages, TabLeadsFromTheQuestionIntoAnEmptyVariant) {
    UsePacket({Question(qtSelectText, {"x"}, "1")});
    auto* page = static_cast<TfrmSelectText*>(Edit(0));
    page->QuestionMemo->setFocus();
    SendKey(page->QuestionMemo, Qt::Key_Tab);
    SendKey(page->Memos[0], Qt::Key_Tab);
    ASSERT_EQ(Main().focusWidget(), page->Memos[1]);
    TypeText(page->Memos[1], QStringLiteral("Париж"));
    EXPECT_EQ(page->Memos[1]->toPlainText(), QStringLiteral("Париж"));
}

// ---- right answers a student could never give ----------------------------------

struct TImpossible {
    const char* name;
    // Also the expected state after the refusal: the stored question is compared with it as a
    // whole.
    TQuestProperties question;
    const char* field;  // the control that must take the correction
    const char* text;   // what is typed there
    const char* named;  // the field's name in the message
};

TEST_F(AuthoringPages, ImpossibleRightAnswersAreRefusedAtOk) {
    // Each correction is impossible for its question. Two right items have the letters a and b, so
    // "c" names nothing, and the Cyrillic "а" only looks like the Latin letter. "1 2 2" for three
    // elements repeats 2 and leaves out 3, and "1,3" names a third element where there are two. In
    // matching, Edit17 and Edit18 are the first and second answers.
    const std::vector<TImpossible> cases = {
        {"select: no such variant", Question(qtSelectText, {"a", "b"}, "1"), "RightAnswerEdit", "3",
         "Правильный ответ"},
        {"select: not a number", Question(qtSelectText, {"a", "b"}, "1"), "RightAnswerEdit", "±2",
         "Правильный ответ"},
        {"picture: empty slot", Question(qtSelectPicture, {"", "", "", "", "", ""}, "1"),
         "RightAnswerEdit", "2", "Правильный ответ"},
        {"matching: a letter beyond the right column", Question(qtMatching, {"1;2", "x;y"}, "a;b"),
         "Edit18", "c", "Ответ 2)"},
        {"matching: a Cyrillic letter", Question(qtMatching, {"1;2", "x;y"}, "a;b"), "Edit17", "а",
         "Ответ 1)"},
        {"sequence: a number twice", Question(qtSequence, {"x", "y", "z"}, "123"), "Edit9", "1 2 2",
         "Верная последовательность"},
        {"sequence: a number beyond the elements", Question(qtSequence, {"x", "y"}, "12"), "Edit9",
         "1,3", "Верная последовательность"},
    };
    for (const TImpossible& c : cases) {
        SCOPED_TRACE(c.name);
        UsePacket({c.question});
        TEditorPage* page = Edit(0);
        auto* field = On<QLineEdit>(page, QString::fromLatin1(c.field));
        field->setText(QString::fromUtf8(c.text));
        EXPECT_FALSE(OK(page));
        EXPECT_TRUE(LastMessage().contains(QString::fromUtf8(c.named)))
            << LastMessage().toStdString();
        // The focus must land on the field to be corrected, not just anywhere on the page.
        EXPECT_EQ(Main().focusWidget(), field);
        EXPECT_EQ(Q(0), c.question) << "nothing is stored";
        // The refused page is still open and would be in the way of the next case.
        page->DropPage();
    }
}

TEST_F(AuthoringPages, PossibleRightAnswersStillPass) {
    // The counterpart to the refusals: capitals, commas and spaces are accepted, so "B, a" and "3,
    // 1 2" pass. A sequence without elements may have an empty answer.
    const std::vector<std::pair<TQuestProperties, std::pair<const char*, const char*>>> cases = {
        {Question(qtSelectText, {"a", "b"}, "1"), {"RightAnswerEdit", "2"}},
        {Question(qtMatching, {"1;2", "x;y"}, "a;b"), {"Edit17", "B, a"}},
        {Question(qtSequence, {"x", "y", "z"}, "123"), {"Edit9", "3, 1 2"}},
        {Question(qtSequence, {}, ""), {"Edit9", ""}},
    };
    for (const auto& [question, typed] : cases) {
        UsePacket({question});
        TEditorPage* page = Edit(0);
        On<QLineEdit>(page, QString::fromLatin1(typed.first))
            ->setText(QString::fromUtf8(typed.second));
        EXPECT_TRUE(OK(page)) << LastMessage().toStdString();
        // Reached with an open page only when OK failed, so that one bad case doesn't spoil the
        // following ones.
        if (!page->isHidden()) page->DropPage();
    }
}

// ---- emptied options: the right answer stays with its option ---------------------

// Empties a field as the teacher does: everything selected, then Delete.
void Empty(QWidget* field) {
    field->setFocus();
    // The deletion is sent as a key press so that the page sees an edit by the user. Anything that
    // is not a plain text edit is taken for a line edit, so callers may pass only these two kinds.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        memo->selectAll();
    else
        static_cast<QLineEdit*>(field)->selectAll();
    SendKey(field, Qt::Key_Delete);
}

// Emptied variants are left out on storing and the rest move up, so the right number falls by one
// for each variant dropped before it. With 1 and 3 emptied, variant 4 becomes 2; a variant emptied
// after the right one changes nothing.
TEST_F(AuthoringPages, TheRightVariantKeepsItsNumberWhenAnEmptiedOneIsDropped) {
    struct TCase {
        const char* name;
        std::vector<std::string> variants;
        const char* right;
        std::vector<int> emptied;  // memos 1 to 5
        std::vector<std::string> stored;
        const char* storedRight;
    };
    // In the last case two of the seven variants have no memo. Emptying the second still has to
    // move the hidden seventh to place 6, and the right answer with it.
    const std::vector<TCase> cases = {
        {"the first of four", {"a", "b", "c", "d"}, "2", {1}, {"b", "c", "d"}, "1"},
        {"two before the right one", {"a", "b", "c", "d"}, "4", {1, 3}, {"b", "d"}, "2"},
        {"one after it", {"a", "b", "c"}, "2", {3}, {"a", "b"}, "2"},
        // A file may hold more than five; those beyond the memos move up too.
        {"a hidden variant",
         {"a", "b", "c", "d", "e", "f", "g"},
         "7",
         {2},
         {"a", "c", "d", "e", "f", "g"},
         "6"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        UsePacket({Question(qtSelectText, c.variants, c.right)});
        auto* page = static_cast<TfrmSelectText*>(Edit(0));
        // The cases number memos as the page does, from 1.
        for (int n : c.emptied) Empty(page->Memos[n - 1]);
        ASSERT_TRUE(OK(page)) << LastMessage().toStdString();
        EXPECT_EQ(Entries(Q(0)), c.stored);
        EXPECT_EQ(Q(0).RightAnswer, c.storedRight);
    }

    // A new question: the number typed is the one beside the memo.
    UsePacket({});
    // The packet is empty, so the new question gets index 0. Only memos 2 and 4 are filled, and
    // the teacher types the number seen beside the memo.
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { SendKey(dialog, Qt::Key_Return); });
    auto* page = Forms().frmSelectText;
    TypeText(page->Memos[1], QStringLiteral("Париж"));
    TypeText(page->Memos[3], QStringLiteral("Лион"));
    TypeText(page->RightAnswerEdit, QStringLiteral("4"));
    TypeText(page->WeightEdit, QStringLiteral("1"));
    ASSERT_TRUE(OK(page)) << LastMessage().toStdString();
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"Париж", "Лион"}));
    // Memos 1 and 3 are empty, so the 4 that was typed is stored as 2, the place of "Лион" in the
    // list.
    EXPECT_EQ(Q(0).RightAnswer, "2");
}

// With the right variant gone no renumbering can be correct, so the page asks instead of moving
// the answer to a neighbour. All the attempts below use the same open page, whose second memo
// stays empty.
TEST_F(AuthoringPages, EmptyingTheRightVariantAsksForAnotherNumber) {
    const TQuestProperties question = Question(qtSelectText, {"a", "b", "c"}, "2");
    UsePacket({question});
    auto* page = static_cast<TfrmSelectText*>(Edit(0));
    Empty(page->Memos[1]);
    EXPECT_FALSE(OK(page));
    // The message has to name both the emptied variant and the field where another number is
    // expected.
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("Вариант 2"))) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("Правильный ответ")));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(Main().focusWidget(), page->RightAnswerEdit);
    EXPECT_EQ(Q(0), question) << "nothing is stored";
    // A number beside no text names the variants that have some.
    page->RightAnswerEdit->setText(QStringLiteral("5"));
    // Memo 5 exists but holds no text, so it can't be the right one and is named in the message.
    EXPECT_FALSE(OK(page));
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("Вариант 5"))) << LastMessage().toStdString();
    page->RightAnswerEdit->setText(QStringLiteral("9"));
    // There is no ninth memo at all; the message lists the numbers that can be chosen, which are 1
    // and 3 since 2 was emptied.
    EXPECT_FALSE(OK(page));
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("1, 3"))) << LastMessage().toStdString();
    page->RightAnswerEdit->setText(QStringLiteral("3"));
    ASSERT_TRUE(OK(page));
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{"a", "c"}));
    // The number typed was 3, but with variant 2 dropped "c" is stored second.
    EXPECT_EQ(Q(0).RightAnswer, "2");
}

// A matching question keeps its left items in one string and its right items in another, each
// separated by semicolons. The n-th answer letter belongs to the n-th left item: "c;a;b;" pairs p
// with z, q with x and r with y. Dropping an item must keep these pairs, even though the letters
// change.
TEST_F(AuthoringPages, MatchingAnswersStayWithTheirItemsWhenItemsAreEmptied) {
    // Left 1) p 2) q 3) r, right a) x b) y c) z; each answer is the item's own.
    const TQuestProperties question = Question(qtMatching, {"p;q;r;", "x;y;z;"}, "c;a;b;");
    struct TCase {
        const char* name;
        std::vector<const char*> emptied;
        const char* left;
        const char* right;
        const char* answers;
    };
    // First case: with x gone, y becomes a) and z becomes b), so "c" turns into "b" and "b" into
    // "a". The emptied second answer keeps its place as "b;;a;", or the third would slip to q.
    // Second case: p goes together with its "c", and "a;b;" now belong to q and r. Edit1 is left
    // item 1, Edit9 right item a) and Edit17 answer 1.
    const std::vector<TCase> cases = {
        // The letters after an emptied right item move up with their items.
        {"right item a) and the answer naming it", {"Edit9", "Edit18"}, "p;q;r;", "y;z;", "b;;a;"},
        // An emptied left item takes its answer along; the others stay with theirs.
        {"left item 1) with its answer", {"Edit1", "Edit17"}, "q;r;", "x;y;z;", "a;b;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        UsePacket({question});
        TEditorPage* page = Edit(0);
        for (const char* field : c.emptied) Empty(On<QLineEdit>(page, QString::fromLatin1(field)));
        ASSERT_TRUE(OK(page)) << LastMessage().toStdString();
        EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{c.left, c.right}));
        EXPECT_EQ(Q(0).RightAnswer, c.answers);
    }
    // After a reload the answers stand beside their items again.
    TEditorPage* reloaded = Edit(0);
    EXPECT_EQ(Text(reloaded, QStringLiteral("Edit1")), QStringLiteral("q"));
    EXPECT_EQ(Text(reloaded, QStringLiteral("Edit17")), QStringLiteral("a"));
    reloaded->DropPage();

    // What would give an item another's answer is refused.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"Edit10", "поле b)"},  // answer 3) names the emptied right item b)
        {"Edit1", "Ответ 1)"},  // answer 1) stays without its left item
    };
    // Each case empties one half of a pair and leaves the other. No renumbering could make sense
    // of that, so the question must stay as it was.
    for (const auto& [field, named] : refused) {
        SCOPED_TRACE(field);
        UsePacket({question});
        TEditorPage* page = Edit(0);
        Empty(On<QLineEdit>(page, QString::fromLatin1(field)));
        EXPECT_FALSE(OK(page));
        EXPECT_TRUE(LastMessage().contains(QString::fromUtf8(named)))
            << LastMessage().toStdString();
        EXPECT_EQ(Q(0), question);
        page->DropPage();
    }
}

// ---- pictures ---------------------------------------------------------------------

TEST_F(AuthoringPages, ClearingRemovesThePictureAndTheOthersKeepTheirNumbers) {
    // Six separate files, so that every slot has a path of its own and a shifted entry would show.
    std::vector<std::string> six;
    for (int n = 1; n <= 6; ++n)
        six.push_back(ToModel(Picture(TempPath(QStringLiteral("p%1.bmp").arg(n)))));
    TQuestProperties question = Question(qtSelectPicture, {}, "5");
    question.Answers = {};
    for (const std::string& entry : six) question.Answers.Append(entry);
    // Count is set by hand here, as the question was made without answers and they were appended
    // afterwards.
    question.Count = 6;
    UsePacket({question});
    auto* page = static_cast<TfrmSelectPicture*>(Edit(0));

    // Unlike text variants, picture slots don't close up. Clearing the second leaves an empty
    // entry at index 1, so the fifth picture stays at index 4, Count stays 6 and the right answer
    // remains 5.
    SlotMenu(2, QStringLiteral("Очистить"));
    EXPECT_TRUE(page->Images[1]->IsEmpty());
    ASSERT_TRUE(OK(page));
    EXPECT_TRUE(Q(0).Answers[1].empty());
    EXPECT_EQ(Q(0).Answers[4], six[4]);
    EXPECT_EQ(Q(0).Count, 6);
    EXPECT_EQ(Q(0).RightAnswer, "5");
    EXPECT_TRUE(State().Modified);

    // Gone on reopening; clearing the right picture asks for another number.
    page = static_cast<TfrmSelectPicture*>(Edit(0));
    EXPECT_TRUE(page->Images[1]->IsEmpty());
    EXPECT_FALSE(page->Images[4]->IsEmpty());
    // Slot 5 is the right answer, so clearing it leaves the question without one. The message
    // lists the slots that still hold a picture; 2 is missing because it was cleared earlier.
    SlotMenu(5, QStringLiteral("Очистить"));
    EXPECT_FALSE(OK(page));
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("1, 3, 4, 6")))
        << LastMessage().toStdString();
    page->RightAnswerEdit->setText(QStringLiteral("4"));
    ASSERT_TRUE(OK(page));
    EXPECT_TRUE(Q(0).Answers[4].empty());
    EXPECT_EQ(Q(0).RightAnswer, "4");
}

// A picture that was loaded lives on the page until OK. Leaving with Esc, confirmed by the queued
// Yes, must therefore drop it without touching the question.
TEST_F(AuthoringPages, EscDropsAPictureLoadedOnThePage) {
    UsePacket({Question(qtSelectPicture, {"", "", "", "", "", ""}, "1")});
    auto* page = static_cast<TfrmSelectPicture*>(Edit(0));
    // Queued before the menu item is chosen, because the file dialog takes the name while that
    // item is being handled.
    Scripted().Files->PushFileName(Picture(TempPath(QStringLiteral("elsewhere/new.bmp"))));
    SlotMenu(1, QStringLiteral("Загрузить"));
    EXPECT_FALSE(page->Images[0]->IsEmpty());
    EXPECT_TRUE(Q(0).Answers[0].empty()) << "the question changes at OK";
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    SendKey(page->QuestionMemo, Qt::Key_Escape);
    EXPECT_TRUE(page->isHidden());
    EXPECT_TRUE(Q(0).Answers[0].empty());
}

// A picture given by bare name is looked for in the package's folder, whatever the current
// directory is. The three questions check this after a picture was loaded from elsewhere, after
// the directory was changed, and with one file missing.
TEST_F(AuthoringPages, PicturesAreFoundBesideThePackageAndAMissingOneCanBeReplaced) {
    const QString folder = TempPath(QStringLiteral("class"));
    Picture(folder + QStringLiteral("/grad.bmp"));
    TPacketInfo packet = MakePacket(QStringLiteral("Рисунки"), QString(), {1, 1, 1});
    packet.Questions[0].Answers[0] = "grad.bmp";
    packet.Questions[1].Answers[2] = "grad.bmp";
    packet.Questions[1].RightAnswer = "3";
    packet.Questions[2].Answers[0] = "gone.bmp";
    packet.Questions[2].Answers[1] = "grad.bmp";
    packet.Questions[2].RightAnswer = "2";
    Scripted().Files->PushFileName(WritePacketFile(folder + QStringLiteral("/p.tst"), packet));
    Click("SpeedButton7");

    // A picture loaded from another folder does not move where the others are found.
    auto* page = static_cast<TfrmSelectPicture*>(Edit(0));
    // Choosing a file in another folder must not change the directory; it is compared right after
    // the load.
    const QString cwd = QDir::currentPath();
    Scripted().Files->PushFileName(Picture(TempPath(QStringLiteral("elsewhere/new.bmp"))));
    SlotMenu(2, QStringLiteral("Загрузить"));
    EXPECT_EQ(QDir::currentPath(), cwd);
    ASSERT_TRUE(OK(page));
    // Whatever else moved the current directory.
    QDir::setCurrent(TempPath(QStringLiteral("elsewhere")));
    // The directory is now one without grad.bmp, so a lookup relative to it would leave the third
    // slot empty.
    page = static_cast<TfrmSelectPicture*>(Edit(1));
    ASSERT_TRUE(page->isVisible()) << LastMessage().toStdString();
    EXPECT_FALSE(page->Images[2]->IsEmpty());
    ASSERT_TRUE(OK(page));

    // A missing picture opens the page with its slot marked.
    page = static_cast<TfrmSelectPicture*>(Edit(2));
    // A missing file must not keep the page shut, since the page is where it can be replaced. The
    // slot counts as empty and its caption names the lost file, while the picture in slot 2 loads
    // as usual.
    ASSERT_TRUE(page->isVisible()) << LastMessage().toStdString();
    EXPECT_TRUE(page->Images[0]->IsEmpty());
    EXPECT_TRUE(page->Panels[0]->Caption().contains(QStringLiteral("gone.bmp")));
    EXPECT_FALSE(page->Images[1]->IsEmpty());
    Scripted().Files->PushFileName(Picture(TempPath(QStringLiteral("elsewhere/new.bmp"))));
    SlotMenu(1, QStringLiteral("Загрузить"));
    // Loading a picture also takes the missing file's name out of the caption.
    EXPECT_EQ(page->Panels[0]->Caption(), QStringLiteral("(Пусто)"));
    ASSERT_TRUE(OK(page));
    // Before a save the answer holds the full path of the picture chosen. The untouched neighbour
    // keeps its bare name.
    EXPECT_EQ(FromModel(Q(2).Answers[0]), TempPath(QStringLiteral("elsewhere/new.bmp")));
    EXPECT_EQ(Q(2).Answers[1], "grad.bmp");
}

// A save writes the package and also brings its pictures into the package's folder. When a picture
// can't be written, the package on disk, the answer and the modified mark must all stay as they
// were, so that nothing refers to a file that isn't there and the save can be repeated.
TEST_F(AuthoringPages, APictureTheDiskCannotTakeIsReportedAndThePackageKeptAsItWas) {
    const QString folder = TempPath(QStringLiteral("class"));
    QDir().mkpath(folder);
    TPacketInfo packet = MakePacket(QStringLiteral("Рисунки"), QString(), {1});
    packet.Questions[0].RightAnswer = "1";
    const QString file = WritePacketFile(folder + QStringLiteral("/p.tst"), packet);
    Scripted().Files->PushFileName(file);
    Click("SpeedButton7");
    QFile onDisk(file);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    // The exact bytes are kept to compare with after the failed save.
    const QByteArray before = onDisk.readAll();
    onDisk.close();

    auto* page = static_cast<TfrmSelectPicture*>(Edit(0));
    const QString picture = Picture(TempPath(QStringLiteral("elsewhere/big.bmp")));
    Scripted().Files->PushFileName(picture);
    SlotMenu(1, QStringLiteral("Загрузить"));
    ASSERT_TRUE(OK(page));

    // The disk is nearly full: it takes the package file but not the picture.
    ::signal(SIGXFSZ, SIG_IGN);
    // RLIMIT_FSIZE limits how large a file this process may write. Past the limit the system sends
    // SIGXFSZ, which would end the process; with the signal ignored the write fails with EFBIG
    // instead.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Eight KiB are enough for the small package file but not for the bitmap. Only the soft limit
    // is lowered, so the saved value can be set again afterwards.
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit covers this one save. It is lifted before the checks, because a failing ASSERT
    // returns from the test and would leave the limit in force for the tests after it.
    SendKey(&Main(), Qt::Key_S, Qt::ControlModifier);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);

    ASSERT_FALSE(Scripted().Messages->Shown().empty()) << "the failure is reported";
    const QString text = LastMessage();
    // The message must name the file that couldn't be written, at its destination beside the
    // package, and the system's own reason.
    EXPECT_TRUE(text.contains(folder + QStringLiteral("/big.bmp"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << text.toStdString();
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), before) << "the old package file stays";
    onDisk.close();
    // No partly written picture may remain under the final name.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/big.bmp")));
    // The full source path is what lets the next save copy the picture; with the bare name the
    // source would be lost.
    EXPECT_EQ(FromModel(Q(0).Answers[0]), picture) << "the answer still names its source";
    EXPECT_TRUE(State().Modified);

    // With room again the next save brings the picture along.
    SendKey(&Main(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/big.bmp")));
    // Once the copy has succeeded the answer turns into the bare name, which is found beside the
    // package.
    EXPECT_EQ(Q(0).Answers[0], "big.bmp");
    EXPECT_FALSE(State().Modified);
}

// ---- packages that stay savable -----------------------------------------------------

TEST_F(AuthoringPages, EveryPageLeavesCountAndAnswersInStep) {
    // A completion question with Count 2 and no answers, as files may hold it.
    const QString file = TempPath(QStringLiteral("c.tst"));
    {
        // The surrounding block closes the file, and so writes it out, before the application
        // opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One question of type 2 that claims two answers, with no section that holds any.
        out.write(
            "[MainInformation]\r\nTestTitle=C\r\nTestTheme=T\r\nNumber=1\r\n"
            "[Questions]\r\nQuestion1=Q\r\n[QuestionTypes]\r\nType1=2\r\n"
            "[Counts]\r\nCount1=2\r\n[RightAnswers]\r\nRightAnswer1=A\r\n"
            "[QuestionWeights]\r\nWeight1=1\r\n");
    }
    Scripted().Files->PushFileName(file);
    Click("SpeedButton7");
    TEditorPage* page = Edit(0);
    // Changes the question so that there is something new to store and, later, to find in the
    // file.
    page->QuestionMemo->setPlainText(QStringLiteral("Q?"));
    ASSERT_TRUE(OK(page));
    // OK must bring the two into step, whatever the file claimed, because the save below relies on
    // it.
    EXPECT_EQ(Q(0).Count, Q(0).Answers.Length());
    Click("SpeedButton3");
    // The save must go through without a message, and reading the file back shows that it was
    // really written.
    EXPECT_EQ(Scripted().Messages->Shown().size(), 0u) << LastMessage().toStdString();
    EXPECT_EQ(QuestionText(ReadPacketFile(file), 0), QStringLiteral("Q?"));
}

// The semicolon separates items in the stored lists, so "p;q" in one field would come back as two
// items and shift all that follow. The page refuses it and names the field.
TEST_F(AuthoringPages, ASemicolonInAnItemIsRefusedNotSplit) {
    // One field from each group: a left word, a right word, an answer and a sequence element.
    // Edit20 is the fourth answer though the question has two pairs, so fields beyond the items in
    // use are checked as well.
    const std::vector<std::tuple<TQuestProperties, const char*, const char*>> cases = {
        {Question(qtMatching, {"1;2", "x;y"}, "a;b"), "Edit2", "слово 2)"},
        {Question(qtMatching, {"1;2", "x;y"}, "a;b"), "Edit9", "слово a)"},
        {Question(qtMatching, {"1;2", "x;y"}, "a;b"), "Edit20", "ответ 4)"},
        {Question(qtSequence, {"x", "y"}, "12"), "Edit2", "элемент 2)"},
    };
    for (const auto& [question, field, named] : cases) {
        SCOPED_TRACE(field);
        UsePacket({question});
        TEditorPage* page = Edit(0);
        TypeText(On<QLineEdit>(page, QString::fromLatin1(field)), QStringLiteral("p;q"));
        EXPECT_FALSE(OK(page));
        EXPECT_TRUE(LastMessage().contains(QStringLiteral("«;»")));
        EXPECT_TRUE(LastMessage().contains(QString::fromUtf8(named)))
            << LastMessage().toStdString();
        EXPECT_EQ(Q(0), question);
        page->DropPage();
    }
}

// ---- weights --------------------------------------------------------------------------

TEST_F(AuthoringPages, TheWeightTakesBothSeparatorsAndEverythingItShows) {
    // Both the point and the comma are decimal separators. The long numbers are the largest float
    // written with 15 digits: as doubles they lie slightly beyond FLT_MAX and reach it only when
    // rounded to float, so a range check made before the rounding would refuse them.
    const std::vector<std::pair<const char*, float>> typed = {{"0.5", 0.5f},
                                                              {"0,5", 0.5f},
                                                              {"2", 2.0f},
                                                              {"3,40282346638529E38", FLT_MAX},
                                                              {"-3.40282346638529E38", -FLT_MAX}};
    for (const auto& [text, weight] : typed) {
        SCOPED_TRACE(text);
        UsePacket({Question(qtCompletion, {}, "A")});
        TEditorPage* page = Edit(0);
        // The field shows the stored weight when the page opens; typing without clearing it would
        // mix the two.
        page->WeightEdit->clear();
        TypeText(page->WeightEdit, QString::fromUtf8(text));
        ASSERT_TRUE(OK(page)) << LastMessage().toStdString();
        EXPECT_EQ(Q(0).Weight, weight);
    }
    // What the field shows reads back as the same weight, and it shows all of it.
    for (float weight : {0.1f, FLT_MAX}) {
        // 0.1 has no exact float value and FLT_MAX gives a very long text, so these two test the
        // precision of what is shown and the room for it.
        TQuestProperties question = Question(qtCompletion, {}, "A");
        question.Weight = weight;
        UsePacket({question});
        TEditorPage* page = Edit(0);
        const QString shown = page->WeightEdit->text();
        // With the cursor at the start, a long number shows its leading digits rather than its
        // end.
        EXPECT_EQ(page->WeightEdit->cursorPosition(), 0);
        // The field must be at least as wide as the text in its own font, plus 4 pixels.
        EXPECT_GE(page->WeightEdit->width(),
                  page->WeightEdit->fontMetrics().horizontalAdvance(shown) + 4)
            << shown.toStdString();
        // Only the question text is changed, so OK has to read the weight back from what the field
        // displays, and the result must equal the original exactly.
        page->QuestionMemo->setPlainText(QStringLiteral("changed"));
        ASSERT_TRUE(OK(page)) << shown.toStdString() << " " << LastMessage().toStdString();
        EXPECT_EQ(Q(0).Weight, weight);
    }
}

}  // namespace
}  // namespace kvelta::test
