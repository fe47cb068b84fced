// The package dialog and the question-type dialog, through their controls.

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include "editors/editor_binding.h"
#include "platform/qt/model_text.h"
#include "shell/package_dialog.h"
#include "shell/question_list_panel.h"
#include "shell/question_type_dialog.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

// The order matters: EnabledOf() keeps it, and the tests compare whole lists, so "N16" has to stay
// ahead of "bttnAddQuestion" here for {"N16", "bttnAddQuestion"} to match.
const QStringList kPackage = {
    "N6",           "N11",          "N13",           "N16",         "N17", "N18", "bttnAddQuestion",
    "SpeedButton2", "SpeedButton5", "SpeedButton13", "SpeedButton3"};

// Tests start with no package open and either open the three-question file or make a new package
// through the dialog. Most results are read as lists, the enabled commands and the node texts, so
// one comparison also catches an extra entry.
class Dialogs : public TAppFixture {
protected:
    TOKBottomDlg& Dialog() { return *Forms().OKBottomDlg; }
    TfrmQuestionList& List() { return *Forms().frmQuestionList; }
    // Filters the names without reordering them, so that two results taken at different moments
    // can be compared with ==.
    QStringList EnabledOf(const QStringList& names) {
        QStringList enabled;
        for (const QString& name : names)
            if (Enabled(name)) enabled << name;
        return enabled;
    }
    QStringList TreeTexts() {
        QStringList texts;
        // NodeAt() gives null past the last node, which ends the loop. The package title comes
        // first, followed by the question numbers.
        for (int i = 0; QTreeWidgetItem* node = List().NodeAt(i); ++i) texts << node->text(0);
        return texts;
    }
    void OpenThree() {
        // The file is written and its name queued before the click, since opening asks for a name
        // at once. The three questions are of types 2, 0 and 4.
        Scripted().Files->PushFileName(
            WritePacketFile(TempPath("three.tst"), MakePacket("Три вопроса", "Физика", {2, 0, 4})));
        Click("SpeedButton7");
    }
    // Adds a question of `type` through the type dialog's controls. The editing
    // page that then opens is closed again so the next add can run.
    void AddQuestion(int type) {
        RunModal([&] { Main().bttnAddQuestionClick(); },
                 [&](QWidget* dialog) {
                     // Confirms that the modal window is the type dialog before its controls are
                     // looked up by name.
                     EXPECT_EQ(dialog->objectName(), "dlgTypeQuestion");
                     Find<QRadioButton>(QStringLiteral("rgQuestionType%1").arg(type))->click();
                     Click("Button1");
                 });
    }
};

TEST_F(Dialogs, PackageDialogStartsFromTheDefaultTitleAndTheme) {
    Click("SpeedButton1");
    ASSERT_TRUE(Dialog().isVisible());
    // Since the dialog is not modal, the main window still takes clicks while it is open. That is
    // why the commands that could change the package have to be switched off one by one, as tested
    // further down.
    EXPECT_FALSE(Dialog().isModal());
    EXPECT_EQ(Dialog().windowTitle(), QStringLiteral("Введите тему"));
    auto* title = Find<QLineEdit>("PacketTitle");
    EXPECT_EQ(title->text(), QStringLiteral("Новый пакет1"));
    // The whole default title is selected, so the first key typed replaces it.
    EXPECT_EQ(title->selectedText(), QStringLiteral("Новый пакет1"));
    auto* theme = Find<QComboBox>("ThemComboBox");
    EXPECT_TRUE(theme->isEditable());
    EXPECT_EQ(theme->count(), 13);
    EXPECT_EQ(theme->currentText(), QStringLiteral("Алгебра"));
    EXPECT_EQ(theme->itemText(12), QStringLiteral("Электроника"));
    // Every showing starts again.
    title->setText("Другое");
    theme->setCurrentIndex(4);
    Dialog().close();
    // The dialog is opened through the menu item this time, and both fields must be back at their
    // defaults although they were changed before closing.
    Click("N7");
    EXPECT_EQ(title->text(), QStringLiteral("Новый пакет1"));
    EXPECT_EQ(theme->currentIndex(), 0);
}

