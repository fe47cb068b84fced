// Start-up: the windows, their order, the process-wide state and the main
// window's controls as they are before any command.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <csignal>
#include <utility>
#include <vector>

#include "app/termination_signals.h"
#include "platform/errors.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"
#include "ui/forms.h"

namespace kvelta::test {
namespace {

class AppStartup : public TAppFixture {};

TEST_F(AppStartup, CreatesTheSeventeenWindowsHiddenInTheirOrder) {
    TApplication& app = StartApplication(false);
    const std::vector<QString> expected = {
        "frmMain",       "PasswordDlg",    "frmQuestionList",  "OKBottomDlg", "dlgTypeQuestion",
        "frmSelectText", "AboutBox",       "frmSelectPicture", "frmLogin",    "frmTester",
        "frmSoot",       "frmPosled",      "frmOptions",       "frmResult",   "PictureViewer",
        "frmDopoln",     "frmSeveralRight"};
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
    EXPECT_EQ(state.LogFileName, DataPath("test.log"));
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

// A file manager starts the program with the package to open; the message
// loop runs until the test has looked and quits it.
TEST_F(AppStartup, APackageNamedAtStartIsOpenedOnceTheWindowIsUp) {
    struct TCase {
        QString file;
        bool opens;
    };
    const QString good =
        WritePacketFile(TempPath("two.tst"), MakePacket("Два вопроса", "Физика", {2, 0}));
    // A name relative to the folder the program was started in.
    QDir(TempDir()).mkdir("sub");
    WritePacketFile(TempPath("sub/rel.tst"), MakePacket("Два вопроса", "Физика", {2, 0}));
    for (const TCase& c :
         {TCase{good, true}, TCase{"sub/rel.tst", true},
          TCase{TestData("shell_bad_type.tst"), false}, TCase{TempPath("missing.tst"), false}}) {
        QDir::setCurrent(TempDir());
        const QString absolute = QFileInfo(c.file).absoluteFilePath();
        TApplication& app = StartApplication(false);
        bool shown = false;
        QTimer::singleShot(0, &Main(), [&] {
            QTimer::singleShot(0, &Main(), [&] {
                shown = Main().isVisible();
                QCoreApplication::quit();
            });
        });
        EXPECT_EQ(app.Run(c.file), 0);
        EXPECT_TRUE(shown);
        if (c.opens) {
            ASSERT_NE(State().CurrentPacket, nullptr);
            EXPECT_EQ(State().CurrentPacket->Number, 2);
            EXPECT_EQ(State().PacketFileName, absolute);
            EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Два вопроса"));
            EXPECT_TRUE(Enabled("SpeedButton3"));
        } else {
            EXPECT_EQ(State().CurrentPacket, nullptr) << c.file.toStdString();
            EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::Error);
            if (c.file.endsWith(QStringLiteral("missing.tst"))) {
                EXPECT_EQ(Scripted().Messages->Last().Text,
                          QStringLiteral("Файл пакета «%1» не найден.").arg(c.file));
            }
        }
        StopApplication();
    }
}

TEST_F(AppStartup, TheWindowsAreDestroyedAtTheEndAndTheOptionsWritten) {
    StartApplication();
    StopApplication();
    EXPECT_TRUE(Scripted().Registry->Keys.contains("\\Software\\KV"));
    EXPECT_EQ(Scripted().Registry->Keys["\\Software\\KV"]["Password"], "0");
}

}  // namespace
}  // namespace kvelta::test

namespace kvelta::test {
namespace {

// A real signal reaches the message loop as an event: the first is a request,
// the next within a few seconds insists; SIGHUP is taken like SIGTERM, and
// with the object gone the program's own handling is back.
TEST(TerminationSignals, ARealSignalArrivesThroughTheMessageLoop) {
    std::vector<std::pair<int, bool>> seen;
    {
        TTerminationSignals signals_;
        ASSERT_TRUE(signals_.Installed());
        QObject::connect(&signals_, &TTerminationSignals::EndRequested,
                         [&](int signal, bool insisted) { seen.emplace_back(signal, insisted); });
        ASSERT_EQ(::raise(SIGTERM), 0);
        // The handler only wrote to the socket pair: nothing yet.
        EXPECT_TRUE(seen.empty());
        for (int i = 0; i < 50 && seen.empty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(::raise(SIGHUP), 0);
        for (int i = 0; i < 50 && seen.size() < 2; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{SIGTERM, false}, {SIGHUP, true}}));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);

    EXPECT_FALSE(SignalInsists(-1, 0));
    EXPECT_TRUE(SignalInsists(1000, 1000 + InsistSeconds * 1000));
    EXPECT_FALSE(SignalInsists(1000, 1001 + InsistSeconds * 1000));
}

}  // namespace
}  // namespace kvelta::test
