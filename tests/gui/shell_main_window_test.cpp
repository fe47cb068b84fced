// The main window: its controls, the availability of its commands, and the
// package and question commands driven through the real controls.

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cerrno>
#include <cstring>

#include "shell/question_list_panel.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"
#include "ui/error_display.h"

namespace kvelta::test {
namespace {

// Drives the main window by clicking its real tool buttons and menu items, with scripted file
// dialogs, message boxes and help calls in the background. An answer must be queued before the
// click that asks for it. The effect is then read back from the shared application state, the
// question tree, the window title, the status line and the set of enabled commands. That set is
// compared whole against sums of the three command groups below, so a command wrongly left on
// fails a test just like one wrongly left off. A separate table checks how error texts are
// finished before they are shown.
const QStringList kAllCommands = {"SpeedButton1",
                                  "SpeedButton7",
                                  "SpeedButton3",
                                  "SpeedButton4",
                                  "bttnAddQuestion",
                                  "SpeedButton2",
                                  "SpeedButton9",
                                  "SpeedButton5",
                                  "SpeedButton6",
                                  "SpeedButton13",
                                  "SpeedButton11",
                                  "SpeedButton8",
                                  "SpeedButton12",
                                  "SpeedButton10",
                                  "N7",
                                  "N15",
                                  "N11",
                                  "N13",
                                  "N9",
                                  "N16",
                                  "N17",
                                  "N18",
                                  "N22",
                                  "N6",
                                  "N19",
                                  "N21",
                                  "N5"};

// Tree positions used here are display positions: 0 is the package node and question n sits at
// position n, although its index in the packet is n - 1.
class MainWindow : public TAppFixture {
protected:
    // The result is sorted because the expected groups are joined in another order. A command
    // missing from kAllCommands goes unnoticed by the whole-set comparisons, so a new one has to
    // be added there as well as to its group.
    QStringList EnabledCommands() {
        QStringList enabled;
        for (const QString& name : kAllCommands)
            if (Enabled(name)) enabled << name;
        enabled.sort();
        return enabled;
    }
    static QStringList Sorted(QStringList names) {
        names.sort();
        return names;
    }
    // Walks the positions until NodeAt() gives null, so the package title comes first and the
    // question numbers follow.
    QStringList TreeTexts() {
        QStringList texts;
        for (int i = 0; QTreeWidgetItem* node = Forms().frmQuestionList->NodeAt(i); ++i)
            texts << node->text(0);
        return texts;
    }
    void Open(const QString& fileName) {
        Scripted().Files->PushFileName(fileName);
        Click("SpeedButton7");
    }
    // The types 2, 0 and 4 differ so that the status line can tell which question has moved into a
    // place.
    QString WriteThree() {
        return WritePacketFile(TempPath("three.tst"),
                               MakePacket("Три вопроса", "Физика", {2, 0, 4}));
    }
    TfrmQuestionList& List() { return *Forms().frmQuestionList; }
};

// Expected with or without a package, in author and in testing mode. The three groups hold 6 + 4 +
// 13 = 23 of the 27 names in kAllCommands; SpeedButton4, SpeedButton6, SpeedButton9 and
// SpeedButton12 belong to none, so a whole-set comparison also demands that these four are off.
const QStringList kAlways = {"SpeedButton7", "N15", "SpeedButton10", "N21", "N5", "N9"};
const QStringList kAuthor = {"SpeedButton1", "SpeedButton8", "N7", "N22"};
// Added once a package with at least one question is open in author mode. An empty package gets at
// most bttnAddQuestion and N16 out of this group, so even saving is off for it.
const QStringList kPackage = {"N6",
                              "N11",
                              "N13",
                              "N16",
                              "N17",
                              "N18",
                              "bttnAddQuestion",
                              "SpeedButton2",
                              "SpeedButton5",
                              "SpeedButton13",
                              "SpeedButton3",
                              "N19",
                              "SpeedButton11"};

TEST_F(MainWindow, ToolBarButtonsCarryTheirHintsInOrder) {
    auto* bar = Find<QToolBar>("ToolBar1");
    QStringList order;
    // Qt names some of its own children with the prefix qt_, such as the button for tools that do
    // not fit on the bar. Those and unnamed buttons must not count in the order.
    for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (!button->objectName().isEmpty() && !button->objectName().startsWith("qt_"))
            order << button->objectName();
    EXPECT_EQ(order, QStringList({"SpeedButton1", "SpeedButton7", "SpeedButton3", "SpeedButton4",
                                  "bttnAddQuestion", "SpeedButton2", "SpeedButton9", "SpeedButton5",
                                  "SpeedButton6", "SpeedButton13", "SpeedButton11", "SpeedButton8",
                                  "SpeedButton12", "SpeedButton10"}));
    const std::pair<const char*, const char*> hints[] = {{"SpeedButton1", "Создать пакет"},
                                                         {"SpeedButton7", "Открыть пакет"},
                                                         {"SpeedButton3", "Сохранить пакет"},
                                                         {"bttnAddQuestion", "Добавить вопрос"},
                                                         {"SpeedButton2", "Удалить вопрос"},
                                                         {"SpeedButton5", "Редактировать вопрос"},
                                                         {"SpeedButton13", "Начать тестирование"},
                                                         {"SpeedButton11", "Показать статистику"},
                                                         {"SpeedButton8", "Настройки"},
                                                         {"SpeedButton10", "Помощь"}};
    for (const auto& [name, hint] : hints)
        EXPECT_EQ(Find<QToolButton>(name)->toolTip(), QString::fromUtf8(hint)) << name;
    EXPECT_EQ(Find<QToolButton>("SpeedButton4")->width(), 10);
    EXPECT_EQ(Find<QToolButton>("SpeedButton9")->width(), 1);
    EXPECT_EQ(bar->height(), 29);
}

TEST_F(MainWindow, MenuItemsCarryCaptionsAndShortcuts) {
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    const Item items[] = {{"N1", "N7", "Новый...", "Ctrl+N"},
                          {"N1", "N15", "Открыть...", "Ctrl+O"},
                          {"N1", "N11", "Сохранить", "Ctrl+S"},
                          {"N1", "N13", "Сохранить как...", ""},
                          {"N1", "N9", "Выход", ""},
                          {"N10", "N16", "Добавить", ""},
                          {"N10", "N17", "Удалить", ""},
                          {"N10", "N18", "Редактировать", ""},
                          {"N2", "N22", "Опции", ""},
                          {"N3", "N6", "Начать", ""},
                          {"N3", "N19", "Статистика", ""},
                          {"N4", "N21", "Помощь", "F1"},
                          {"N4", "N5", "О программе...", ""}};
    for (const Item& item : items) {
        auto* action = Find<QAction>(item.name);
        // The ampersand marks the access key in a Qt caption; removing it leaves the choice of
        // that letter open.
        EXPECT_EQ(action->text().remove('&'), QString::fromUtf8(item.caption)) << item.name;
        // toString() gives the portable form by default, so Ctrl+N reads the same whatever the
        // system language is.
        EXPECT_EQ(action->shortcut().toString(), QString::fromUtf8(item.shortcut)) << item.name;
        EXPECT_TRUE(Find<QMenu>(item.menu)->actions().contains(action)) << item.name;
    }
    const std::pair<const char*, const char*> menus[] = {
        {"N1", "Файл"}, {"N10", "Правка"}, {"N2", "Опции"}, {"N3", "Тест"}, {"N4", "Помощь"}};
    for (const auto& [name, caption] : menus)
        EXPECT_EQ(Find<QMenu>(name)->title().remove('&'), QString::fromUtf8(caption));
    auto* timer = Find<QTimer>("Timer1");
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);  // the time left is shown in seconds
    EXPECT_EQ(Main().StatusText(), QString());
    EXPECT_GE(Main().minimumWidth(), 760);
    EXPECT_GE(Main().minimumHeight(), 580);
}

TEST_F(MainWindow, AuthorModeStartsWithAlwaysAndAuthorCommands) {
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + kAuthor));
}

