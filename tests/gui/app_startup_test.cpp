// Start-up: the windows, their order, the process-wide state and the main
// window's controls as they are before any command.

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/forms.h"
#include "support/app_fixture.h"

namespace kvelta::test {
namespace {

class AppStartup : public TAppFixture {};

TEST_F(AppStartup, CreatesTheSixteenWindowsHiddenInTheirOrder) {
    TApplication& app = StartApplication(false);
    const std::vector<QString> expected = {
        "frmMain",       "PasswordDlg", "frmQuestionList", "OKBottomDlg",
        "dlgTypeQuestion", "frmSelectText", "AboutBox",    "frmSelectPicture",
        "frmLogin",      "frmTester",   "frmSoot",         "frmPosled",
        "frmOptions",    "frmResult",   "PictureViewer",   "frmDopoln"};
    EXPECT_EQ(app.CreationOrder(), expected);
    EXPECT_TRUE(app.ShouldRun());

    for (const QString& name : expected) {
        auto* window = Find<QWidget>(name);
        EXPECT_TRUE(window->isHidden()) << name.toStdString();
    }
}

TEST_F(AppStartup, StateTakesItsStartValues) {
    TAppState& state = State();
    EXPECT_EQ(state.CurrentPacket, nullptr);
    EXPECT_EQ(state.PacketFileName, QString());
    EXPECT_EQ(state.StartDir, TempDir());
    EXPECT_EQ(state.LogFileName, TempDir() + "/test.log");
    EXPECT_EQ(state.MainHelpFile, TempDir() + "/Test.hlp");
    EXPECT_EQ(state.ApplicationHelpFile, state.MainHelpFile);
    EXPECT_EQ(state.CurrentQuestion, 0);
    EXPECT_FALSE(state.StudentSession);
    EXPECT_EQ(state.ElapsedMinutes, 0);
    EXPECT_TRUE(state.AskedQuestions.empty());
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Ловара"));
}

}  // namespace
}  // namespace kvelta::test
