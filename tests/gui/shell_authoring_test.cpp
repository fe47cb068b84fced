// The author's ordinary paths through the shell, driven as a teacher drives
// them (the real buttons, the close box through a close request, Esc and the
// keyboard): none of them loses, blanks or silently changes the work.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>

#include "app/client_area.h"
#include "editors_helpers.h"
#include "platform/qt/model_text.h"
#include "platform/qt/ui_services.h"
#include "shell/package_dialog.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

// Asked() looks for this exact text, so it tells the save question apart from the other boxes a
// test may bring up.
const QString kSaveQuestion = QStringLiteral("Сохранить изменения в пакете?");

// Each test starts with a three-question package written to a temporary file and opened through
// the shell, with nothing changed yet. Results are then checked in three places: the packet in
// memory, the tree, and the file read again from disk.
class Authoring : public TEditorsFixture {
protected:
    // The base set-up runs first, since the scripted services and the window used below belong to
    // the base fixture.
    void SetUp() override {
        TEditorsFixture::SetUp();
        // Select text, completion, sequence, each one a student can answer.
        TPacketInfo packet = MakePacket("Три", "История", {0, 2, 4});
        // Count is kept apart from the Answers list, so whoever appends answers by hand must also
        // set it to the same number, here 3.
        for (const char* variant : {"А", "Б", "В"}) packet.Questions[0].Answers.Append(W(variant));
        packet.Questions[0].Count = 3;
        for (const char* element : {"x", "y", "z"}) packet.Questions[2].Answers.Append(element);
        packet.Questions[2].Count = 3;
        // The key names each of the three elements once, as an ordering of x, y and z has to.
        packet.Questions[2].RightAnswer = "3 1 2";
        file_ = WritePacketFile(TempPath("three.tst"), packet);
        Scripted().Files->PushFileName(file_);
        Click("SpeedButton7");
    }
    TfrmQuestionList& List() { return *Forms().frmQuestionList; }
    QTreeWidget* Tree() { return List().treeQuestion; }
    // Walks the whole tree, so the package's own node is counted too: three questions give 4.
    int Nodes() {
        int count = 0;
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it) ++count;
        return count;
    }
    int Asked(const QString& text) {
        int count = 0;
        for (const TShownMessage& box : Scripted().Messages->Shown())
            if (box.Text == text) ++count;
        return count;
    }
    // The question in the file as it is on disk now.
    QString OnDisk(int index) { return QuestionText(ReadPacketFile(file_), index); }
    // Path of the package on disk. OnDisk() reads it afresh at each call, so it sees what was
    // really saved and not what the shell holds in memory.
    QString file_;
};

// ---- a new package given up -------------------------------------------------

TEST_F(Authoring, EveryWayOutOfThePackageDialogButOkKeepsTheOpenPackage) {
    // The lambda is called on the spot, which lets the finished list be const. It is the baseline
    // that the enabled commands are held against after each way out.
    const QStringList enabledBefore = [&] {
        QStringList names;
        for (const char* name : PackageCommandNames)
            if (Enabled(QString::fromLatin1(name))) names << QString::fromLatin1(name);
        return names;
    }();
    // With a full package open, every package command has to be on. If some were off here, the
    // loop below would quietly check fewer of them.
    ASSERT_EQ(enabledBefore.size(), static_cast<qsizetype>(PackageCommandNames.size()));
    TOKBottomDlg& dialog = *Forms().OKBottomDlg;
    // Each entry pairs a name for the failure trace with the action that leaves the dialog. The
    // same checks then run for each, reopening the dialog every time round.
    const std::vector<std::pair<const char*, std::function<void()>>> waysOut = {
        {"close box", [&] { dialog.close(); }},
        {"Esc", [&] { SendKey(dialog.PacketTitle, Qt::Key_Escape); }},
        {"empty title, then Cancel",
         [&] {
             dialog.PacketTitle->clear();
             // The answer has to be waiting before OK is clicked: the empty title brings up a
             // message box inside that click, and Cancel there gives the new package up.
             Scripted().Messages->PushAnswer(TModalResult::Cancel);
             dialog.OKBtn->click();
         }},
    };
    for (const auto& [name, leave] : waysOut) {
        SCOPED_TRACE(name);
        Click("SpeedButton1");
        ASSERT_TRUE(dialog.isVisible());
        EXPECT_EQ(Nodes(), 4) << "the tree is kept while the dialog is open";
        leave();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(Nodes(), 4);
        EXPECT_EQ(State().CurrentPacket->Number, 3);
        EXPECT_EQ(State().PacketFileName, file_);
        EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Три"));
        EXPECT_TRUE(List().isVisible());
        for (const QString& command : enabledBefore)
            EXPECT_TRUE(Enabled(command)) << command.toStdString();
    }
    // "Сохранить" writes the package as it is, not an empty one.
    Click("N11");
    EXPECT_EQ(ReadPacketFile(file_).Number, 3);
    // "Добавить" adds a question with its node.
    RunModal([&] { Click("N16"); }, [&](QWidget* type) { SendKey(type, Qt::Key_Return); });
    // Return accepts the type dialog, so the three questions become four, and with the package
    // node the tree has five. This shows the kept package can still be worked on, not just looked
    // at.
    EXPECT_EQ(State().CurrentPacket->Number, 4);
    EXPECT_EQ(Nodes(), 5);
}

