// Unsaved work is never lost without asking: exit, the close box, open and
// create ask "Сохранить изменения в пакете?" in author mode when the package
// has changes not yet saved.

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "editors/select_text_page.h"
#include "shell/package_dialog.h"
#include "shell/question_list_panel.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

// Asked() matches this text exactly, so it must equal the program's wording. With any difference
// the count would stay 0, which the tests expecting 0 cannot tell from silence.
const QString kQuestion = QStringLiteral("Сохранить изменения в пакете?");

// Each test starts with three.tst opened from disk and nothing unsaved. A test queues the answers
// and file names first and then clicks, because the boxes and dialogs take them while the click is
// still running. The outcome is read from three places: the package in State(), the file on disk
// and the boxes shown.
class UnsavedChanges : public TAppFixture {
protected:
    void SetUp() override {
        TAppFixture::SetUp();
        // Three questions, so Number is 3 on disk. Change() leaves 2 in memory, and reading the
        // file back as 3 or 2 tells whether a save happened.
        file_ = WritePacketFile(TempPath("three.tst"), MakePacket("Три", "", {0, 1, 2}));
        other_ = WritePacketFile(TempPath("other.tst"), MakePacket("Другой", "", {3}));
        Scripted().Files->PushFileName(file_);
        Click("SpeedButton7");
    }
    // Deletes question 1: a change not yet saved.
    void Change() {
        Forms().frmQuestionList->SelectNode(Forms().frmQuestionList->NodeAt(1));
        Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
        Click("SpeedButton2");
        // A failed ASSERT leaves only this helper, not the calling test, and ClearShown() below is
        // then skipped.
        ASSERT_TRUE(State().Modified);
        // The tests count the boxes about unsaved changes only.
        Scripted().Messages->ClearShown();
    }
    int Asked() {
        int count = 0;
        for (const TShownMessage& box : Scripted().Messages->Shown())
            if (box.Text == kQuestion) ++count;
        return count;
    }
    int Closes() { return closed_; }
    void WatchClose() {
        // Call it once per test: a second connection would count each close twice.
        QObject::connect(&Main(), &TfrmMain::Closed, [this] { ++closed_; });
    }
    QString file_;
    QString other_;
    int closed_ = 0;
};

TEST_F(UnsavedChanges, APackageWithoutChangesIsNeverAskedAbout) {
    WatchClose();
    Scripted().Files->PushFileName(other_);
    Click("N15");
    Click("SpeedButton1");
    // Closing the new-package dialog unconfirmed keeps other.tst open, so the exit below still
    // meets an unchanged package.
    Forms().OKBottomDlg->close();
    Click("N9");
    EXPECT_EQ(Closes(), 1);
    // Stricter than Asked() == 0: a box with any other text fails here too.
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
}

TEST_F(UnsavedChanges, TheQuestionAndItsCancelAbandonOpen) {
    Change();
    Scripted().Messages->PushAnswer(TModalResult::Cancel);
    Click("SpeedButton7");
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Text, kQuestion);
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта - Внимание!"));
    EXPECT_EQ(box.Buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(Scripted().Files->Requests().size(), 1u);  // no second open dialog
    // The deletion is still in memory: cancelling neither reloads the package nor drops the
    // change.
    EXPECT_EQ(State().CurrentPacket->Number, 2);
    EXPECT_TRUE(State().Modified);
}

TEST_F(UnsavedChanges, NoGoesOnWithoutSaving) {
    Change();
    Scripted().Messages->PushAnswer(TModalResult::No);
    Scripted().Files->PushFileName(other_);
    Click("SpeedButton7");
    // The file keeps its three questions although memory held two.
    EXPECT_EQ(ReadPacketFile(file_).Number, 3);
    EXPECT_EQ(State().PacketFileName, other_);
    EXPECT_FALSE(State().Modified);
}

TEST_F(UnsavedChanges, YesSavesFirstThenOpens) {
    Change();
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    // The package already has a file name, so Yes saves without a dialog and this name is left for
    // the open dialog.
    Scripted().Files->PushFileName(other_);
    Click("N15");
    EXPECT_EQ(ReadPacketFile(file_).Number, 2);
    EXPECT_EQ(State().PacketFileName, other_);
    EXPECT_EQ(Asked(), 1);
}

