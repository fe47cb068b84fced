// The start-up access step: a run without a password is in author mode; with
// one, the password dialog gives author mode, testing mode or the end of the
// run. Each mode is checked by the commands it leaves after a package opens.

#include <gtest/gtest.h>
#include <sodium.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "settings/options.h"
#include "settings/options_window.h"
#include "settings/password_dialog.h"
#include "settings/registry.h"
#include "settings_test_support.h"
#include "ui/app_state.h"

namespace kvelta::test {
namespace {

const char* const KeyPath = "\\Software\\KV";

enum class TMode { Author, Testing };

class AccessTest : public TAppFixture {
protected:
    // Password asked, with `passString` stored as given (plain or hashed).
    void PresetPassword(const std::string& passString, bool studentMode) {
        TStoredValues values =
            StoredValues("0", "0", "0", "1", "1", "1", "", studentMode ? "1" : "0");
        values["PassString"] = passString;
        Scripted().Registry->Keys[KeyPath] = values;
    }

    TStoredValues& Stored() { return Scripted().Registry->Keys[KeyPath]; }

    // Starts the run; `drive` gets the password dialog.
    void StartWithDialog(const std::function<void(TPasswordDlg*)>& drive) {
        RunModal([this] { StartApplication(); },
                 [&](QWidget* modal) {
                     auto* dialog = qobject_cast<TPasswordDlg*>(modal);
                     ASSERT_NE(dialog, nullptr) << modal->objectName().toStdString();
                     drive(dialog);
                 });
    }

    // The dialog's controls. While it is up the application is still being
    // built, so only the dialog and the free helpers may be touched.
    QLineEdit* Field(QWidget* dialog) { return In<QLineEdit>(dialog, "Password"); }
    void Type(QWidget* dialog, const QString& text) { TypeInto(Field(dialog), text); }
    void Ok(QWidget* dialog) { ClickIn(dialog, "Button1"); }
    void Tick(QWidget* dialog) { ClickIn(dialog, "StudentCheckBox"); }
    // Past the longest wait a wrong try leaves, so the next try is checked.
    void WaitOut() { Scripted().Monotonic->Step(TPasswordWaits::LongestWaitMs); }

    // The main window's own command of that name (editing pages have popup
    // items with the same names).
    bool Cmd(const QString& name) { return Main().IsCommandEnabled(name); }

    void ExpectCommandsAtStart(TMode mode) {
        for (const QString& name : AlwaysAvailable) EXPECT_TRUE(Cmd(name)) << name.toStdString();
        for (const QString& name : AuthorCommands)
            EXPECT_EQ(Cmd(name), mode == TMode::Author) << name.toStdString();
        for (const QString& name : PackageCommands) EXPECT_FALSE(Cmd(name)) << name.toStdString();
    }

    // Opens a package of three questions and checks the commands of the mode.
    void ExpectCommandsAfterOpening(TMode mode) {
        const QString file = TempPath("access.tst");
        WriteTestPackage(file, 3);
        Scripted().Files->PushFileName(file);
        Click("SpeedButton7");
        ASSERT_TRUE(State().CurrentPacket);
        EXPECT_EQ(State().CurrentPacket->Number, 3);
        for (const QString& name : AlwaysAvailable) EXPECT_TRUE(Cmd(name)) << name.toStdString();
        for (const QString& name : AuthorCommands)
            EXPECT_EQ(Cmd(name), mode == TMode::Author) << name.toStdString();
        for (const QString& name : PackageCommands) {
            const bool expected = mode == TMode::Author || name == QStringLiteral("SpeedButton13");
            EXPECT_EQ(Cmd(name), expected) << name.toStdString();
        }
    }

    void ExpectEnded() {
        EXPECT_TRUE(State().TerminateRequested);
        EXPECT_FALSE(App().ShouldRun());
        EXPECT_FALSE(Main().isVisible());
        EXPECT_FALSE(State().StudentSession);
        for (const QString& name : AuthorCommands) EXPECT_FALSE(Cmd(name)) << name.toStdString();
    }