// The counterpart of the test above: OK does drop the open package. One node is left, the
// package's own, and the file name is empty so that a later save cannot land on the old file.
TEST_F(Authoring, OkOnThePackageDialogStillReplacesThePackage) {
    Click("SpeedButton1");
    Forms().OKBottomDlg->PacketTitle->setText(QStringLiteral("Новый"));
    Click("OKBtn");
    EXPECT_EQ(Nodes(), 1);
    EXPECT_EQ(State().CurrentPacket->Number, 0);
    EXPECT_TRUE(State().PacketFileName.isEmpty());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Новый"));
}

// ---- the tree under a shown page --------------------------------------------

TEST_F(Authoring, TheTreeTakesNoDragWhileAPageIsShown) {
    // Edit() takes a question index from 0, while NodeAt(0) is the package node, so question index
    // 0 is node 1.
    TEditorPage* page = Edit(0);
    ASSERT_TRUE(page->isVisible());
    EXPECT_FALSE(Tree()->dragEnabled());
    // Even a drop that arrives is not offered as a swap.
    List().SelectNode(List().NodeAt(1));
    // The drop handler is called directly, because with dragging off the tree would not start a
    // drag itself. Node 1 dropped on node 3 would swap questions 0 and 2, so those two are the
    // ones checked for having stayed in place.
    List().treeQuestionDragDrop(List().NodeAt(3));
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    EXPECT_EQ(QuestionText(*State().CurrentPacket, 0), QStringLiteral("Вопрос 1"));
    EXPECT_EQ(State().CurrentPacket->Questions[2].Type, qtSequence);
    PressOK(page);
    // The lock lasts just as long as the page: once OK hides it, dragging is back.
    EXPECT_TRUE(Tree()->dragEnabled());
}

// ---- a shown page is unsaved work -------------------------------------------

TEST_F(Authoring, YesAtTheCloseBoxStoresTheTypedPageThenSaves) {
    TEditorPage* page = Edit(1);
    page->QuestionMemo->setFocus();
    // With the old text selected, the typing replaces it instead of adding to it, so the file can
    // be compared with the new text alone.
    page->QuestionMemo->selectAll();
    TypeText(page->QuestionMemo, QStringLiteral("Столица Франции?"));
    // close() asks its question before it returns, so the answer must be queued first.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    EXPECT_TRUE(Main().close());
    EXPECT_EQ(Asked(kSaveQuestion), 1);
    // OK was never pressed on the page. Finding the text on disk proves both steps, the page
    // stored into the packet and then the packet saved; saving without storing would leave "Вопрос
    // 2" here.
    EXPECT_EQ(OnDisk(1), QStringLiteral("Столица Франции?"));
}

TEST_F(Authoring, YesOnAPageItsChecksRefuseKeepsThePageAndTheWindow) {
    TEditorPage* page = Edit(1);
    // An empty weight is what the page's checks refuse. The memo is changed as well, but the Yes
    // cannot be carried out, so close() returns false and the window stays with the page on it.
    page->WeightEdit->clear();
    TypeText(page->QuestionMemo, QStringLiteral("!"));
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    EXPECT_FALSE(Main().close());
    EXPECT_EQ(Scripted().Messages->Last().Text, QStringLiteral("Вы ввели не все параметры!"));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(OnDisk(1), QStringLiteral("Вопрос 2"));
    // "Нет" drops both the page and the package's changes.
    Scripted().Messages->PushAnswer(TModalResult::No);
    // The weight is still empty, yet the window closes: No skips storing the page, so its checks
    // have no say.
    EXPECT_TRUE(Main().close());
    EXPECT_EQ(OnDisk(1), QStringLiteral("Вопрос 2"));
}

