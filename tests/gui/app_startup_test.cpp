// Start-up: the windows, their order, the process-wide state and the main
// window's controls as they are before any command.

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/forms.h"
#include "platform/errors.h"
#include "support/app_fixture.h"

namespace kvelta::test {
namespace {

class AppStartup : public TAppFixture {};

TEST_F(AppStartup, CreatesTheSixteenWindowsHiddenInTheirOrder) {
    TApplication& app = StartApplication(false);
    const std::vector<QString> expected = {
        "frmMain",         "PasswordDlg",   "frmQuestionList", "OKBottomDlg",
        "dlgTypeQuestion", "frmSelectText", "AboutBox",        "frmSelectPicture",
        "frmLogin",        "frmTester",     "frmSoot",         "frmPosled",
        "frmOptions",      "frmResult",     "PictureViewer",   "frmDopoln"};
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

// A store that cannot be read at all: the options window's creation fails.
class TBrokenRegistry : public IRegistry {
public:
    bool OpenKey(const std::string&, bool) override {
        throw EKveltaError("Хранилище настроек повреждено");
    }
    std::optional<std::string> ReadString(const std::string&) override { return std::nullopt; }
    void WriteString(const std::string&, const std::string&) override {}
    bool CloseKey() override { return true; }
};

TEST_F(AppStartup, AnErrorDuringStartUpIsShownAndTheRunDoesNotStart) {
    Scripted().Services.Registry = std::make_unique<TBrokenRegistry>();
    TApplication& app = StartApplication(false);
    EXPECT_TRUE(app.StartupFailed());
    EXPECT_FALSE(app.ShouldRun());
    EXPECT_EQ(app.Run(), 1);
    const TShownMessage& box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта"));
    EXPECT_EQ(box.Text, QStringLiteral("Хранилище настроек повреждено."));
    EXPECT_EQ(box.Icon, TMsgIcon::Error);
    EXPECT_FALSE(Main().isVisible());
}

TEST_F(AppStartup, TheWindowsAreDestroyedAtTheEndAndTheOptionsWritten) {
    StartApplication();
    StopApplication();
    EXPECT_TRUE(Scripted().Registry->Keys.contains("\\Software\\KV"));
    EXPECT_EQ(Scripted().Registry->Keys["\\Software\\KV"]["Password"], "0");
}

}  // namespace
}  // namespace kvelta::test