    void ExpectWrongPasswordQuestion(const TShownMessage& shown) {
        EXPECT_EQ(shown.Caption, QStringLiteral("Предупреждение!"));
        EXPECT_EQ(shown.Text, QStringLiteral("Вы ввели неправильный пароль. Попробуете ещё раз?"));
        EXPECT_EQ(shown.Icon, TMsgIcon::None);
        EXPECT_EQ(shown.Buttons, unsigned{mbYes | mbNo});
    }
};

TEST_F(AccessTest, WithoutPasswordTheRunIsInAuthorModeWithoutADialog) {
    Scripted().Registry->Keys[KeyPath] = StoredValues("0", "0", "0", "1", "1", "0", "секрет", "1");
    StartApplication();
    EXPECT_TRUE(App().ShouldRun());
    EXPECT_FALSE(Forms().PasswordDlg->isVisible());
    EXPECT_FALSE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Author);
    ExpectCommandsAfterOpening(TMode::Author);
}

TEST_F(AccessTest, FirstRunWithoutAStoreIsInAuthorMode) {
    StartApplication();
    EXPECT_EQ(State().ProgramOptions, DefaultOptions());
    ExpectCommandsAtStart(TMode::Author);
}

TEST_F(AccessTest, RightPasswordGivesAuthorMode) {
    PresetPassword(HashPassword(Cp("Учитель-1")), true);
    StartWithDialog([&](TPasswordDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Введите пароль"));
        EXPECT_EQ(Field(dialog)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(Field(dialog)->text().isEmpty());
        EXPECT_FALSE(In<QCheckBox>(dialog, "StudentCheckBox")->isChecked());
        EXPECT_TRUE(In<QPushButton>(dialog, "Button1")->isDefault());
        // Nothing is unlocked while the dialog is up, and the main window waits.
        for (const QString& name : AuthorCommands)
            EXPECT_FALSE(FindControl<TfrmMain>(QStringLiteral("frmMain"))->IsCommandEnabled(name))
                << name.toStdString();
        EXPECT_FALSE(FindControl<QWidget>(QStringLiteral("frmMain"))->isVisible());
        Type(dialog, QStringLiteral("Учитель-1"));
        Ok(dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(Field(dialog)->text().isEmpty());  // the typed password is not kept
    });
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    EXPECT_TRUE(App().ShouldRun());
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Author);
    ExpectCommandsAfterOpening(TMode::Author);
}

TEST_F(AccessTest, EmptyStoredPasswordIsPassedWithAnEmptyField) {
    PresetPassword("", false);
    StartWithDialog([&](TPasswordDlg* dialog) { Ok(dialog); });
    EXPECT_TRUE(App().ShouldRun());
    ExpectCommandsAtStart(TMode::Author);
    StopApplication();
    // A plain password is stored hashed from this end of the run on.
    EXPECT_TRUE(IsHashedPassword(Stored()["PassString"]));
    EXPECT_TRUE(PasswordMatches("", Stored()["PassString"]));
}

TEST_F(AccessTest, ComparisonIsExact) {
    // Plain (set by hand) and hashed stored forms compare the same way.
    const std::string stored[] = {Cp("Пароль"), HashPassword(Cp("Пароль"))};
    const QString wrong[] = {QStringLiteral("пароль"),  QStringLiteral("ПАРОЛЬ"),
                             QStringLiteral("Пароль "), QStringLiteral(" Пароль"),
                             QStringLiteral("Парол"),   QStringLiteral("Пароль☃")};
    for (const std::string& passString : stored) {
        SCOPED_TRACE(IsHashedPassword(passString) ? "hashed" : "plain");
        StopApplication();  // the previous run writes its options; prepare the store after it
        PresetPassword(passString, false);
        Scripted().Messages->ClearShown();
        StartWithDialog([&](TPasswordDlg* dialog) {
            for (const QString& entry : wrong) {
                WaitOut();
                Scripted().Messages->PushAnswer(TModalResult::Yes);
                Retype(Field(dialog), entry);
                In<QWidget>(dialog, "Button1")->setFocus();
                Ok(dialog);
                EXPECT_TRUE(dialog->isVisible()) << entry.toStdString();
                // The text stays, to be corrected, and the field gets the focus back.
                EXPECT_EQ(Field(dialog)->text(), entry);
                EXPECT_EQ(dialog->focusWidget(), Field(dialog));
            }
            WaitOut();
            Retype(Field(dialog), QStringLiteral("Пароль"));
            Ok(dialog);
            EXPECT_FALSE(dialog->isVisible());
        });
        const auto& shown = Scripted().Messages->Shown();
        ASSERT_EQ(shown.size(), std::size(wrong));
        for (const TShownMessage& message : shown) ExpectWrongPasswordQuestion(message);
        EXPECT_TRUE(App().ShouldRun());
        ExpectCommandsAtStart(TMode::Author);
    }
}

TEST_F(AccessTest, WrongPasswordAnsweredNoEndsTheRunAndWritesTheOptions) {
    const std::string hashed = HashPassword(Cp("верный"));
    PresetPassword(hashed, true);
    const TStoredValues before = Stored();
    StartWithDialog([&](TPasswordDlg* dialog) {
        Scripted().Messages->PushAnswer(TModalResult::Yes);
        Type(dialog, QStringLiteral("первый"));
        Ok(dialog);
        WaitOut();
        Scripted().Messages->PushAnswer(TModalResult::No);
        Retype(Field(dialog), QStringLiteral("второй"));
        Ok(dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(Field(dialog)->text().isEmpty());
    });
    ASSERT_EQ(Scripted().Messages->Shown().size(), 2u);
    ExpectWrongPasswordQuestion(Scripted().Messages->Shown()[1]);
    ExpectEnded();
    StopApplication();
    EXPECT_EQ(Stored(), before);
}

TEST_F(AccessTest, CancelEscAndCloseBoxEndTheRun) {
    struct TCase {
        const char* how;
        std::function<void(TPasswordDlg*)> close;
    } cases[] = {
        {"Отмена", [](TPasswordDlg* dialog) { ClickIn(dialog, "CancelBtn"); }},
        {"Esc", [](TPasswordDlg* dialog) { PressKey(dialog, Qt::Key_Escape); }},
        {"close box", [](TPasswordDlg* dialog) { dialog->close(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.how);
        // A plain password, to see that the end of the run is a normal one.
        Scripted().Registry->Keys[KeyPath] =
            StoredValues("1", "1", "12", "0", "0", "1", "abc", "1");
        StartWithDialog([&](TPasswordDlg* dialog) {
            Type(dialog, QStringLiteral("abc"));
            c.close(dialog);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_TRUE(Field(dialog)->text().isEmpty());
        });
        EXPECT_TRUE(Scripted().Messages->Shown().empty());
        ExpectEnded();
        StopApplication();
        TStoredValues stored = Stored();
        EXPECT_TRUE(PasswordMatches("abc", stored["PassString"]));
        EXPECT_TRUE(IsHashedPassword(stored["PassString"]));
        stored.erase("PassString");
        TStoredValues expected = StoredValues("1", "1", "12", "0", "0", "1", "", "1");
        expected.erase("PassString");
        EXPECT_EQ(stored, expected);
    }
}

// The start-up password is the teacher's password: each wrong try makes the
// next one wait longer, a try made too early is not looked at (the right
// password included), and the right one starts the count afresh.
TEST_F(AccessTest, EachWrongTryMakesTheNextOneWaitLonger) {
    PresetPassword(HashPassword(Cp("учитель")), false);
    StartWithDialog([&](TPasswordDlg* dialog) {
        auto* wait = In<QLabel>(dialog, "WaitLabel");
        EXPECT_FALSE(wait->isVisible());
        const auto wrongTry = [&](const char* expected) {
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            Retype(Field(dialog), QStringLiteral("ученик"));
            Ok(dialog);
            EXPECT_TRUE(wait->isVisible());
            EXPECT_EQ(wait->text(), QString::fromUtf8(expected));
        };
        wrongTry("Следующая попытка через 1 с");
        ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);

        Scripted().Monotonic->Step(999);
        Retype(Field(dialog), QStringLiteral("учитель"));
        Ok(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Scripted().Messages->Shown().size(), 1u);
        EXPECT_EQ(Field(dialog)->text(), QStringLiteral("учитель"));
        EXPECT_EQ(dialog->focusWidget(), Field(dialog));

        Scripted().Monotonic->Step(1);
        wrongTry("Следующая попытка через 2 с");
        Scripted().Monotonic->Step(1500);
        // The countdown on the screen follows the clock by itself.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return wait->text() == QStringLiteral("Следующая попытка через 1 с"); }, 2000));
        Scripted().Monotonic->Step(500);
        wrongTry("Следующая попытка через 4 с");
        EXPECT_EQ(Scripted().Messages->Shown().size(), 3u);

        Scripted().Monotonic->Step(4000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wait->isVisible(); }, 2000));
        Retype(Field(dialog), QStringLiteral("учитель"));
        Ok(dialog);
        EXPECT_FALSE(dialog->isVisible());
    });
    ExpectCommandsAtStart(TMode::Author);
    EXPECT_EQ(State().TeacherPasswordWaits.WrongTries(), 0);
}

TEST_F(AccessTest, TestingModeWhenAllowedIgnoresThePasswordField) {
    PresetPassword(HashPassword(Cp("учитель")), true);
    StartWithDialog([&](TPasswordDlg* dialog) {
        Type(dialog, QStringLiteral("учитель"));  // even the right password
        Tick(dialog);
        Ok(dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(Field(dialog)->text().isEmpty());
    });
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    EXPECT_TRUE(App().ShouldRun());
    EXPECT_TRUE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Testing);
    ExpectCommandsAfterOpening(TMode::Testing);
}

TEST_F(AccessTest, TestingModeRefusedKeepsTheDialogForThePassword) {
    PresetPassword(HashPassword(Cp("учитель")), false);
    StartWithDialog([&](TPasswordDlg* dialog) {
        Type(dialog, QStringLiteral("чепуха"));
        Tick(dialog);
        Ok(dialog);
        EXPECT_TRUE(dialog->isVisible());
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Caption, QStringLiteral("Квелта"));
        EXPECT_EQ(shown.Text, QStringLiteral("Вход в режиме ученика запрещён!"));
        EXPECT_EQ(shown.Icon, TMsgIcon::Information);
        EXPECT_EQ(shown.Buttons, unsigned{mbOK});
        // The password field was not looked at: no question about it.
        EXPECT_EQ(Scripted().Messages->Shown().size(), 1u);

        Tick(dialog);
        Retype(Field(dialog), QStringLiteral("учитель"));
        Ok(dialog);
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_FALSE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Author);
    ExpectCommandsAfterOpening(TMode::Author);
}

TEST_F(AccessTest, EnterPressesOkAndF1OpensTheDialogsHelp) {
    PresetPassword(Cp("x"), false);
    StartWithDialog([&](TPasswordDlg* dialog) {
        PressKey(Field(dialog), Qt::Key_F1);
        ASSERT_EQ(Scripted().Help->Calls().size(), 1u);
        EXPECT_TRUE(Scripted().Help->Calls().back().BuiltInGuide);
        EXPECT_EQ(Scripted().Help->Calls().back().Section, QStringLiteral("password"));
        EXPECT_TRUE(dialog->isVisible());
        // A wrong password on Enter is asked about as on OK.
        Type(dialog, QStringLiteral("y"));
        Scripted().Messages->PushAnswer(TModalResult::Yes);
        PressKey(Field(dialog), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        WaitOut();
        Retype(Field(dialog), QStringLiteral("x"));
        PressKey(Field(dialog), Qt::Key_Enter);
        EXPECT_FALSE(dialog->isVisible());
    });
    ExpectCommandsAtStart(TMode::Author);
}

// A newcomer's road: set a password and student entry in the options, then
// restart into testing mode, open the example package and only start a test;
// a restart with the password gives author mode again.
TEST_F(AccessTest, PasswordSetInTheOptionsActsFromTheNextRun) {
    StartApplication();
    ExpectCommandsAtStart(TMode::Author);
    RunModal([this] { Click("SpeedButton8"); },
             [&](QWidget* options) {
                 ClickIn(options, "PassCheckBox");
                 TypeInto(In<QLineEdit>(options, "PassEdit"), QStringLiteral("Ловара 2"));
                 TypeInto(In<QLineEdit>(options, "PassPodEdit"), QStringLiteral("Ловара 2"));
                 ClickIn(options, "StudentCheckBox");
                 ClickIn(options, "Button3");
             });
    ASSERT_TRUE(State().ProgramOptions.Password);
    // Still author mode in this run.
    ExpectCommandsAtStart(TMode::Author);

    RunModal([this] { RestartApplication(); },
             [&](QWidget* dialog) {
                 Tick(dialog);
                 Ok(dialog);
             });
    EXPECT_TRUE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Testing);
    Scripted().Files->PushFileName(ExamplePackage(QStringLiteral("geography.tst")));
    Click("SpeedButton7");
    ASSERT_TRUE(State().CurrentPacket);
    ASSERT_GT(State().CurrentPacket->Number, 0);
    for (const QString& name : AuthorCommands + PackageCommands)
        EXPECT_EQ(Cmd(name), name == QStringLiteral("SpeedButton13")) << name.toStdString();

    RunModal([this] { RestartApplication(); },
             [&](QWidget* dialog) {
                 Type(dialog, QStringLiteral("Ловара 2"));
                 Ok(dialog);
             });
    EXPECT_FALSE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Author);
}

TEST_F(AccessTest, AWeakerHashIsReplacedAtTheRightPassword) {
    const std::string password = Cp("Учитель-1");
    char weak[crypto_pwhash_STRBYTES];
    ASSERT_EQ(
        crypto_pwhash_str_alg(weak, password.data(), password.size(), 1,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13),
        0);
    PresetPassword(weak, false);
    StartWithDialog([&](TPasswordDlg* dialog) {
        Type(dialog, QStringLiteral("Учитель-1"));
        Ok(dialog);
    });
    ExpectCommandsAtStart(TMode::Author);
    const std::string renewed = State().ProgramOptions.PassString;
    EXPECT_NE(renewed, std::string(weak));
    EXPECT_FALSE(PasswordNeedsRehash(renewed));
    EXPECT_TRUE(PasswordMatches(password, renewed));
    StopApplication();
    EXPECT_EQ(Stored()["PassString"], renewed);
}

TEST_F(AccessTest, ADamagedHashIsSaidAndOpensNothing) {
    // Checking this one would take minutes per try; it is refused at once.
    PresetPassword("$argon2id$v=19$m=65536,t=20000000,p=1$c29tZXNhbHQ$ZGlnZXN0ZGlnZXN0", true);
    StartWithDialog([&](TPasswordDlg* dialog) {
        Type(dialog,
             QStringLiteral("$argon2id$v=19$m=65536,t=20000000,p=1$c29tZXNhbHQ$ZGlnZXN0ZGlnZXN0"));
        Ok(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(Scripted().Messages->Last().Text.contains(QStringLiteral("повреждён")));
        // Testing mode needs no password and still works.
        Tick(dialog);
        Ok(dialog);
    });
    EXPECT_TRUE(State().StudentSession);
    ExpectCommandsAtStart(TMode::Testing);
    StopApplication();
    // Kept as it is: a hash is never hashed again as if it were a password.
    EXPECT_EQ(Stored()["PassString"],
              "$argon2id$v=19$m=65536,t=20000000,p=1$c29tZXNhbHQ$ZGlnZXN0ZGlnZXN0");
}

TEST_F(AccessTest, AStoreThatIsNotAFileStopsTheStart) {
    // A folder in the store's place: read as "no options" it would give a run
    // without a password.
    const QString store = TempPath(QStringLiteral("registry.ini"));
    ASSERT_TRUE(QDir().mkpath(store));
    Scripted().Services.Registry = std::make_unique<TIniRegistry>(store.toStdString());
    App();
    EXPECT_TRUE(App().StartupFailed());
    EXPECT_FALSE(App().ShouldRun());
    const TShownMessage& shown = Scripted().Messages->Last();
    EXPECT_EQ(shown.Icon, TMsgIcon::Error);
    EXPECT_TRUE(shown.Text.contains(store)) << shown.Text.toStdString();
    EXPECT_TRUE(shown.Text.contains(QStringLiteral("не является обычным файлом")));
    EXPECT_TRUE(QFileInfo(store).isDir());
}

TEST_F(AccessTest, ScreenshotOfThePasswordDialog) {
    PresetPassword("", false);
    const QString dir = qEnvironmentVariable("KVELTA_SCREENSHOT_DIR");
    StartWithDialog([&](TPasswordDlg* dialog) {
        Type(dialog, QStringLiteral("секрет"));
        const QPixmap shot = dialog->grab();
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty()) shot.save(QDir(dir).filePath(QStringLiteral("password_dialog.png")));
        ClickIn(dialog, "CancelBtn");
    });
    ExpectEnded();
}

}  // namespace
}  // namespace kvelta::test