TEST_F(Authoring, AQuestionJustAddedIsStoredAsTypedNotBlank) {
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) {
                 // The number in the control's name is the question type, and type 2 opens the
                 // completion page, frmDopoln.
                 Find<QRadioButton>("rgQuestionType2")->setChecked(true);
                 SendKey(dialog, Qt::Key_Return);
             });
    TEditorPage* page = Forms().frmDopoln;
    ASSERT_TRUE(page->isVisible());
    TypeText(page->QuestionMemo, QStringLiteral("2+2?"));
    TypeText(Forms().frmDopoln->RightAnswerEdit, QStringLiteral("4"));
    page->WeightEdit->setText(QStringLiteral("2"));
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    // The save question is reached through a menu command here instead of the window's close box,
    // and the queued Yes answers it.
    Click("N9");
    const TPacketInfo saved = ReadPacketFile(file_);
    // The file had three questions, so the new one is the fourth, at index 3. Its text, key and
    // weight are checked separately because each was typed into its own field.
    ASSERT_EQ(saved.Number, 4);
    EXPECT_EQ(QuestionText(saved, 3), QStringLiteral("2+2?"));
    EXPECT_EQ(saved.Questions[3].RightAnswer, "4");
    EXPECT_EQ(saved.Questions[3].Weight, 2.0f);
}

// ---- a question added and given up ---------------------------------------------

TEST_F(Authoring, AQuestionAddedAndLeftWithoutOkIsTakenOutAgain) {
    // Every way of leaving the new question's page without OK.
    const std::vector<std::pair<const char*, std::function<void(TEditorPage*)>>> waysOut = {
        {"Esc on the untouched page",
         [](TEditorPage* page) { SendKey(page->QuestionMemo, Qt::Key_Escape); }},
        {"typed, then Esc and \"Да\"",
         [&](TEditorPage* page) {
             TypeText(page->QuestionMemo, QStringLiteral("Сколько?"));
             Scripted().Messages->PushAnswer(TModalResult::Yes);
             SendKey(page->QuestionMemo, Qt::Key_Escape);
         }},
    };
    for (const auto& [way, leave] : waysOut) {
        SCOPED_TRACE(way);
        // A node in the middle is selected on purpose. Adding moves the selection to the new
        // question, and giving it up must bring it back to this node, along with its status line.
        List().SelectNode(List().NodeAt(2));
        const QString status = Main().StatusText();
        QStringList enabledBefore;
        for (const char* name : PackageCommandNames)
            if (Enabled(QString::fromLatin1(name))) enabledBefore << QString::fromLatin1(name);
        RunModal([&] { Click("bttnAddQuestion"); },
                 [&](QWidget* dialog) {
                     Find<QRadioButton>("rgQuestionType3")->setChecked(true);
                     SendKey(dialog, Qt::Key_Return);
                 });
        TEditorPage* page = Forms().frmSoot;
        ASSERT_TRUE(page->isVisible());
        // The new question is already in the packet while its page is open, so leaving without OK
        // has to undo the adding and not merely hide the page.
        ASSERT_EQ(State().CurrentPacket->Number, 4);
        leave(page);
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(State().CurrentPacket->Number, 3);
        // Number and the length of Questions are separate values and both have to go back to 3; if
        // they disagreed, code that counts by one and indexes by the other would go wrong.
        EXPECT_EQ(State().CurrentPacket->Questions.Length(), 3);
        EXPECT_EQ(Nodes(), 4) << "the package node and three questions";
        // Adding and then removing a question leaves the package as it was, so no trace may remain
        // in Modified. Otherwise the close at the end would ask about saving.
        EXPECT_FALSE(State().Modified);
        EXPECT_EQ(List().SelectedNode(), List().NodeAt(2));
        EXPECT_EQ(Main().StatusText(), status);
        QStringList enabledAfter;
        for (const char* name : PackageCommandNames)
            if (Enabled(QString::fromLatin1(name))) enabledAfter << QString::fromLatin1(name);
        EXPECT_EQ(enabledAfter, enabledBefore);
    }
    // Nothing was ever changed, so nothing is asked and the file stays.
    EXPECT_TRUE(Main().close());
    EXPECT_EQ(Asked(kSaveQuestion), 0);
    EXPECT_EQ(ReadPacketFile(file_).Number, 3);
}

