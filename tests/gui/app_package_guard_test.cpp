// Nothing an author does is lost to another window on the same package, to a
// change made on disk meanwhile, to a crash or to a logout: the lock file, the
// question before a save over somebody else's change, and the recovery copy.
//
// The other program is a real process: this test binary started again with
// GuardChild.Run and the scenario in the environment, holding the package
// until it is killed or sent SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <ctime>

#include "app/package_guard.h"
#include "model/recovery_copy.h"
#include "platform/cp1251.h"
#include "platform/package_lock.h"
#include "platform/qt/model_text.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

const char* const ScenarioVariable = "KVELTA_GUARD_CHILD";

// A change to the package, as an edit leaves it: question 1's text.
void ChangeQuestionOne(TAppState& state, const char* text) {
    state.CurrentPacket->Questions[0].Question = Utf8ToCp1251(text);
    state.Modified = true;
}

QString Question1(const QString& file) { return QuestionText(ReadPacketFile(file), 0); }

class PackageGuard : public TAppFixture {
protected:
    void SetUp() override {
        TAppFixture::SetUp();
        file_ = WritePacketFile(TempPath("geo.tst"), MakePacket("География", "", {0, 2}));
    }
    void TearDown() override {
        if (child_ && child_->state() != QProcess::NotRunning) {
            child_->kill();
            child_->waitForFinished(5000);
        }
        TAppFixture::TearDown();
    }

    void Open(const QString& file) {
        Scripted().Files->PushFileName(file);
        Click("SpeedButton7");
    }
    QString Marker() const { return TempPath("child-ready"); }

    // Starts the other program on `file_` in `scenario`; it writes Marker()
    // once it holds the package.
    void StartChild(const QString& scenario) {
        child_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ScenarioVariable), scenario);
        environment.insert(QStringLiteral("KVELTA_GUARD_PACKAGE"), file_);
        environment.insert(QStringLiteral("KVELTA_GUARD_READY"), Marker());
        // The same data folder, as a second run of the same user has.
        environment.insert(QStringLiteral("KVELTA_GUARD_DATA_HOME"),
                           qEnvironmentVariable("XDG_DATA_HOME"));
        child_->setProcessEnvironment(environment);
        child_->setProcessChannelMode(QProcess::ForwardedChannels);
        child_->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=GuardChild.Run")});
        ASSERT_TRUE(child_->waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(Marker()) && clock.elapsed() < 30000 &&
               child_->state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(Marker())) << "the other program never held the package";
    }
    // Ends the other program with `signal` and waits for it.
    int EndChild(int signal) {
        ::kill(static_cast<pid_t>(child_->processId()), signal);
        EXPECT_TRUE(child_->waitForFinished(20000));
        return child_->exitCode();
    }
    QStringList RecoveryFiles() {
        return QDir(DataDir() + QStringLiteral("/recovery")).entryList(QDir::Files);
    }

    QString file_;
    std::unique_ptr<QProcess> child_;
};

TEST_F(PackageGuard, ASecondProgramLearnsWhoHasThePackageAndMayOnlyReadIt) {
    StartChild(QStringLiteral("hold"));
    const TLockOwner owner = CheckLock(ToPath(file_), 0).Owner;
    ASSERT_EQ(owner.Pid, child_->processId());

    // Cancel leaves everything as it was.
    Scripted().Messages->PushAnswer(TModalResult::Cancel);
    Open(file_);
    const TShownMessage box = Scripted().Messages->Last();
    EXPECT_EQ(box.Caption, QStringLiteral("Квелта - Внимание!"));
    EXPECT_TRUE(box.Text.startsWith(
        QStringLiteral("Пакет «geo.tst» открыт пользователем %1 на компьютере %2 с ")
            .arg(QString::fromStdString(owner.User), QString::fromStdString(owner.Host))))
        << box.Text.toStdString();
    EXPECT_EQ(box.Buttons, unsigned(mbYes | mbCancel));
    EXPECT_FALSE(State().CurrentPacket);

    // Read only: the package opens, the lock stays the other program's.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Open(file_);
    ASSERT_TRUE(State().CurrentPacket);
    EXPECT_TRUE(Main().Guard().ReadOnly());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - География (только для чтения)"));
    EXPECT_EQ(CheckLock(ToPath(file_), 0).Owner, owner);

    // A save asks for another name; the other program's file is refused.
    ChangeQuestionOne(State(), "Моя правка");
    Scripted().Files->PushFileName(file_);
    Click("SpeedButton3");
    EXPECT_EQ(Scripted().Files->Requests().back().Request.Caption,
              QStringLiteral("Сохранить пакет под другим именем"));
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains(QStringLiteral("Пакет не сохранён")));
    EXPECT_EQ(Question1(file_), QStringLiteral("Вопрос 1"));
    EXPECT_TRUE(State().Modified);

    const QString mine = TempPath("geo-mine.tst");
    Scripted().Files->PushFileName(mine);
    Click("SpeedButton3");
    EXPECT_EQ(Question1(mine), QStringLiteral("Моя правка"));
    EXPECT_FALSE(Main().Guard().ReadOnly());
    EXPECT_EQ(State().PacketFileName, mine);
    EXPECT_EQ(CheckLock(ToPath(mine), 0).Owner.Pid, ::getpid());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - География"));

    // The other program, ended, takes its lock with it; ours goes on exit.
    EXPECT_EQ(EndChild(SIGTERM), 0);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(LockFileFor(ToPath(file_)).c_str())));
    StopApplication();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(LockFileFor(ToPath(mine)).c_str())));
}