// N16 and bttnAddQuestion are two controls for adding a question, but enabling goes by name and
// does not spread from one to the other. Code that switches such a pair has to name both.
TEST_F(MainWindow, MenuItemAndToolButtonKeepSeparateStates) {
    Main().SetCommandEnabled("N16", true);
    EXPECT_TRUE(Enabled("N16"));
    EXPECT_FALSE(Enabled("bttnAddQuestion"));
}

TEST_F(MainWindow, OpeningAPackageBuildsTreeCaptionAndCommands) {
    const QString file = WriteThree();
    Open(file);
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Три вопроса"));
    EXPECT_EQ(TreeTexts(), QStringList({"Три вопроса", "1", "2", "3"}));
    EXPECT_TRUE(List().IsPanelShown());
    EXPECT_TRUE(List().NodeAt(0)->isExpanded());
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + kAuthor + kPackage));
    EXPECT_EQ(State().PacketFileName, file);
    EXPECT_EQ(State().StartDir, TempDir());
    EXPECT_EQ(State().CurrentPacket->Number, 3);
    EXPECT_FALSE(State().Modified);
    const TFileDialogCall& call = Scripted().Files->Requests().back();
    EXPECT_EQ(call.Kind, TFileDialogKind::Open);
    EXPECT_EQ(call.Request.Directory, TempDir());
    EXPECT_EQ(call.Request.Filter,
              QStringLiteral("Тестовый пакет (*.tst);;Пакет для учеников (*.tstx);;Все файлы (*)"));
}