// Return goes to the dialog without a type being picked, so the preselected one, select text, is
// added. Closing then takes the untouched question out again without asking.
TEST_F(Authoring, AnUntouchedNewQuestionIsNotSavedAtTheCloseBox) {
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { SendKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(Forms().frmSelectText->isVisible());
    EXPECT_TRUE(Main().close());
    EXPECT_EQ(Asked(kSaveQuestion), 0);
    EXPECT_EQ(ReadPacketFile(file_).Number, 3);
}

// Starts from a package with no questions, so giving up the first one must lead back to the empty
// state, where there is nothing to save, edit or delete.
TEST_F(Authoring, TheFirstQuestionOfANewPackageGivenUpLeavesOnlyTheAddCommands) {
    Click("SpeedButton1");
    Forms().OKBottomDlg->OKBtn->click();
    ASSERT_EQ(State().CurrentPacket->Number, 0);
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { SendKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(Forms().frmSelectText->isVisible());
    SendKey(Forms().frmSelectText->QuestionMemo, Qt::Key_Escape);
    EXPECT_EQ(State().CurrentPacket->Number, 0);
    EXPECT_EQ(Nodes(), 1);
    EXPECT_TRUE(Enabled("bttnAddQuestion"));
    EXPECT_TRUE(Enabled("N16"));
    for (const char* name : {"SpeedButton2", "SpeedButton3", "SpeedButton5", "SpeedButton13", "N11",
                             "N17", "N18", "N6"})
        EXPECT_FALSE(Enabled(QString::fromLatin1(name))) << name;
    // A question confirmed by OK stays.
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { SendKey(dialog, Qt::Key_Return); });
    // The page gets one variant, a key that points at it and a weight, which is enough for its
    // checks to let OK through.
    TfrmSelectText& page = *Forms().frmSelectText;
    page.Memos[0]->setPlainText(QStringLiteral("Да"));
    page.RightAnswerEdit->setText(QStringLiteral("1"));
    page.WeightEdit->setText(QStringLiteral("1"));
    PressOK(&page);
    ASSERT_TRUE(page.isHidden());
    EXPECT_EQ(State().CurrentPacket->Number, 1);
    // Unlike a question given up, one confirmed by OK counts as a change, and the save button
    // comes on with it.
    EXPECT_TRUE(State().Modified);
    EXPECT_TRUE(Enabled("SpeedButton3"));
}

// OK stores the page even when nothing was typed, so the same values are written back. That must
// leave Modified alone, or opening a question to read it would bring the save question at closing.
TEST_F(Authoring, LookingAtAQuestionIsNotAChange) {
    for (int index : {0, 1, 2}) {
        TEditorPage* page = Edit(index);
        PressOK(page);
        ASSERT_TRUE(page->isHidden());
    }
    EXPECT_FALSE(State().Modified);
    EXPECT_TRUE(Main().close());
    EXPECT_EQ(Asked(kSaveQuestion), 0);
}

// ---- the keyboard -------------------------------------------------------------

TEST_F(Authoring, EnterOpensCtrlEnterStoresEscAsksAndDrops) {
    Tree()->setFocus();
    // Node 2 is the second question, a completion one, which is why its page is frmDopoln.
    List().SelectNode(List().NodeAt(2));
    SendKey(Tree(), Qt::Key_Return);
    TEditorPage* page = Forms().frmDopoln;
    ASSERT_TRUE(page->isVisible());

    // Esc on a page nobody touched closes it at once.
    SendKey(page->QuestionMemo, Qt::Key_Escape);
    EXPECT_TRUE(page->isHidden());
    EXPECT_TRUE(Scripted().Messages->Shown().empty());

    // Esc on a changed page asks; "Нет" keeps the page, "Да" drops the change.
    SendKey(Tree(), Qt::Key_Enter, Qt::KeypadModifier);
    // The keypad's Enter arrives in Qt as Key_Enter, a different code from the main Key_Return, so
    // both are tried on the tree.
    ASSERT_TRUE(page->isVisible());
    TypeText(page->QuestionMemo, QStringLiteral("!"));
    // The question on Esc is whether to drop the change, so No leaves the page open with its text
    // and the Yes below closes it.
    Scripted().Messages->PushAnswer(TModalResult::No);
    SendKey(page->QuestionMemo, Qt::Key_Escape);
    EXPECT_TRUE(page->isVisible());
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    // This Esc is sent to another field than the first, so the key has to work wherever the focus
    // is on the page.
    SendKey(page->WeightEdit, Qt::Key_Escape);
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(QuestionText(*State().CurrentPacket, 1), QStringLiteral("Вопрос 2"));
    EXPECT_FALSE(State().Modified);

    // Ctrl+Enter is OK, from any field.
    SendKey(Tree(), Qt::Key_Return);
    // Ctrl+End puts the cursor behind the last character, so the typed "?" turns "Вопрос 2" into
    // "Вопрос 2?".
    SendKey(page->QuestionMemo, Qt::Key_End, Qt::ControlModifier);
    TypeText(page->QuestionMemo, QStringLiteral("?"));
    SendKey(page->QuestionMemo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(QuestionText(*State().CurrentPacket, 1), QStringLiteral("Вопрос 2?"));
    // Focus returns to the tree once the page is stored, so the author can go on to the next
    // question without the mouse.
    EXPECT_TRUE(Tree()->hasFocus());
}

TEST_F(Authoring, DeleteDeletesTheCurrentQuestion) {
    Tree()->setFocus();
    List().SelectNode(List().NodeAt(1));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    SendKey(Tree(), Qt::Key_Delete);
    ASSERT_EQ(State().CurrentPacket->Number, 2);
    // Deleting closes the gap: the former second question now stands at index 0.
    EXPECT_EQ(QuestionText(*State().CurrentPacket, 0), QStringLiteral("Вопрос 2"));
    // The package node is never deleted.
    List().SelectNode(List().NodeAt(0));
    SendKey(Tree(), Qt::Key_Delete);
    EXPECT_EQ(State().CurrentPacket->Number, 2);
}

// Esc leaves the count at 3 and Return raises it to 4. The page that opens, frmPosled, shows that
// the chosen type 4 was used and not the preselected one.
TEST_F(Authoring, TheTypeDialogAnswersEnterAndEsc) {
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { SendKey(dialog, Qt::Key_Escape); });
    EXPECT_EQ(State().CurrentPacket->Number, 3);
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) {
                 Find<QRadioButton>("rgQuestionType4")->setChecked(true);
                 SendKey(dialog, Qt::Key_Return);
             });
    EXPECT_EQ(State().CurrentPacket->Number, 4);
    EXPECT_TRUE(Forms().frmPosled->isVisible());
}