TEST_F(Dialogs, OkMakesANewEmptyPackage) {
    Click("SpeedButton1");
    // The theme typed here is not in the list of 13; the box is editable, and the text itself is
    // what goes into the packet.
    Find<QComboBox>("ThemComboBox")->setEditText("Своя тема");
    Click("OKBtn");
    EXPECT_FALSE(Dialog().isVisible());
    ASSERT_NE(State().CurrentPacket, nullptr);
    EXPECT_EQ(State().CurrentPacket->Title, ToModel("Новый пакет1"));
    EXPECT_EQ(State().CurrentPacket->Theme, ToModel("Своя тема"));
    EXPECT_EQ(State().CurrentPacket->Number, 0);
    EXPECT_EQ(State().PacketFileName, QString());
    EXPECT_EQ(TreeTexts(), QStringList({"Новый пакет1"}));
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Новый пакет1"));
    EXPECT_TRUE(List().IsPanelShown());
    // With no questions there is nothing to save, edit or delete, so of these commands just the
    // two that add a question are on.
    EXPECT_EQ(EnabledOf(kPackage), QStringList({"N16", "bttnAddQuestion"}));
    List().SelectNode(List().NodeAt(0));
    // The click handler is called directly after the node is selected; for the package node it
    // writes the title with the theme in brackets.
    List().treeQuestionClick();
    EXPECT_EQ(Main().StatusText(), QStringLiteral("Новый пакет1(Своя тема)."));
}

TEST_F(Dialogs, CommandsThatCouldChangeThePackageWaitWhileTheDialogIsOpen) {
    OpenThree();
    const QStringList before = EnabledOf(kPackage);
    Click("SpeedButton1");
    // The names come from the dialog itself, so a command added to its list is checked here
    // without changing the test.
    for (const QString& name : TOKBottomDlg::LockedCommands())
        EXPECT_FALSE(Enabled(name)) << name.toStdString();
    EXPECT_TRUE(Enabled("SpeedButton10"));
    EXPECT_TRUE(Enabled("N9"));
    // The close box only hides the dialog: the commands come back as they were.
    Dialog().close();
    EXPECT_EQ(EnabledOf(kPackage), before);
    // The open and new buttons are not in kPackage, so the list comparison above would miss them
    // if they stayed locked.
    EXPECT_TRUE(Enabled("SpeedButton7"));
    EXPECT_TRUE(Enabled("SpeedButton1"));
    EXPECT_TRUE(List().IsPanelShown());
}

// Opening the file turned the package commands on, and closing the dialog normally brings back
// what was on before. After OK that would be wrong: the new package has no questions, so the
// larger set must shrink.
TEST_F(Dialogs, OkWhileTheListIsShownGivesTheCommandsOfAnEmptyPackage) {
    OpenThree();
    Click("N7");
    Click("OKBtn");
    EXPECT_EQ(EnabledOf(kPackage), QStringList({"N16", "bttnAddQuestion"}));
    EXPECT_EQ(TreeTexts(), QStringList({"Новый пакет1"}));
    EXPECT_TRUE(Enabled("SpeedButton7"));
    // The new package has no file: saving asks for a name.
    Scripted().Files->PushFileName(std::nullopt);
    // The empty optional queued above plays a user who cancels the file dialog, so nothing is
    // written. What counts is that a save name was asked for, and the old three.tst was not
    // reused.
    Main().SpeedButton3Click();
    EXPECT_EQ(Scripted().Files->Requests().back().Kind, TFileDialogKind::Save);
}

TEST_F(Dialogs, EmptyTitleBeepsAndAsksToRetry) {
    Click("SpeedButton1");
    Find<QLineEdit>("PacketTitle")->clear();
    // OK in this box means trying again, so the dialog stays open for the title to be typed.
    Scripted().Messages->PushAnswer(TModalResult::OK);
    Click("OKBtn");
    EXPECT_EQ(Scripted().Beep->Count(), 1);
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта - ошибка"));
    EXPECT_EQ(box.Text, QStringLiteral("Вы не ввели название пакета - повторить?"));
    // The button set is a bit mask, so both flags are joined and the result compared as a number.
    EXPECT_EQ(box.Buttons, unsigned(mbOK | mbCancel));
    EXPECT_EQ(box.Icon, TMsgIcon::None);
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_FALSE(State().CurrentPacket) << "no package exists before OK";

    // Cancel gives the new package up: nothing else changes.
    Scripted().Messages->PushAnswer(TModalResult::Cancel);
    Click("OKBtn");
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_FALSE(List().IsPanelShown());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Ловара"));
    // A title of blanks is a title.
    Click("SpeedButton1");
    Find<QLineEdit>("PacketTitle")->setText("  ");
    Click("OKBtn");
    // The title is stored untrimmed, with both blanks, and the check for an empty one lets it
    // through.
    EXPECT_EQ(State().CurrentPacket->Title, "  ");
}