TEST_F(UnsavedChanges, CreateAsksAndACancelledSaveDialogAbandonsIt) {
    // A new package with an added question has no file: Yes asks for a name.
    Click("SpeedButton1");
    Click("OKBtn");
    // The click on bttnAddQuestion opens a modal dialog; the second callback presses Button1 in it
    // while it is up.
    RunModal([&] { Click("bttnAddQuestion"); }, [&](QWidget*) { Click("Button1"); });
    // Filled in and confirmed: a question left as it came would go again.
    TfrmSelectText& page = *Forms().frmSelectText;
    page.Memos[0]->setPlainText(QStringLiteral("a"));
    page.RightAnswerEdit->setText(QStringLiteral("1"));
    page.WeightEdit->setText(QStringLiteral("1"));
    page.Button1->click();
    ASSERT_TRUE(page.isHidden());
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    // No value stands for a cancelled dialog. Yes leads to the save dialog, its cancel stops the
    // save, and the new-package dialog must then stay closed.
    Scripted().Files->PushFileName(std::nullopt);
    Click("SpeedButton1");
    EXPECT_FALSE(Forms().OKBottomDlg->isVisible());
    EXPECT_EQ(State().CurrentPacket->Number, 1);
    EXPECT_TRUE(State().Modified);
}

TEST_F(UnsavedChanges, AFailedSaveAbandonsTheCommand) {
    Change();
    // The folder "gone" is never created, so the write fails with ENOENT, whose system text is
    // checked below.
    State().PacketFileName = TempPath("gone/three.tst");
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Click("SpeedButton7");
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Icon, TMsgIcon::Error);
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Не удалось записать файл «")))
        << box.Text.toStdString();
    // The system's own words follow the Russian sentence.
    EXPECT_TRUE(box.Text.contains(QStringLiteral("Сообщение системы: Unable to write to ")))
        << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QString::fromUtf8(std::strerror(ENOENT))))
        << box.Text.toStdString();
    // The one request is SetUp()'s own: after the failed save the open dialog is not reached.
    EXPECT_EQ(Scripted().Files->Requests().size(), 1u);
    EXPECT_TRUE(State().Modified);
}

TEST_F(UnsavedChanges, ExitAndTheCloseBoxAsk) {
    WatchClose();
    Change();
    Scripted().Messages->PushAnswer(TModalResult::Cancel);
    Click("N9");
    EXPECT_EQ(Closes(), 0);
    EXPECT_TRUE(Main().isVisible());

    Scripted().Messages->PushAnswer(TModalResult::Cancel);
    // close() returns false when the window refuses to close, here because of Cancel.
    EXPECT_FALSE(Main().close());
    EXPECT_EQ(Closes(), 0);

    Scripted().Messages->PushAnswer(TModalResult::No);
    EXPECT_TRUE(Main().close());
    EXPECT_EQ(Closes(), 1);
    EXPECT_EQ(ReadPacketFile(file_).Number, 3);
    // One question per attempt: N9 with Cancel, close() with Cancel, close() with No.
    EXPECT_EQ(Asked(), 3);
}

TEST_F(UnsavedChanges, SavingClearsTheChange) {
    WatchClose();
    Change();
    Click("SpeedButton3");
    EXPECT_FALSE(State().Modified);
    Click("N9");
    EXPECT_EQ(Closes(), 1);
    EXPECT_EQ(Asked(), 0);
}

TEST_F(UnsavedChanges, TestingModeNeverAsks) {
    WatchClose();
    State().StudentSession = true;
    // A drag moves a question in testing mode too, without asking.
    Forms().frmQuestionList->SelectNode(Forms().frmQuestionList->NodeAt(1));
    // The change is made by a drag because Change() deletes a question, which brings up a box of
    // its own.
    Forms().frmQuestionList->treeQuestionDragDrop(Forms().frmQuestionList->NodeAt(2));
    ASSERT_TRUE(State().Modified);
    Scripted().Files->PushFileName(other_);
    Click("SpeedButton7");
    EXPECT_EQ(State().PacketFileName, other_);
    // Opening other.tst replaced the changed package, so the flag is set by hand to try the exit
    // with unsaved work as well.
    State().Modified = true;
    Click("N9");
    EXPECT_EQ(Closes(), 1);
    EXPECT_EQ(Asked(), 0);
}

}  // namespace
}  // namespace kvelta::test