// The file lies one level below the temporary directory, so a directory left unchanged would show
// up. Opening moves the working directory of the whole process, which changes what a relative path
// means afterwards.
TEST_F(MainWindow, OpeningMakesTheFilesDirectoryCurrentAndStartDir) {
    QDir(TempDir()).mkdir("sub");
    const QString file = WritePacketFile(TempPath("sub/p.tst"), MakePacket("P", "", {0}));
    Open(file);
    EXPECT_EQ(QDir::currentPath(), TempPath("sub"));
    EXPECT_EQ(State().StartDir, TempPath("sub"));
    // The help and log files stay where they were placed at start-up.
    EXPECT_EQ(State().LogFileName, DataPath("test.log"));
}

// Opening shows the panel and sets the commands for a package with Number 0: both add commands
// come on, while saving, editing, deleting and starting stay off.
TEST_F(MainWindow, OpeningAnEmptyPackageWithTheListHiddenEnablesTheAddCommands) {
    Open(WritePacketFile(TempPath("empty.tst"), MakePacket("Пусто", "", {})));
    EXPECT_EQ(TreeTexts(), QStringList({"Пусто"}));
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + kAuthor + QStringList{"bttnAddQuestion", "N16"}));
}

TEST_F(MainWindow, OpeningInTestingModeEnablesOnlyStartButton) {
    State().StudentSession = true;
    // Setting StudentSession alone does not switch the author commands off, so it is done by hand.
    // Of the package group just the button SpeedButton13 then comes on; the menu item N6 stays
    // off.
    for (const QString& name : kAuthor) Main().SetCommandEnabled(name, false);
    Open(WriteThree());
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + QStringList{"SpeedButton13"}));
    // Also for a package without questions.
    Open(WritePacketFile(TempPath("empty.tst"), MakePacket("Пусто", "", {})));
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + QStringList{"SpeedButton13"}));
}

TEST_F(MainWindow, CancelledOpenChangesNothing) {
    Open(WriteThree());
    const TPacketInfo before = *State().CurrentPacket;
    // std::nullopt scripts a cancelled dialog. The menu item is used here, so cancelling is tried
    // through the other control that opens packages.
    Scripted().Files->PushFileName(std::nullopt);
    Click("N15");
    EXPECT_EQ(*State().CurrentPacket, before);
    EXPECT_EQ(TreeTexts(), QStringList({"Три вопроса", "1", "2", "3"}));
}