TEST_F(Authoring, F1OpensTheGuideAtTheSectionOfTheWindowItIsPressedIn) {
    // Returns the section asked for by the latest help call. EXPECT is used with a return of its
    // own because ASSERT cannot be used in a lambda that returns a value, and back() on an empty
    // list would be undefined.
    const auto section = [&] {
        EXPECT_FALSE(Scripted().Help->Calls().empty());
        if (Scripted().Help->Calls().empty()) return QStringLiteral("(none)");
        const THelpCall& call = Scripted().Help->Calls().back();
        EXPECT_TRUE(call.BuiltInGuide);
        return call.Section;
    };
    // A page: its type's section, not the main window's help.
    TEditorPage* page = Edit(1);
    SendKey(page->WeightEdit, Qt::Key_F1);
    EXPECT_EQ(section(), QStringLiteral("type-completion"));
    // One key press must make one call. Two would mean that the page and the main window had both
    // answered it.
    EXPECT_EQ(Scripted().Help->Calls().size(), 1u);
    PressOK(page);
    // The question list.
    Tree()->setFocus();
    SendKey(Tree(), Qt::Key_F1);
    EXPECT_EQ(section(), QStringLiteral("list"));
    // The type dialog and the package dialog.
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) {
                 // The checks stand inside this callable because the dialog is open just while it
                 // runs. F1 must neither accept nor close the dialog, hence the visibility check
                 // before Esc.
                 SendKey(Find<QRadioButton>("rgQuestionType0"), Qt::Key_F1);
                 EXPECT_EQ(section(), QStringLiteral("types"));
                 EXPECT_TRUE(dialog->isVisible());
                 SendKey(dialog, Qt::Key_Escape);
             });
    EXPECT_EQ(State().CurrentPacket->Number, 3);
    Click("SpeedButton1");
    TOKBottomDlg& packageDialog = *Forms().OKBottomDlg;
    SendKey(packageDialog.PacketTitle, Qt::Key_F1);
    EXPECT_EQ(section(), QStringLiteral("packet"));
    SendKey(packageDialog.PacketTitle, Qt::Key_Escape);
    // Elsewhere in the main window F1 is its help command, "Помощь".
    EXPECT_EQ(Find<QAction>("N21")->shortcut(), QKeySequence(Qt::Key_F1));
}

