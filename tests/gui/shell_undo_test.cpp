// Every change to the package can be taken back and done again through
// "Правка" → "Отменить"/"Повторить" and their keys; the mark of unsaved
// changes follows the last save; deleting asks first; the question list's
// rows, search, moves by keys and duplicate.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "editors/picture_slot.h"
#include "editors_helpers.h"
#include "platform/qt/model_text.h"
#include "support/packet_builders.h"
#include "ui/icons.h"

namespace kvelta::test {
namespace {

// Changes a package through the main window's keys, buttons and editing pages, and checks that the
// undo stack, the unsaved mark and the question list agree with it. The fixture writes a package
// to a temporary file, opens it and sends keys to the list's tree. Tests compare whole packages or
// question texts taken before and after a change. Message boxes and file dialogs are answered from
// queues, so an answer has to be queued before the action that asks. Rows are numbered from 1 with
// the package node at 0, while questions and the editing pages opened for them are counted from 0.
class Undo : public TEditorsFixture {
protected:
    void Open(const TPacketInfo& packet) {
        file_ = WritePacketFile(TempPath("p.tst"), packet);
        Scripted().Files->PushFileName(file_);
        Click("SpeedButton7");
    }
    TfrmQuestionList& List() { return *Forms().frmQuestionList; }
    QTreeWidget* Tree() { return List().treeQuestion; }
    // A key on the question list, through the platform's key handling (so
    // the menu's shortcuts see it).
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A desktop gives the main window back its activation when a dialog
        // over it closes; the headless platform leaves that to the test.
        if (QApplication::activeWindow() != &Main()) QApplication::setActiveWindow(&Main());
        // Key events go to the tree itself, so it needs the focus for the list's own keys, and the
        // window must be active for the menu's shortcuts to fire.
        Tree()->setFocus();
        QTest::keyClick(Tree(), static_cast<Qt::Key>(key), modifiers);
    }
    // Takes the row number as shown: 0 is the package node and 1 is the first question.
    void Select(int number) { List().SelectNode(List().NodeAt(number)); }
    QString ItemText(const char* name) {
        // The ampersand that marks the menu's access key is removed, so the text can be compared
        // with what the user reads.
        return Find<QAction>(QString::fromLatin1(name))->text().remove(u'&');
    }
    QStringList Questions() {
        QStringList texts;
        for (int i = 0; i < State().CurrentPacket->Number; ++i)
            texts << QuestionText(*State().CurrentPacket, i);
        return texts;
    }
    // The list shows the package as it is: a row per question, its number
    // and the start of its text.
    void ExpectRowsShowThePackage(const std::string& where) {
        // The package is the tree's one top node checked here, and its children are the questions
        // in order. The two ASSERTs come first because the loop dereferences the node and each
        // child.
        QTreeWidgetItem* package = Tree()->topLevelItem(0);
        ASSERT_NE(package, nullptr);
        const TPacketInfo& packet = *State().CurrentPacket;
        ASSERT_EQ(package->childCount(), packet.Number) << where;
        for (int i = 0; i < packet.Number; ++i) {
            EXPECT_EQ(package->child(i)->text(0), QString::number(i + 1)) << where;
            EXPECT_EQ(package->child(i)->text(1), QuestionText(packet, i)) << where;
        }
    }
    QString file_;
};

// ---- each kind of change, undone and redone by keys --------------------------

TEST_F(Undo, EveryKindOfChangeIsUndoneAndRedone) {
    // One way to change the package. The change runs on a freshly opened package and must leave
    // exactly one undo step, since a single Ctrl+Z is expected to bring everything back.
    struct TCase {
        const char* name;
        std::function<void()> change;
        const char* action;  // what the undo item names
    };
    const std::vector<TCase> cases = {
        {"Delete",
         [&] {
             Select(2);
             // The answer is queued before the key, because the key raises the question at once.
             Scripted().Messages->PushAnswer(TModalResult::Yes);
             Key(Qt::Key_Delete);
         },
         "удаление вопроса"},
        {"Ctrl+Down",
         [&] {
             Select(1);
             Key(Qt::Key_Down, Qt::ControlModifier);
         },
         "перемещение вопроса"},
        {"Ctrl+Up",
         [&] {
             Select(3);
             Key(Qt::Key_Up, Qt::ControlModifier);
         },
         "перемещение вопроса"},
        {"Ctrl+D",
         [&] {
             Select(2);
             Key(Qt::Key_D, Qt::ControlModifier);
         },
         "дублирование вопроса"},
        {"OK on the editing page",
         [&] {
             TEditorPage* page = Edit(2);
             Set(page, QStringLiteral("QuestionMemo"), QStringLiteral("Новый текст"));
             PressOK(page);
         },
         "изменение вопроса"},
        {"a new question confirmed by OK",
         [&] {
             // Adding goes in two stages: the modal dialog picks the question type, and after it
             // closes the page for that type is filled in and confirmed. The question has to come
             // and go as one step.
             RunModal([&] { Click("bttnAddQuestion"); },
                      [&](QWidget* dialog) {
                          FindObject<QRadioButton>(dialog, "rgQuestionType2")->setChecked(true);
                          FindObject<QPushButton>(dialog, "Button1")->click();
                      });
             TEditorPage* page = Forms().frmDopoln;
             Set(page, QStringLiteral("QuestionMemo"), QStringLiteral("Столица?"));
             Set(page, QStringLiteral("RightAnswerEdit"), QStringLiteral("Москва"));
             Set(page, QStringLiteral("WeightEdit"), QStringLiteral("1"));
             PressOK(page);
         },
         "добавление вопроса"},
        {"import",
         [&] {
             // The bank holds two questions, yet one undo has to take both out again, so an import
             // counts as a single change.
             QFile bank(TempPath("bank.txt"));
             ASSERT_TRUE(bank.open(QIODevice::WriteOnly));
             bank.write(
                 "Capital?\nA) Kazan\nB) Moscow\nANSWER: B\n\nRiver?\nA) Volga\nB) "
                 "Don\nANSWER: A\n");
             // Closing flushes the text to disk before the import reads the file.
             bank.close();
             Scripted().Files->PushFileName(TempPath("bank.txt"));
             Click("N23");
         },
         "импорт вопросов"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(MakePacket("Пакет", "", {0, 1, 2}));
        // A copy, not a reference: the package in State changes under the test, and the snapshot
        // must stay as it was opened.
        const TPacketInfo before = *State().CurrentPacket;
        EXPECT_FALSE(Enabled("EditUndo"));
        c.change();
        const TPacketInfo after = *State().CurrentPacket;
        // If the change did nothing, the undo check below would pass without proving anything, so
        // the case stops here.
        ASSERT_FALSE(after == before);
        EXPECT_TRUE(State().Modified);
        ExpectRowsShowThePackage("after the change");
        EXPECT_EQ(ItemText("EditUndo"), QStringLiteral("Отменить ") + QString::fromUtf8(c.action));

        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(*State().CurrentPacket == before);
        EXPECT_FALSE(State().Modified) << "back to what was opened";
        ExpectRowsShowThePackage("after undo");
        EXPECT_EQ(ItemText("EditRedo"), QStringLiteral("Повторить ") + QString::fromUtf8(c.action));

        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(*State().CurrentPacket == after);
        EXPECT_TRUE(State().Modified);
        // Ctrl+Y has used up the redo step, so it is undone once more to give Ctrl+Shift+Z
        // something to redo.
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(*State().CurrentPacket == after) << "Ctrl+Shift+Z redoes too";
        ExpectRowsShowThePackage("after redo");

        // The next case opens a package: no unsaved changes to ask about.
        Click("EditUndo");
        // The log of shown messages lives in the fixture and not in the case, so it is emptied
        // between cases.
        Scripted().Messages->ClearShown();
    }
}

TEST_F(Undo, SeveralChangesGoBackOneAtATimeInReverseOrder) {
    Open(MakePacket("Пакет", "", {0, 2, 4}));
    Select(1);
    Key(Qt::Key_D, Qt::ControlModifier);  // 1 1 2 3
    // The copy made above pushed the last question from row 3 to row 4.
    Select(4);
    Key(Qt::Key_Up, Qt::ControlModifier);  // 1 1 3 2
    Select(1);
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Key(Qt::Key_Delete);  // 1 3 2
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 3", "Вопрос 2"}));
    // Undoing the delete puts the copy back in its old row, not at the end; the next two undos
    // take back the move and then the duplicate.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 1", "Вопрос 3", "Вопрос 2"}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 1", "Вопрос 2", "Вопрос 3"}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 2", "Вопрос 3"}));
    // Three changes and three undos: the stack is used up, and the package is again what was
    // opened.
    EXPECT_FALSE(Enabled("EditUndo"));
    EXPECT_FALSE(State().Modified);
}

TEST_F(Undo, UndoAfterAnEditRestoresEveryField) {
    // A picture question with its six pictures, weight and hint.
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"})
        ASSERT_TRUE(QFile::copy(TestData(QStringLiteral("editors_pictures/picture.bmp")),
                                TempPath(QString::fromLatin1(name))));
    TPacketInfo packet = MakePacket("Картинки", "", {1, 0});
    TQuestProperties& q = packet.Questions[0];
    // The picture names are relative to the package file, and the copies made above lie in the
    // same temporary directory.
    q.Answers = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"};
    q.Count = 6;
    q.RightAnswer = "2";
    q.Weight = 2.5f;
    q.HelpFile = "help.hlp";
    q.HelpContext = "10";
    Open(packet);
    const TQuestProperties before = Q(0);

    // Index 0 is the same question that Q(0) reads. The cast holds because a question of type 1 is
    // edited on the picture page.
    auto* page = static_cast<TfrmSelectPicture*>(Edit(0));
    Set(page, QStringLiteral("QuestionMemo"), QStringLiteral("Где Волга?"));
    Set(page, QStringLiteral("WeightEdit"), QStringLiteral("4"));
    Set(page, QStringLiteral("HelpEdit"), QString());
    page->RightAnswerEdit->setText(QStringLiteral("3"));
    // A right click on the second picture opens its menu, and the clear item there empties
    // Answers[1].
    ClickMouse(page->Images[1], Qt::RightButton, QPoint(10, 10));
    ASSERT_TRUE(page->PicturePopupMenu->isVisible());
    for (QAction* item : page->PicturePopupMenu->actions())
        if (item->text() == QStringLiteral("Очистить")) item->trigger();
    // Triggering an action from code does not close its menu, so the menu is hidden by hand before
    // the page's OK is pressed.
    page->PicturePopupMenu->hide();
    PressOK(page);
    // A page that refuses its values stays open. Going on then would compare a question that was
    // not stored.
    ASSERT_TRUE(page->isHidden());
    const TQuestProperties after = Q(0);
    EXPECT_TRUE(after.Answers[1].empty());
    EXPECT_EQ(after.Weight, 4.0f);

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Q(0) == before);
    EXPECT_EQ(Q(0).Answers[1], "b.bmp");
    EXPECT_EQ(Q(0).Weight, 2.5f);
    EXPECT_EQ(Q(0).RightAnswer, "2");
    EXPECT_EQ(Q(0).HelpFile, "help.hlp");
    // The page shows what was restored when it is opened again.
    page = static_cast<TfrmSelectPicture*>(Edit(0));
    EXPECT_FALSE(page->Images[1]->IsEmpty());
    EXPECT_EQ(page->RightAnswerEdit->text(), QStringLiteral("2"));
    PressOK(page);
    EXPECT_TRUE(Q(0) == before) << "looking again is no change";

    // Redo still works after the page was opened and confirmed unchanged. Had that OK recorded a
    // step, the change waiting to be redone would have been lost.
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(Q(0) == after);
}

// ---- what undo is allowed to touch ------------------------------------------------

TEST_F(Undo, UndoIsOffWhileAPageIsShownAndForAnotherPackage) {
    Open(MakePacket("Пакет", "", {0, 2}));
    Select(1);
    Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(Enabled("EditUndo"));
    // The page's OK stores into its question: nothing may move under it.
    TEditorPage* page = Edit(2);
    EXPECT_FALSE(Enabled("EditUndo"));
    // Ctrl+Z typed in the memo must not reach the package: undoing the duplicate would bring the
    // count from 3 down to 2.
    QTest::keyClick(page->QuestionMemo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(State().CurrentPacket->Number, 3);
    PressOK(page);
    ASSERT_TRUE(page->isHidden());
    // The page was confirmed without an edit, so the step waiting here is still the duplicate.
    EXPECT_TRUE(Enabled("EditUndo"));
    // A package opened (or created) starts with nothing to undo.
    Scripted().Messages->PushAnswer(TModalResult::No);  // "Сохранить изменения в пакете?"
    Open(MakePacket("Другой", "", {0}));
    EXPECT_FALSE(Enabled("EditUndo"));
    EXPECT_FALSE(Enabled("EditRedo"));
    // With nothing to undo, the item names no action.
    EXPECT_EQ(ItemText("EditUndo"), QStringLiteral("Отменить"));
}

TEST_F(Undo, TheUnsavedMarkFollowsTheLastSave) {
    Open(MakePacket("Пакет", "", {0, 2, 4}));
    Select(1);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(State().Modified);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(State().Modified);
    // The move put question 1 in the second place, index 1, and reading the file back shows that
    // the save wrote this order.
    EXPECT_EQ(QuestionText(ReadPacketFile(file_), 1), QStringLiteral("Вопрос 1"));
    // Back behind the save is a change again, forward to it is none.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(State().Modified);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(State().Modified);
    // Something new after undoing behind the save can never come back to it.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Select(3);
    Key(Qt::Key_D, Qt::ControlModifier);
    // The saved state is the one after the move. Undo went back before it, and the duplicate then
    // started a different branch. Taking the duplicate back gives the order first opened, which is
    // not what the file holds now, so the mark stays.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(State().Modified);
}

// ---- delete asks ------------------------------------------------------------------

TEST_F(Undo, DeleteAsksAndNoKeepsTheQuestion) {
    Open(MakePacket("Пакет", "", {0, 2, 4}));
    Select(2);
    Scripted().Messages->PushAnswer(TModalResult::No);
    Key(Qt::Key_Delete);
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта - Внимание!"));
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Удалить вопрос 2?"))) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("«Вопрос 2»"))) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("«Правка» → «Отменить»")));
    EXPECT_EQ(box.Buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 2", "Вопрос 3"}));
    // A refused delete leaves no trace: no unsaved mark and no step to undo.
    EXPECT_FALSE(State().Modified);
    EXPECT_FALSE(Enabled("EditUndo"));
    // The menu item and the tool button ask the same.
    Scripted().Messages->PushAnswer(TModalResult::No);
    Click("N17");
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    // Question 2 is still selected after both refusals, so this is the one that the Yes removes.
    Click("SpeedButton2");
    // One box each for the key, the menu item and the tool button.
    EXPECT_EQ(Scripted().Messages->Shown().size(), 3u);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 3"}));
}

TEST_F(Undo, UndoingTheDeleteOfTheOnlyQuestionGivesTheCommandsBack) {
    Open(MakePacket("Один", "", {3}));
    Select(1);
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Click("SpeedButton2");
    ASSERT_EQ(State().CurrentPacket->Number, 0);
    // With no questions left the command is off; undo has to switch it on again together with the
    // others listed below.
    EXPECT_FALSE(Enabled("SpeedButton5"));
    Click("EditUndo");
    EXPECT_EQ(State().CurrentPacket->Number, 1);
    for (const char* name : {"SpeedButton2", "SpeedButton5", "N17", "N18", "SpeedButton3"})
        EXPECT_TRUE(Enabled(name)) << name;
    // The restored question is selected as well, so the commands have something to act on.
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(1));
}

// ---- the list: rows, search, moves, duplicate -------------------------------------

TEST_F(Undo, RowsShowNumberTypeImageAndTheStartOfTheText) {
    TPacketInfo packet = MakePacket("Пакет", "", {0, 1, 2, 3, 4, 0});
    // The row shows the first line without its leading spaces; the part after the line break is
    // dropped.
    packet.Questions[2].Question =
        ToModel(QStringLiteral("  Первая строка вопроса\r\nвторая строка"));
    // 100 letters on one line are cut to 60, with an ellipsis added.
    packet.Questions[3].Question = ToModel(QString(100, u'ж'));
    Open(packet);
    QTreeWidgetItem* package = Tree()->topLevelItem(0);
    for (int i = 0; i < 6; ++i) {
        const int type = State().CurrentPacket->Questions[i].Type;
        // QIcon has no equality operator, so the cache keys are compared. They match when both
        // icons share the same data, so the row must use the very image kept for its type.
        EXPECT_EQ(package->child(i)->icon(0).cacheKey(), QuestionTypeImage(type).cacheKey()) << i;
    }
    // Without this, one image used for all the types would pass the loop above.
    EXPECT_NE(QuestionTypeImage(0).cacheKey(), QuestionTypeImage(1).cacheKey());
    EXPECT_EQ(package->child(2)->text(1), QStringLiteral("Первая строка вопроса"));
    EXPECT_EQ(package->child(3)->text(1), QString(60, u'ж') + QStringLiteral("…"));
    EXPECT_EQ(package->child(0)->text(0), QStringLiteral("1"));
}

TEST_F(Undo, SearchFiltersTheRowsWithoutCaseAndWithЁAsЕ) {
    TPacketInfo packet = MakePacket("Пакет", "", {0, 0, 0, 0});
    packet.Questions[0].Question = ToModel(QStringLiteral("Где живёт ёжик?"));
    packet.Questions[1].Question = ToModel(QStringLiteral("ЕЖЕВИКА растёт"));
    packet.Questions[2].Question = ToModel(QStringLiteral("Столица Франции"));
    packet.Questions[3].Question = ToModel(QStringLiteral("Река Волга"));
    Open(packet);
    // Each query is paired with the row numbers left visible. The capital Ё in the second one
    // finds both the small ё of row 1 and the capital Е of row 2, and the spaces around the fourth
    // are ignored. An empty query shows every row.
    const std::pair<const char*, QStringList> cases[] = {
        {"ежик", {"1"}},       {"ЁЖ", {"1", "2"}}, {"растет", {"2"}},
        {"  франции ", {"3"}}, {"нет такого", {}}, {"", {"1", "2", "3", "4"}},
    };
    for (const auto& [query, shown] : cases) {
        List().SearchEdit->clear();
        TypeText(List().SearchEdit, QString::fromUtf8(query));
        QStringList visible;
        QTreeWidgetItem* package = Tree()->topLevelItem(0);
        // Filtering hides rows and does not remove them, so child indexes and numbers keep
        // matching the package.
        for (int i = 0; i < package->childCount(); ++i)
            if (!package->child(i)->isHidden()) visible << package->child(i)->text(0);
        EXPECT_EQ(visible, shown) << query;
    }
    // A change made while filtering keeps the filter.
    TypeText(List().SearchEdit, QStringLiteral("еж"));
    Select(2);
    Key(Qt::Key_D, Qt::ControlModifier);
    QTreeWidgetItem* package = Tree()->topLevelItem(0);
    // The copy of row 2 lands at index 2 and pushes the question about France to index 3. The list
    // has to apply the filter to the new rows, or this one would show.
    EXPECT_TRUE(package->child(3)->isHidden());
    EXPECT_FALSE(package->child(2)->isHidden()) << "the copy matches too";
}

TEST_F(Undo, MovesStopAtTheEndsAndDuplicateCopiesBelow) {
    Open(MakePacket("Пакет", "", {0, 1, 2}));
    Select(1);
    Key(Qt::Key_Up, Qt::ControlModifier);
    Select(3);
    Key(Qt::Key_Down, Qt::ControlModifier);
    Select(0);  // the package node
    Key(Qt::Key_Down, Qt::ControlModifier);
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 2", "Вопрос 3"}));
    // Moves past either end and commands on the package node must not leave empty steps on the
    // stack.
    EXPECT_FALSE(Enabled("EditUndo"));

    // Down twice: the question travels and the selection goes with it.
    Select(1);
    Key(Qt::Key_Down, Qt::ControlModifier);
    // The second key moves the same question because the selection followed it: 1 2 3 becomes 2 1
    // 3, then 2 3 1.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 2", "Вопрос 3", "Вопрос 1"}));
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(3));

    Select(1);
    Key(Qt::Key_D, Qt::ControlModifier);
    const TPacketInfo& now = *State().CurrentPacket;
    EXPECT_EQ(Questions(), QStringList({"Вопрос 2", "Вопрос 2", "Вопрос 3", "Вопрос 1"}));
    EXPECT_TRUE(now.Questions[0] == now.Questions[1]) << "every field copied";
    // The copy goes into row 2, right below its original, and takes the selection, so a further
    // key would act on the copy.
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(2)) << "the copy is selected";
}

}  // namespace
}  // namespace kvelta::test