TEST_F(PackageGuard, ASaveOverAFileChangedOnDiskAsksFirst) {
    Open(file_);
    EXPECT_EQ(CheckLock(ToPath(file_), 0).Holder, TLockHolder::Nobody);  // our own
    ChangeQuestionOne(State(), "Моя правка");

    // The same bytes written again by somebody: nothing to ask about.
    WritePacketFile(file_, MakePacket("География", "", {0, 2}));
    Click("SpeedButton3");
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    EXPECT_EQ(Question1(file_), QStringLiteral("Моя правка"));

    // Another program's change: "Нет" keeps it and the author's work unsaved.
    ChangeQuestionOne(State(), "Вторая правка");
    WritePacketFile(file_, MakePacket("Чужой", "", {0}));
    Scripted().Messages->PushAnswer(TModalResult::No);
    Click("SpeedButton3");
    const TShownMessage box = Scripted().Messages->Last();
    EXPECT_TRUE(box.Text.startsWith(
        QStringLiteral("Файл «geo.tst» изменён на диске после того, как вы его открыли")));
    EXPECT_EQ(box.Buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(ReadPacketFile(file_).Title, Utf8ToCp1251("Чужой"));
    EXPECT_TRUE(State().Modified);

    // "Да" writes over it; the next save has nothing to ask.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Click("SpeedButton3");
    EXPECT_EQ(Question1(file_), QStringLiteral("Вторая правка"));
    EXPECT_FALSE(State().Modified);
    Scripted().Messages->ClearShown();
    ChangeQuestionOne(State(), "Третья правка");
    Click("SpeedButton3");
    EXPECT_TRUE(Scripted().Messages->Shown().empty());

    // A new package in its place lets the file go.
    Click("SpeedButton1");
    Click("OKBtn");
    EXPECT_TRUE(State().PacketFileName.isEmpty());
    EXPECT_FALSE(QFile::exists(QFile::decodeName(LockFileFor(ToPath(file_)).c_str())));
}

TEST_F(PackageGuard, ALockForgottenOnAnotherMachineIsAskedAbout) {
    const TLockOwner other{"Мария Ивановна", "кабинет-12", 4242,
                           static_cast<std::int64_t>(::time(nullptr)) - 2 * StaleLockSeconds};
    QFile lock(QFile::decodeName(LockFileFor(ToPath(file_)).c_str()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::fromStdString(LockText(other)));
    lock.close();

    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Open(file_);
    const TShownMessage box = Scripted().Messages->Last();
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral(
        "Пакет «geo.tst» был открыт пользователем Мария Ивановна на компьютере кабинет-12 с ")))
        << box.Text.toStdString();
    EXPECT_EQ(box.Buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_FALSE(Main().Guard().ReadOnly());
    EXPECT_EQ(CheckLock(ToPath(file_), 0).Owner.Pid, ::getpid());
}

// kill -9 leaves the recovery copy of the last minute; the next start
// offers it ("Да" brings the work back, "Нет" removes it), and the dead
// program's lock is no obstacle.
TEST_F(PackageGuard, AfterKillTheNextStartOffersTheUnsavedWork) {
    for (const TModalResult answer : {TModalResult::No, TModalResult::Yes}) {
        SCOPED_TRACE(answer == TModalResult::Yes ? "Да" : "Нет");
        QFile::remove(Marker());
        StartChild(QStringLiteral("change"));
        EndChild(SIGKILL);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(LockFileFor(ToPath(file_)).c_str())));
        ASSERT_EQ(RecoveryFiles().size(), 2u);

        RestartApplication();
        Scripted().Messages->PushAnswer(answer);
        EXPECT_EQ(Main().OfferRecovery(), answer == TModalResult::Yes);
        EXPECT_EQ(Scripted().Messages->Last().Text.section(u'\n', 0, 0),
                  QStringLiteral("Восстановить несохранённые изменения пакета «geo.tst»?"));
        if (answer == TModalResult::No) {
            EXPECT_TRUE(RecoveryFiles().isEmpty());
            EXPECT_FALSE(State().CurrentPacket);
            continue;
        }
        ASSERT_TRUE(State().CurrentPacket);
        EXPECT_EQ(QuestionText(*State().CurrentPacket, 0), QStringLiteral("Правка до сбоя"));
        EXPECT_EQ(State().PacketFileName, file_);
        EXPECT_TRUE(State().Modified);
        EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - География"));
        // Only this run's own copy is left, and the package is ours.
        EXPECT_EQ(RecoveryFiles().size(), 2u);
        EXPECT_EQ(CheckLock(ToPath(file_), 0).Owner.Pid, ::getpid());
        EXPECT_EQ(Question1(file_), QStringLiteral("Вопрос 1"));  // never written over

        Click("SpeedButton3");
        EXPECT_EQ(Question1(file_), QStringLiteral("Правка до сбоя"));
        EXPECT_TRUE(RecoveryFiles().isEmpty());
    }
}