// ---- the tree panel ---------------------------------------------------------

TEST_F(Authoring, TheStatusLineFollowsTheKeysAndNodesShowTheirText) {
    Tree()->setFocus();
    List().SelectNode(List().NodeAt(1));
    // The selection moves by key alone, with no click, so the status line has to follow the tree's
    // current node. From node 1, Down leads to node 2, question 2.
    SendKey(Tree(), Qt::Key_Down);
    EXPECT_EQ(Main().StatusText(), QStringLiteral("2 - Дополнение"));
    SendKey(Tree(), Qt::Key_Down);
    EXPECT_EQ(Main().StatusText(), QStringLiteral("3 - Последовательность"));

    EXPECT_EQ(List().NodeToolTip(List().NodeAt(2)), QStringLiteral("Вопрос 2"));
    EXPECT_EQ(List().NodeToolTip(List().NodeAt(0)), QStringLiteral("Три (История)"));
    // The text is put straight into the packet, bypassing the page. Of its 300 characters the tip
    // keeps the first 200 and adds an ellipsis.
    State().CurrentPacket->Questions[0].Question = std::string(300, 'x');
    EXPECT_EQ(List().NodeToolTip(List().NodeAt(1)), QString(200, u'x') + QStringLiteral("…"));
}

TEST_F(Authoring, TheSplitterWidensTheTree) {
    // The cast gives null if the main window's client area is of another class, and the assertion
    // stops the test before the pointer is used.
    auto* area = qobject_cast<TClientArea*>(Main().ClientArea());
    ASSERT_TRUE(area);
    QWidget* handle = area->SplitterHandle();
    ASSERT_TRUE(handle->isVisible());
    const int before = List().width();
    // The drag is built by hand from three events. Each carries the point both in the handle's own
    // coordinates and on the screen, and x goes from 2 to 82, a move of 80 pixels.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 50), handle->mapToGlobal(QPointF(2, 50)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // A move is not caused by a button, so the first button argument is NoButton, while the second
    // says that the left one is still held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(82, 50), handle->mapToGlobal(QPointF(82, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // On release the left button is the cause and is no longer among those held, so the two
    // arguments are the reverse of those for the move.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(82, 50),
                        handle->mapToGlobal(QPointF(82, 50)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    // The drag covers 80 pixels and more than 60 are asked for, which leaves some slack. The next
    // check ties the handle to the list's new right edge.
    EXPECT_GT(List().width(), before + 60);
    EXPECT_EQ(handle->x(), List().width());
}

// ---- Qt's Russian and the menu's pictures ------------------------------------

TEST_F(Authoring, QtSpeaksRussianAndEveryFileItemHasAPicture) {
    // The translations go on the application object, which outlives this test, so they are taken
    // off again below; left in place they would turn Qt's own texts Russian for later tests in the
    // same run.
    ASSERT_TRUE(InstallQtTranslations(*qApp));
    EXPECT_TRUE(QtTranslationsInstalled());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // findChildren() returns a list of its own, so deleting the translators does not disturb the
    // loop. Each is removed from the application before it is deleted.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_FALSE(QtTranslationsInstalled());
    for (const char* name : {"N7", "N15", "N11", "N13", "N23", "N24", "N9"})
        EXPECT_FALSE(Find<QAction>(QString::fromLatin1(name))->icon().isNull()) << name;
}

}  // namespace
}  // namespace kvelta::test