// A file that cannot be read must not disturb the open package: packet, file name, start
// directory, title, tree, selection and commands are compared with their earlier values. Code that
// opens packages therefore has to finish reading before it replaces any of them.
TEST_F(MainWindow, FailedOpenLeavesEverythingAsBefore) {
    const QString good = WriteThree();
    Open(good);
    List().SelectNode(List().NodeAt(2));
    const TPacketInfo before = *State().CurrentPacket;
    const QStringList commands = EnabledCommands();

    Open(TestData("shell_bad_type.tst"));

    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта"));
    EXPECT_EQ(box.Icon, TMsgIcon::Error);
    EXPECT_EQ(box.Buttons, unsigned(mbOK));
    EXPECT_EQ(box.Text, QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(*State().CurrentPacket, before);
    EXPECT_EQ(State().PacketFileName, good);
    EXPECT_EQ(State().StartDir, TempDir());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Три вопроса"));
    EXPECT_EQ(TreeTexts(), QStringList({"Три вопроса", "1", "2", "3"}));
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(2));
    EXPECT_EQ(EnabledCommands(), commands);
    // The application goes on: the next command works.
    Open(good);
    EXPECT_EQ(Scripted().Messages->Shown().size(), 1u);
}

// Position 2 is index 1 of the packet. Once that entry is gone, index 2 moves to index 1, the tree
// is renumbered from 1, 2, 3 to 1, 2, and the selection stays at position 2. That place now holds
// the former question 3, so the status line has to be refreshed to show its type 4.
TEST_F(MainWindow, DeletingTheMiddleQuestionMovesTheLaterOnesUp) {
    Open(WriteThree());
    List().SelectNode(List().NodeAt(2));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    Click("SpeedButton2");
    const TPacketInfo& packet = *State().CurrentPacket;
    EXPECT_EQ(packet.Number, 2);
    EXPECT_EQ(packet.Questions.Length(), 2);
    EXPECT_EQ(QuestionText(packet, 0), "Вопрос 1");
    EXPECT_EQ(QuestionText(packet, 1), "Вопрос 3");
    EXPECT_EQ(TreeTexts(), QStringList({"Три вопроса", "1", "2"}));
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(2));
    EXPECT_EQ(Main().StatusText(), QStringLiteral("2 - Последовательность"));
    EXPECT_TRUE(State().Modified);
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + kAuthor + kPackage));
}

// Position 3 no longer exists after the deletion, so the selection steps back to position 2, whose
// type 0 gives the status text.
TEST_F(MainWindow, DeletingTheLastQuestionSelectsTheNewLastNode) {
    Open(WriteThree());
    List().SelectNode(List().NodeAt(3));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    Click("N17");
    EXPECT_EQ(TreeTexts(), QStringList({"Три вопроса", "1", "2"}));
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(2));
    EXPECT_EQ(QuestionText(*State().CurrentPacket, 1), "Вопрос 2");
    EXPECT_EQ(Main().StatusText(), QStringLiteral("2 - Выбор из текста"));
}

// From position 1 the selection steps back to the package node at 0, and the status line gives
// title and subject in place of a question number and type.
TEST_F(MainWindow, DeletingTheOnlyQuestionLeavesAnEmptyPackage) {
    Open(WritePacketFile(TempPath("one.tst"), MakePacket("Новый пакет1", "Алгебра", {3})));
    List().SelectNode(List().NodeAt(1));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    Click("SpeedButton2");
    EXPECT_EQ(State().CurrentPacket->Number, 0);
    EXPECT_EQ(State().CurrentPacket->Questions.Length(), 0);
    EXPECT_EQ(TreeTexts(), QStringList({"Новый пакет1"}));
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(0));
    EXPECT_EQ(Main().StatusText(), QStringLiteral("Новый пакет1(Алгебра)."));
    // The menu item is off here although the button for adding is on. Opening a package that is
    // already empty turns both on, so the two ways to reach an empty package give different
    // command sets.
    EXPECT_FALSE(Enabled("N16"));
    EXPECT_TRUE(Enabled("bttnAddQuestion"));
    EXPECT_EQ(EnabledCommands(), Sorted(kAlways + kAuthor + QStringList{"bttnAddQuestion"}));
}

TEST_F(MainWindow, DeleteAndEditIgnoreThePackageNodeAndNoSelection) {
    Open(WriteThree());
    const TPacketInfo before = *State().CurrentPacket;
    // The second pass clears the selection, which in Qt leaves the current item set. Having a
    // current item is therefore not the same as having a selected question.
    for (bool packageNode : {true, false}) {
        if (packageNode)
            List().SelectNode(List().NodeAt(0));
        else
            List().treeQuestion->clearSelection();
        Click("SpeedButton2");
        Click("SpeedButton5");
        EXPECT_EQ(*State().CurrentPacket, before);
        EXPECT_EQ(TreeTexts(), QStringList({"Три вопроса", "1", "2", "3"}));
        EXPECT_FALSE(State().Modified);
    }
    // Index 0 would be a real question, so -1 is the value that shows no question was bound by the
    // edit command.
    EXPECT_EQ(State().CurrentQuestion, -1);
}