// SIGTERM (a shutdown, `kill`) with unsaved work: a window that can answer
// asks the unsaved-changes question; with nobody to answer, the work goes
// into the recovery copy and the package file is not touched.
TEST_F(PackageGuard, SigtermAsksOrKeepsTheWorkInTheRecoveryCopy) {
    StartChild(QStringLiteral("answer-yes"));
    EXPECT_EQ(EndChild(SIGTERM), 0);
    EXPECT_EQ(Question1(file_), QStringLiteral("Правка до сбоя"));
    EXPECT_TRUE(RecoveryFiles().isEmpty());

    QFile::remove(Marker());
    WritePacketFile(file_, MakePacket("География", "", {0, 2}));
    StartChild(QStringLiteral("nobody"));
    EXPECT_EQ(EndChild(SIGTERM), 0);
    EXPECT_EQ(Question1(file_), QStringLiteral("Вопрос 1"));
    EXPECT_EQ(RecoveryFiles().size(), 2u);
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    ASSERT_TRUE(Main().OfferRecovery());
    EXPECT_EQ(QuestionText(*State().CurrentPacket, 0), QStringLiteral("Правка до сбоя"));
}

TEST_F(PackageGuard, TheCopyFollowsTheChangesAndNeverTouchesThePackage) {
    EXPECT_EQ(Main().Guard().RecoveryTimer()->interval(), 60 * 1000);
    EXPECT_TRUE(Main().Guard().RecoveryTimer()->isActive());
    Open(file_);
    Main().Guard().WriteRecoveryCopy();
    EXPECT_TRUE(RecoveryFiles().isEmpty());  // nothing unsaved

    ChangeQuestionOne(State(), "Правка");
    Main().Guard().WriteRecoveryCopy();
    EXPECT_EQ(RecoveryFiles().size(), 2u);
    EXPECT_EQ(QFileInfo(Main().Guard().RecoveryCopyFile()).path(), DataDir() + "/recovery");
    EXPECT_EQ(Question1(file_), QStringLiteral("Вопрос 1"));
    EXPECT_EQ(QDir(TempDir()).entryList({QStringLiteral("*.tst")}, QDir::Files),
              QStringList{QStringLiteral("geo.tst")});

    // "Нет" at the close: the work is given up, and so is its copy.
    Scripted().Messages->PushAnswer(TModalResult::No);
    Click("N9");
    EXPECT_TRUE(RecoveryFiles().isEmpty());
}

// The other program of the tests above (skipped unless started by them).
TEST(GuardChild, Run) {
    const QString scenario = qEnvironmentVariable(ScenarioVariable);
    if (scenario.isEmpty()) GTEST_SKIP() << "started only by the PackageGuard tests";
    struct TChild : TAppFixture {
        void TestBody() override {}
        void Go(const QString& scenario) {
            SetUp();
            qputenv("XDG_DATA_HOME", qgetenv("KVELTA_GUARD_DATA_HOME"));
            Scripted().Files->PushFileName(qEnvironmentVariable("KVELTA_GUARD_PACKAGE"));
            Click("SpeedButton7");
            if (scenario != QStringLiteral("hold")) {
                ChangeQuestionOne(State(), "Правка до сбоя");
                // The minute's tick, without waiting a minute.
                Main().Guard().WriteRecoveryCopy();
            }
            if (scenario == QStringLiteral("answer-yes"))
                Scripted().Messages->PushAnswer(TModalResult::Yes);
            QTimer::singleShot(0, [scenario, this] {
                if (scenario == QStringLiteral("nobody")) Main().hide();
                QFile ready(qEnvironmentVariable("KVELTA_GUARD_READY"));
                ready.open(QIODevice::WriteOnly);
            });
            // As the program runs: the signals are read by its message loop.
            EXPECT_EQ(App().Run(), 0);
            TearDown();
        }
    } child;
    child.Go(scenario);
}

}  // namespace
}  // namespace kvelta::test