TEST_F(Dialogs, CancelKeepsTheOpenPackageAsItWas) {
    OpenThree();
    Click("SpeedButton1");
    Click("CancelBtn");
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_TRUE(List().IsPanelShown());
    // Comparing with kPackage itself says that every command in it is on.
    EXPECT_EQ(EnabledOf(kPackage), kPackage);
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Три вопроса"));
    EXPECT_EQ(State().CurrentPacket->Number, 3);
    EXPECT_TRUE(Enabled("SpeedButton7"));
    EXPECT_TRUE(Enabled("N7"));
}

TEST_F(Dialogs, TypeDialogAddsQuestionsWithStartingValues) {
    Click("SpeedButton1");
    Click("OKBtn");
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) {
                 EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Тип создаваемого вопроса"));
                 EXPECT_TRUE(Find<QRadioButton>("rgQuestionType0")->isChecked());
                 Find<QRadioButton>("rgQuestionType4")->click();
                 Click("Button1");
             });
    // The sequence question was added first and is number 1. The next two calls add types 1 and 0,
    // so the packet ends up with types 4, 1, 0 in that order.
    EXPECT_EQ(Main().StatusText(), QStringLiteral("1 - Последовательность"));
    AddQuestion(1);
    AddQuestion(0);

    const TPacketInfo& packet = *State().CurrentPacket;
    ASSERT_EQ(packet.Number, 3);
    ASSERT_EQ(packet.Questions.Length(), 3);
    EXPECT_EQ(TreeTexts(), QStringList({"Новый пакет1", "1", "2", "3"}));
    const int types[] = {4, 1, 0};
    for (int i = 0; i < 3; ++i) {
        const TQuestProperties& q = packet.Questions[i];
        EXPECT_EQ(q.Type, types[i]);
        EXPECT_EQ(q.RightAnswer, "0");
        EXPECT_EQ(q.Weight, 0.0f);
        EXPECT_EQ(q.Question, "");
        EXPECT_EQ(q.HelpFile, "");
        EXPECT_EQ(q.HelpContext, "");
        // Index 1 holds the type 1 question, which starts with six empty answers and a Count of 6;
        // the other two start with none.
        EXPECT_EQ(q.Count, i == 1 ? 6 : 0);
        EXPECT_EQ(q.Answers.Length(), i == 1 ? 6 : 0);
    }
    for (const std::string& answer : packet.Questions[1].Answers) EXPECT_EQ(answer, "");
    EXPECT_EQ(State().CurrentQuestion, 2);
    // CurrentQuestion counts from 0 and the nodes have the package in front, so question index 2
    // is node 3.
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(3));
    EXPECT_EQ(Main().StatusText(), QStringLiteral("3 - Выбор из текста"));
    EXPECT_TRUE(State().Modified);
    // The dialog keeps the last choice.
    EXPECT_EQ(Forms().dlgTypeQuestion->ItemIndex(), 0);
    AddQuestion(3);
    EXPECT_EQ(Forms().dlgTypeQuestion->ItemIndex(), 3);
}

TEST_F(Dialogs, TypeDialogCancelAddsNothing) {
    Click("SpeedButton1");
    Click("OKBtn");
    RunModal([&] { Click("N16"); }, [&](QWidget*) { Click("Button2"); });
    EXPECT_EQ(State().CurrentPacket->Number, 0);
    EXPECT_EQ(TreeTexts(), QStringList({"Новый пакет1"}));
    // A cancelled dialog must not mark the package as changed, or closing would ask to save
    // nothing.
    EXPECT_FALSE(State().Modified);
}

// sendEvent() delivers the key straight to the target, whichever widget has the focus, and returns
// after it has been handled, so the caller can check the result at once.
void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

TEST_F(Dialogs, EscIsCancelOnBothDialogs) {
    OpenThree();
    Click("SpeedButton1");
    PressKey(&Dialog(), Qt::Key_Escape);
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_TRUE(List().IsPanelShown());
    EXPECT_EQ(State().CurrentPacket->Number, 3);

    // The open package is replaced by an empty one, so that a question added by mistake in the two
    // runs below would show as a count other than 0.
    Click("N7");
    Click("OKBtn");
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) {
                 PressKey(dialog, Qt::Key_Escape);
                 EXPECT_FALSE(dialog->isVisible());
             });
    RunModal([&] { Click("bttnAddQuestion"); },
             [&](QWidget* dialog) { dialog->close(); });  // the close box adds nothing either
    EXPECT_EQ(State().CurrentPacket->Number, 0);
}

}  // namespace
}  // namespace kvelta::test