TEST_F(MainWindow, EditBindsTheSelectedQuestion) {
    Open(WriteThree());
    List().SelectNode(List().NodeAt(3));
    Click("N18");
    EXPECT_EQ(State().CurrentQuestion, 2);
}

// Deleting first makes the packet differ from the file, so reading the file back proves that the
// save wrote it. The former question 2 is then expected at index 0.
TEST_F(MainWindow, SaveWritesAnOpenedPackageToItsFileWithoutADialog) {
    const QString file = WriteThree();
    Open(file);
    List().SelectNode(List().NodeAt(1));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    Click("SpeedButton2");
    Click("SpeedButton3");
    EXPECT_TRUE(Scripted().Files->Requests().size() == 1u);  // only the open dialog
    const TPacketInfo saved = ReadPacketFile(file);
    EXPECT_EQ(saved.Number, 2);
    EXPECT_EQ(QuestionText(saved, 0), "Вопрос 2");
    EXPECT_FALSE(State().Modified);
}

// Save as binds the package to the new file: the later plain save through N11 goes there, and the
// first file keeps its three questions.
TEST_F(MainWindow, SaveAsWritesTheNewNameAndTheNextSaveFollowsIt) {
    const QString file = WriteThree();
    Open(file);
    QDir(TempDir()).mkdir("copies");
    // The chosen name has no suffix, yet the file is expected as other.tst.
    Scripted().Files->PushFileName(TempPath("copies/other"));
    Click("N13");
    const QString other = TempPath("copies/other.tst");
    ASSERT_TRUE(QFile::exists(other));
    EXPECT_EQ(State().PacketFileName, other);
    EXPECT_EQ(State().StartDir, TempDir());  // save as leaves it
    // The working directory follows the new file at once, while StartDir changes with the next
    // plain save, as the end of this test shows.
    EXPECT_EQ(QDir::currentPath(), TempPath("copies"));
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Три вопроса"));
    const TFileDialogCall& call = Scripted().Files->Requests().back();
    EXPECT_EQ(call.Kind, TFileDialogKind::Save);
    EXPECT_EQ(call.Request.Filter, QStringLiteral("Файлы тестов (*.tst)"));
    EXPECT_EQ(call.Request.DefaultSuffix, QStringLiteral("tst"));

    List().SelectNode(List().NodeAt(3));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    Click("SpeedButton2");
    Click("N11");
    EXPECT_EQ(ReadPacketFile(other).Number, 2);
    EXPECT_EQ(ReadPacketFile(file).Number, 3);
    EXPECT_EQ(State().StartDir, TempPath("copies"));
}

TEST_F(MainWindow, CancelledSaveDialogsChangeNothing) {
    Open(WriteThree());
    Scripted().Files->PushFileName(std::nullopt);
    Click("N13");
    EXPECT_EQ(State().PacketFileName, TempPath("three.tst"));
    EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files), QStringList({"three.tst"}));
}

// The parent folders do not exist, so the write fails with ENOENT. PacketFileName may change after
// a successful write and not before, or the next save would aim at a file that was never made.
TEST_F(MainWindow, FailedSaveAsKeepsTheOldNameAndShowsTheError) {
    Open(WriteThree());
    Scripted().Files->PushFileName(TempPath("missing/dir/x.tst"));
    Click("N13");
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта"));
    EXPECT_EQ(box.Icon, TMsgIcon::Error);
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Не удалось записать файл «")))
        << box.Text.toStdString();
    // The system's own words follow the Russian sentence.
    EXPECT_TRUE(box.Text.contains(QStringLiteral("Сообщение системы: Unable to write to ")))
        << box.Text.toStdString();
    // The wording for ENOENT depends on the system, so it is fetched at run time.
    EXPECT_TRUE(box.Text.contains(QString::fromUtf8(std::strerror(ENOENT))))
        << box.Text.toStdString();
    EXPECT_TRUE(box.Text.endsWith('.'));
    EXPECT_EQ(State().PacketFileName, TempPath("three.tst"));
}

TEST_F(MainWindow, HelpShowsTheHtmlBesideTestHlpOrTheBuiltInGuide) {
    // A wrong name is planted to show that the command sets the help file afresh. No Test.html
    // exists yet, so the built-in guide is expected.
    State().ApplicationHelpFile = "elsewhere.hlp";
    Click("SpeedButton10");
    ASSERT_EQ(Scripted().Help->Calls().size(), 1u);
    EXPECT_TRUE(Scripted().Help->Calls()[0].BuiltInGuide);
    EXPECT_EQ(State().ApplicationHelpFile, TempDir() + "/Test.hlp");

    QFile html(TempPath("Test.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><body>help</body></html>");
    html.close();
    Click("N21");
    ASSERT_EQ(Scripted().Help->Calls().size(), 2u);
    EXPECT_FALSE(Scripted().Help->Calls()[1].BuiltInGuide);
    // The name passed on still ends in .hlp; the presence of Test.html beside it decides between
    // the file and the guide.
    EXPECT_EQ(Scripted().Help->Calls()[1].File, TempDir() + "/Test.hlp");
    EXPECT_EQ(Scripted().Help->Calls()[1].Context, std::nullopt);
}

// The box is modal, so the checks and the click on OKButton have to run in the second callback,
// while the box is open.
TEST_F(MainWindow, AboutBoxIsModalAndClosesWithOk) {
    bool sawBox = false;
    RunModal([&] { Click("N5"); },
             [&](QWidget* dialog) {
                 sawBox = dialog->objectName() == "AboutBox";
                 EXPECT_EQ(dialog->windowTitle(), QStringLiteral("О программе..."));
                 EXPECT_EQ(Find<QLabel>("ProductName")->text(),
                           QStringLiteral("Название продукта - Ловара"));
                 EXPECT_EQ(Find<QLabel>("Version")->text(), QStringLiteral("Версия 1.0.5"));
                 Click("OKButton");
             });
    // Without this flag the test would pass even if the callback never ran and its checks were
    // skipped.
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(Find<QWidget>("AboutBox")->isHidden());
}

TEST_F(MainWindow, ExitClosesTheMainWindowAndEndsTheRun) {
    int closed = 0;
    QObject::connect(&Main(), &TfrmMain::Closed, [&] { ++closed; });
    Click("N9");
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(Main().isVisible());
}

// A full stop is added when the last character has a higher code than '.' itself, U+002E. The
// hyphen, U+002D, lies just below and gets none; the slash, U+002F, lies just above and gets one,
// as do digits and letters. A closing '.' is not doubled. An empty text stays empty, so the length
// has to be checked before the last character is read.
TEST(DefaultErrorDisplay, AppendsAFullStopAfterCharactersAboveIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Unable to write to x.tst", "Unable to write to x.tst."},
        {"'a' is not a valid integer value", "'a' is not a valid integer value."},
        {"Готово.", "Готово."},
        {"Ошибка", "Ошибка."},
        {"Что?", "Что?."},   // '?' comes after '.' in the code table
        {"Стоп!", "Стоп!"},  // '!' comes before '.'
        {"(скобка)", "(скобка)"},
        {"путь/", "путь/."},
        {"число 1", "число 1."},
        {"дефис -", "дефис -"},
        {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DefaultErrorText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(MainWindow, AnErrorInACommandIsShownAndTheApplicationGoesOn) {
    Scripted().Help->FailNext("Справка недоступна");
    Click("SpeedButton10");
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта"));
    EXPECT_EQ(box.Text, QStringLiteral("Справка недоступна."));
    EXPECT_EQ(box.Icon, TMsgIcon::Error);
    EXPECT_EQ(box.Buttons, unsigned(mbOK));
    Click("SpeedButton10");
    // The failed call is counted too, so the second click brings the number to 2.
    EXPECT_EQ(Scripted().Help->Calls().size(), 2u);
}

}  // namespace
}  // namespace kvelta::test
