// The options window over ProgramOptions and the store: what OK, "Отмена" and
// the close box keep, the password fields, the time field's check, and the
// write at the end of the run.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "settings/options.h"
#include "settings/options_window.h"
#include "settings_test_support.h"
#include "ui/app_state.h"

namespace kvelta::test {
namespace {

// Drives the options window through clicks, key presses and direct widget calls, then compares the
// controls, State().ProgramOptions and the values stored under this key. A test that needs
// prepared values puts them in with Preset before the run starts, since they are read at start-up.
// WithOptionsWindow opens the window and runs the test's steps while it is up, and the steps leave
// it by a button, a key or close(). StopApplication then ends the run, and the store is read again
// to see what was written. The scripted registry outlives that run, so a test can open the window
// in a second run over the same values.
const char* const KeyPath = "\\Software\\KV";

// Keeps no state of its own: the helpers go back to the scripted registry or to Forms() at each
// call, so they work the same before and after a restart inside one test.
class OptionsWindowTest : public TAppFixture {
protected:
    // A run with no password, so the author can open the window.
    void Preset(const TStoredValues& values) { Scripted().Registry->Keys[KeyPath] = values; }

    // Gives a reference into the live store, so later writes show through it; a test that needs an
    // earlier picture must copy it first. Indexing the map by a missing name adds that name with
    // an empty string, so a value that was not written fails the comparison with "1" or "20" and
    // does not stop the test.
    TStoredValues& Stored() { return Scripted().Registry->Keys[KeyPath]; }

    // Opens the window by "Настройки" and lets `drive` act on it.
    void WithOptionsWindow(const std::function<void(TfrmOptions*)>& drive) {
        // Comes before RunModal so that the click is made on a running application and start-up
        // stays outside the modal step.
        App();
        RunModal([this] { Click("SpeedButton8"); },
                 [&](QWidget* modal) {
                     // The assertion below returns from this lambda alone. If another dialog came
                     // up, `drive` is skipped and the dialog's object name is printed.
                     auto* window = qobject_cast<TfrmOptions*>(modal);
                     ASSERT_NE(window, nullptr) << modal->objectName().toStdString();
                     drive(window);
                 });
    }

    // Controls of the options window.
    template <typename T>
    T* Control(const char* name) {
        // The form is fetched at each call, and its controls can still be read after the window
        // has closed, which several tests do right after pressing OK. A missing control or one of
        // another type throws from In, so callers need no null check.
        return In<T>(Forms().frmOptions, name);
    }
    // Button3 is OK, Button2 is "Отмена" and Button1 is help. A check box is toggled by this, so
    // the result depends on the state it had; a disabled control fails the test.
    void Press(const char* name) { ClickIn(Forms().frmOptions, name); }

    // Starts a run whose password dialog is passed with `password`. Only the
    // dialog is touched while it is up: the application is still being built.
    void StartPassing(const QString& password) {
        // The controls are looked up in the dialog that RunModal hands over, not through Forms(),
        // because the forms may not exist yet at this point.
        RunModal([this] { StartApplication(); },
                 [&](QWidget* dialog) {
                     TypeInto(In<QLineEdit>(dialog, "Password"), password);
                     ClickIn(dialog, "Button1");
                 });
    }
    bool Checked(const char* name) { return Control<QAbstractButton>(name)->isChecked(); }
    QString Text(const char* name) { return Control<QLineEdit>(name)->text(); }
};

// The arguments are positional: question mode, use time, time count, log, help, password, password
// string, student mode. Here the time limit is on at 15, the log is off, help is on, and student
// mode is on although the password is off.
const TStoredValues Prepared = StoredValues("0", "1", "15", "0", "1", "0", "", "1");

TEST_F(OptionsWindowTest, ShowsTheStoredOptionsAndOkWithoutChangesKeepsThem) {
    TStoredValues prepared = Prepared;
    // Set after StoredValues, which expects UTF-8 text and converts it; the hash is stored
    // directly. With a hash in place the whole map can be compared at the end.
    prepared["PassString"] = HashPassword(Cp("тайна"));
    Preset(prepared);
    // A copy, not a reference, so that it can show whether OK changed anything.
    const TOptions before = State().ProgramOptions;
    EXPECT_TRUE(before.UseTime);
    EXPECT_EQ(before.TimeCount, 15);

    WithOptionsWindow([&](TfrmOptions* window) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Настройки"));
        EXPECT_EQ(Control<QTabWidget>("PageControl1")->currentIndex(), 0);
        EXPECT_EQ(window->PoradokItemIndex(), 0);
        EXPECT_TRUE(Checked("TimeCheckBox"));
        EXPECT_EQ(Text("TimeEdit"), QStringLiteral("15"));
        EXPECT_TRUE(Control<QLineEdit>("TimeEdit")->isEnabled());
        EXPECT_TRUE(Control<QLabel>("Label3")->isEnabled());
        EXPECT_FALSE(Checked("LogCheckBox"));
        EXPECT_TRUE(Checked("HelpCheckBox"));
        EXPECT_FALSE(Checked("PassCheckBox"));
        // The stored password is never shown.
        EXPECT_TRUE(Text("PassEdit").isEmpty());
        EXPECT_TRUE(Text("PassPodEdit").isEmpty());
        // Disabled with the password box, but keeping its value.
        EXPECT_TRUE(Checked("StudentCheckBox"));
        // Student mode is ticked in the store, yet its box is disabled because the password box is
        // off: the tick and the enabled state are independent.
        for (const char* name : {"PassEdit", "PassPodEdit", "StudentCheckBox", "Label2", "Label4"})
            EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
        Press("Button3");
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(State().ProgramOptions, before);
    EXPECT_TRUE(Scripted().Messages->Shown().empty());

    StopApplication();
    EXPECT_EQ(Stored(), prepared);  // a hashed password is written back as it was
}

// No Preset here, so the run starts with an empty key. The window is left by "Отмена", which shows
// that the defaults get to the store through the end of the run and not through OK.
TEST_F(OptionsWindowTest, FirstRunTakesTheDefaultsAndWritesThemAtTheEnd) {
    WithOptionsWindow([&](TfrmOptions* window) {
        EXPECT_EQ(window->PoradokItemIndex(), 0);
        EXPECT_FALSE(Checked("TimeCheckBox"));
        EXPECT_EQ(Text("TimeEdit"), QStringLiteral("0"));
        EXPECT_FALSE(Control<QLineEdit>("TimeEdit")->isEnabled());
        EXPECT_TRUE(Checked("LogCheckBox"));
        EXPECT_TRUE(Checked("HelpCheckBox"));
        EXPECT_FALSE(Checked("PassCheckBox"));
        EXPECT_FALSE(Checked("StudentCheckBox"));
        Press("Button2");
    });
    EXPECT_EQ(State().ProgramOptions, DefaultOptions());
    StopApplication();
    // Works on a copy, because PassString is checked by matching and then erased, leaving values
    // that can be compared with literals. The empty password is stored as a hash, not as an empty
    // string.
    TStoredValues stored = Stored();
    const std::string passString = stored["PassString"];
    EXPECT_TRUE(IsHashedPassword(passString));
    EXPECT_TRUE(PasswordMatches("", passString));
    stored.erase("PassString");
    EXPECT_EQ(stored, (TStoredValues{{"QuestionMode", "0"},
                                     {"UseTime", "0"},
                                     {"TimeCount", "0"},
                                     {"AddToLog", "1"},
                                     {"UseHelp", "1"},
                                     {"Password", "0"},
                                     {"StudentMode", "0"},
                                     {"ExamMode", "0"},
                                     {"ResultsStore", ""},
                                     {"ShowRightAnswers", "0"},
                                     {"HighContrast", "0"},
                                     {"Navigation", "0"},
                                     {"DataFolder", ""},
                                     {"ClassServer", ""}}));
}

// OK writes the store at once: a crash or a logout later in the run must
// not lose what the teacher set.
TEST_F(OptionsWindowTest, TimeOfTwentyMinutesReachesTheStoreOnOk) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    WithOptionsWindow([&](TfrmOptions*) {
        Press("TimeCheckBox");
        EXPECT_TRUE(Control<QLineEdit>("TimeEdit")->isEnabled());
        EXPECT_TRUE(Control<QLabel>("Label3")->isEnabled());
        // Retype clears the "0" that the field shows; plain typing would add the digits to it.
        Retype(Control<QLineEdit>("TimeEdit"), QStringLiteral("20"));
        Press("Button3");
    });
    EXPECT_TRUE(State().ProgramOptions.UseTime);
    EXPECT_EQ(State().ProgramOptions.TimeCount, 20);
    // Read while the run is still going, so this can pass only if OK itself wrote the store. The
    // same checks after StopApplication show that the final write does not undo it.
    EXPECT_EQ(Stored()["UseTime"], "1");
    EXPECT_EQ(Stored()["TimeCount"], "20");
    StopApplication();
    EXPECT_EQ(Stored()["UseTime"], "1");
    EXPECT_EQ(Stored()["TimeCount"], "20");
}

TEST_F(OptionsWindowTest, ExamModeTickReachesTheStoreAtTheEnd) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_FALSE(Checked("ExamCheckBox"));
        Press("ExamCheckBox");
        Press("Button3");
    });
    EXPECT_TRUE(State().ProgramOptions.ExamMode);
    StopApplication();
    EXPECT_EQ(Stored()["ExamMode"], "1");
    // The previous run has been stopped, so this opening starts a new one and the tick must come
    // from the store.
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_TRUE(Checked("ExamCheckBox"));
        Press("Button2");
    });
}

TEST_F(OptionsWindowTest, OptionsTheAccountMayNotChangeAreLeftAsTheyAre) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "$argon2id$stand-in", "0"));
    // Set before the first opening, so the whole run, from start-up to the final write, sees a
    // store it may not change.
    Scripted().Registry->ReadOnly = true;
    const TStoredValues before = Stored();
    WithOptionsWindow([&](TfrmOptions* window) {
        Press("TimeCheckBox");
        Retype(Control<QLineEdit>("TimeEdit"), QStringLiteral("20"));
        Press("ExamCheckBox");
        Press("Button3");
        EXPECT_FALSE(window->isVisible());
        // The window closes even though nothing was saved. Only the start of the message and one
        // later phrase are checked, so the wording between them is free to change.
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_TRUE(shown.Text.startsWith(
            QStringLiteral("Настройки этого компьютера задаёт администратор (файл "
                           "/etc/kvelta/registry.ini)")))
            << shown.Text.toStdString();
        EXPECT_TRUE(shown.Text.contains(QStringLiteral("Изменения не сохранены")));
    });
    // Nothing changed for this run, and the next opening shows it so.
    EXPECT_FALSE(State().ProgramOptions.UseTime);
    EXPECT_FALSE(State().ProgramOptions.ExamMode);
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_FALSE(Checked("TimeCheckBox"));
        EXPECT_FALSE(Checked("ExamCheckBox"));
        Press("Button2");
    });
    // Taken after both openings, so what start-up and the refused OK did is not counted. Equal
    // values alone could not tell a refused write from one that was never tried; an unchanged
    // counter can.
    const int closes = Scripted().Registry->Closes;
    StopApplication();
    // The end of the run does not even try to write.
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(Scripted().Registry->Closes, closes);
}

TEST_F(OptionsWindowTest, TimeIsConvertedWhateverTheTimeBox) {
    // A negative time is taken as typed; an unticked box still converts the text.
    struct TCase {
        bool tick;
        const char* text;
        std::int32_t stored;
    } cases[] = {
        {true, "-3", -3}, {false, "45", 45}, {true, "+7", 7}, {true, "2147483647", 2147483647}};
    // All cases run in one application without a restart, so each opening shows what the case
    // before it stored.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        WithOptionsWindow([&](TfrmOptions*) {
            auto* box = Control<QCheckBox>("TimeCheckBox");
            box->setChecked(true);  // enabled for typing
            Retype(Control<QLineEdit>("TimeEdit"), QString::fromUtf8(c.text));
            // setChecked gives a known state whatever the previous case left, where a click would
            // toggle it. For {false, "45"} the box is ticked to allow typing, then unticked:
            // UseTime ends false while TimeCount still becomes 45.
            box->setChecked(c.tick);
            Press("Button3");
        });
        EXPECT_EQ(State().ProgramOptions.UseTime, c.tick);
        EXPECT_EQ(State().ProgramOptions.TimeCount, c.stored);
    }
    StopApplication();
    // Only the last case is still there at the end of the run. Its value is the largest 32-bit
    // signed integer, and it is kept whole.
    EXPECT_EQ(Stored()["TimeCount"], "2147483647");
}

TEST_F(OptionsWindowTest, TheTeacherLetsPupilsSeeTheRightAnswers) {
    Preset(StoredValues("0", "0", "5", "1", "1", "0", "", "0"));
    EXPECT_FALSE(State().ProgramOptions.ShowRightAnswers);
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_FALSE(Checked("RightAnswersCheckBox"));
        // StoredValues sets this option to "0", so one click turns it on.
        Press("RightAnswersCheckBox");
        Press("Button3");
    });
    EXPECT_TRUE(State().ProgramOptions.ShowRightAnswers);
    StopApplication();
    EXPECT_EQ(Stored()["ShowRightAnswers"], "1");
}

// Free by default; the teacher who wants the one-way flow chooses it, and a
// stored choice is shown as it is.
TEST_F(OptionsWindowTest, TheTeacherChoosesHowPupilsGoThroughTheQuestions) {
    Preset(StoredValues("0", "0", "5", "1", "1", "0", "", "0"));
    EXPECT_EQ(State().ProgramOptions.Navigation, 0);
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_TRUE(Checked("NavigationItem0"));
        Press("NavigationItem1");
        Press("Button3");
    });
    EXPECT_EQ(State().ProgramOptions.Navigation, 1);
    // OK is pressed again without touching the choice, so a window that failed to load the stored
    // value would write 0 over the 1 here.
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_TRUE(Checked("NavigationItem1"));
        Press("Button3");
    });
    StopApplication();
    EXPECT_EQ(Stored()["Navigation"], "1");
}

TEST_F(OptionsWindowTest, TimeThatIsNotAnIntegerKeepsTheWindowOpenWithNothingStored) {
    Preset(StoredValues("0", "0", "5", "1", "1", "0", "", "0"));
    // In order: empty, letters, digits followed by a letter, a leading space, one more than the
    // largest 32-bit signed integer, and Arabic-Indic and full-width digits, which are digits in
    // Unicode but are refused too.
    const char* texts[] = {"", "abc", "12a", " 5", "2147483648", "١٢", "５"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TOptions before = State().ProgramOptions;
        const TStoredValues storedBefore = Stored();
        // Messages add up over the test, and the check below expects exactly one for each text.
        Scripted().Messages->ClearShown();
        WithOptionsWindow([&](TfrmOptions* window) {
            // Options before and after the time field are changed too: none may be stored.
            Control<QRadioButton>("PoradokRadioGroupItem1")->click();
            // A click ticks the box only if it starts unticked. That holds in each round because
            // "Отмена" at the end of the round before makes the next opening load the options
            // again.
            Press("TimeCheckBox");
            Retype(Control<QLineEdit>("TimeEdit"), QString::fromUtf8(text));
            Press("LogCheckBox");
            Press("PassCheckBox");
            // Both password fields get the same text, so the time field is the one thing that can
            // stop OK.
            TypeInto(Control<QLineEdit>("PassEdit"), QStringLiteral("новый"));
            TypeInto(Control<QLineEdit>("PassPodEdit"), QStringLiteral("новый"));
            Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
            Press("Button3");

            EXPECT_TRUE(window->isVisible());
            const auto& shown = Scripted().Messages->Shown();
            // Must stop here if the list is empty, since shown[0] is read next. For the empty text
            // the expected message is '' is not a valid integer value.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].Caption, QStringLiteral("Квелта"));
            EXPECT_EQ(
                shown[0].Text,
                QStringLiteral("'%1' is not a valid integer value.").arg(QString::fromUtf8(text)));
            EXPECT_EQ(shown[0].Icon, TMsgIcon::Error);
            EXPECT_EQ(shown[0].Buttons, unsigned{mbOK});
            // The window is as it was left, to be corrected.
            EXPECT_EQ(Control<QTabWidget>("PageControl1")->currentIndex(), 1);
            EXPECT_EQ(Text("PassEdit"), QStringLiteral("новый"));
            // The refused OK left the window open, so it has to be closed here for the modal call
            // to return.
            Press("Button2");
        });
        EXPECT_EQ(State().ProgramOptions, before);
        EXPECT_EQ(Stored(), storedBefore);
    }
}

TEST_F(OptionsWindowTest, QuestionModeShowsTheNearestItemAndOkStoresThePosition) {
    struct TCase {
        const char* stored;
        int shownItem;
        std::int32_t afterOk;
        const char* written;
    } cases[] = {{"0", 0, 0, "0"}, {"1", 1, 1, "1"}, {"5", 1, 1, "1"}, {"-2", -1, -1, "-1"}};
    // A stored "5" is beyond the last item and shows item 1, so OK writes "1". A stored "-2" shows
    // no item at all, and OK writes "-1".
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        Preset(StoredValues(c.stored, "0", "0", "1", "1", "0", "", "0"));
        // Needed because the values are read at start-up: Preset alone would not reach an
        // application that is already running.
        RestartApplication();
        WithOptionsWindow([&](TfrmOptions* window) {
            EXPECT_EQ(window->PoradokItemIndex(), c.shownItem);
            // For an item of -1 both comparisons expect false, so neither radio button may be
            // ticked.
            EXPECT_EQ(Checked("PoradokRadioGroupItem0"), c.shownItem == 0);
            EXPECT_EQ(Checked("PoradokRadioGroupItem1"), c.shownItem == 1);
            Press("Button3");
        });
        EXPECT_EQ(State().ProgramOptions.QuestionMode, c.afterOk);
        StopApplication();
        EXPECT_EQ(Stored()["QuestionMode"], c.written);
    }
}

TEST_F(OptionsWindowTest, QuestionModeFiveIsWrittenBackUnchangedWithoutOk) {
    // An out-of-range mode is brought into range by OK only. The run keeps the 5 as it was loaded,
    // and the final write puts it back.
    Preset(StoredValues("5", "0", "0", "1", "1", "0", "", "0"));
    WithOptionsWindow([&](TfrmOptions*) { Press("Button2"); });
    StopApplication();
    EXPECT_EQ(Stored()["QuestionMode"], "5");
}

TEST_F(OptionsWindowTest, SamePasswordTwiceStoresItsHashAndEmptiesTheFields) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    WithOptionsWindow([&](TfrmOptions* window) {
        Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        Press("PassCheckBox");
        for (const char* name : {"PassEdit", "PassPodEdit", "StudentCheckBox", "Label2", "Label4"})
            EXPECT_TRUE(Control<QWidget>(name)->isEnabled()) << name;
        EXPECT_EQ(Control<QLineEdit>("PassEdit")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Control<QLineEdit>("PassPodEdit")->echoMode(), QLineEdit::Password);
        TypeInto(Control<QLineEdit>("PassEdit"), QStringLiteral("Ключ 7"));
        TypeInto(Control<QLineEdit>("PassPodEdit"), QStringLiteral("Ключ 7"));
        EXPECT_TRUE(window->PasswordEdited());
        Press("Button3");
        EXPECT_FALSE(window->isVisible());
        // The first page is selected again although OK was pressed on the second, so the next
        // opening starts there.
        EXPECT_EQ(Control<QTabWidget>("PageControl1")->currentIndex(), 0);
        // Nothing of the typed password is kept in the window.
        EXPECT_TRUE(Text("PassEdit").isEmpty());
        EXPECT_TRUE(Text("PassPodEdit").isEmpty());
        EXPECT_FALSE(window->PasswordEdited());
    });
    const TOptions& options = State().ProgramOptions;
    EXPECT_TRUE(options.Password);
    EXPECT_TRUE(IsHashedPassword(options.PassString));
    EXPECT_TRUE(PasswordMatches(Cp("Ключ 7"), options.PassString));
    const std::string hashed = options.PassString;

    // A second OK without typing keeps the stored form.
    WithOptionsWindow([&](TfrmOptions*) { Press("Button3"); });
    EXPECT_EQ(State().ProgramOptions.PassString, hashed);

    StopApplication();
    EXPECT_EQ(Stored()["Password"], "1");
    EXPECT_EQ(Stored()["PassString"], hashed);
}

TEST_F(OptionsWindowTest, DifferentPasswordsShowTheMessageAndKeepTheWindowOpen) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    WithOptionsWindow([&](TfrmOptions* window) {
        Press("PassCheckBox");
        // The confirmation is left empty, which counts as a mismatch.
        TypeInto(Control<QLineEdit>("PassEdit"), QStringLiteral("один"));
        Press("Button3");
        EXPECT_TRUE(window->isVisible());
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Caption, QStringLiteral("Квелта"));
        EXPECT_EQ(shown.Text, QStringLiteral("Вы неверно задали пароль!"));
        EXPECT_EQ(shown.Buttons, unsigned{mbOK});
        EXPECT_FALSE(State().ProgramOptions.Password);

        // Case matters in the confirmation too.
        TypeInto(Control<QLineEdit>("PassPodEdit"), QStringLiteral("ОДИН"));
        Press("Button3");
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Scripted().Messages->Shown().size(), 2u);

        // Retype, because "ОДИН" is still in the field and typing would add to it.
        Retype(Control<QLineEdit>("PassPodEdit"), QStringLiteral("один"));
        Press("Button3");
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_TRUE(State().ProgramOptions.Password);
    EXPECT_TRUE(PasswordMatches(Cp("один"), State().ProgramOptions.PassString));
}

TEST_F(OptionsWindowTest, UntickingThePasswordKeepsTheStoredOne) {
    const std::string hashed = HashPassword(Cp("старый"));
    TStoredValues prepared = StoredValues("0", "0", "0", "1", "1", "1", "", "1");
    prepared["PassString"] = hashed;
    Preset(prepared);
    // Password is "1" in the store, so the start asks for it, and the window can be reached only
    // after the dialog is passed.
    StartPassing(QStringLiteral("старый"));
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_TRUE(Checked("PassCheckBox"));
        Press("PassCheckBox");
        EXPECT_FALSE(Control<QCheckBox>("StudentCheckBox")->isEnabled());
        Press("Button3");
    });
    EXPECT_FALSE(State().ProgramOptions.Password);
    // Turning the password off clears the flag but not the hash.
    EXPECT_EQ(State().ProgramOptions.PassString, hashed);
    EXPECT_TRUE(State().ProgramOptions.StudentMode);  // disabled, stored as it stands
    StopApplication();
    EXPECT_EQ(Stored()["Password"], "0");
    EXPECT_EQ(Stored()["PassString"], hashed);
}

TEST_F(OptionsWindowTest, TypingAndDeletingBothFieldsMakesTheEmptyPassword) {
    TStoredValues prepared = StoredValues("0", "0", "0", "1", "1", "0", "", "0");
    prepared["PassString"] = HashPassword(Cp("было"));
    Preset(prepared);
    WithOptionsWindow([&](TfrmOptions* window) {
        Press("PassCheckBox");
        for (const char* name : {"PassEdit", "PassPodEdit"}) {
            TypeInto(Control<QLineEdit>(name), QStringLiteral("ab"));
            // Two presses remove the two letters. The field is empty again but has been edited by
            // the user, so OK takes the empty text as a new password and replaces the hash of
            // "было".
            PressKey(Control<QLineEdit>(name), Qt::Key_Backspace, 2);
            EXPECT_TRUE(Text(name).isEmpty());
        }
        EXPECT_TRUE(window->PasswordEdited());
        Press("Button3");
    });
    const std::string& passString = State().ProgramOptions.PassString;
    EXPECT_TRUE(IsHashedPassword(passString));
    EXPECT_TRUE(PasswordMatches("", passString));
    EXPECT_FALSE(PasswordMatches(Cp("было"), passString));
}

TEST_F(OptionsWindowTest, PasswordWithACharacterTheStoreCannotHoldIsRefused) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    const TOptions before = State().ProgramOptions;
    WithOptionsWindow([&](TfrmOptions* window) {
        Press("PassCheckBox");
        // The snowman has no code in Windows-1251, the encoding passwords are converted to. Both
        // fields hold the same text, so the refusal cannot come from a mismatch.
        TypeInto(Control<QLineEdit>("PassEdit"), QStringLiteral("pass☃"));
        TypeInto(Control<QLineEdit>("PassPodEdit"), QStringLiteral("pass☃"));
        Press("Button3");
        EXPECT_TRUE(window->isVisible());
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Icon, TMsgIcon::Error);
        // The message does not repeat any part of the password.
        EXPECT_FALSE(shown.Text.contains(QStringLiteral("☃")));
        EXPECT_FALSE(shown.Text.contains(QStringLiteral("pass")));
        Press("Button2");
    });
    EXPECT_EQ(State().ProgramOptions, before);
}

TEST_F(OptionsWindowTest, CancelDropsTheChangesAndTheNextOpeningShowsTheOptions) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    const TOptions before = State().ProgramOptions;
    WithOptionsWindow([&](TfrmOptions* window) {
        Control<QRadioButton>("PoradokRadioGroupItem1")->click();
        Press("TimeCheckBox");
        Retype(Control<QLineEdit>("TimeEdit"), QStringLiteral("30"));
        Press("HelpCheckBox");
        Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        Press("PassCheckBox");
        // The confirmation stays empty, so OK would refuse this; "Отмена" closes the window
        // without checking the fields.
        TypeInto(Control<QLineEdit>("PassEdit"), QStringLiteral("x"));
        Press("Button2");
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(State().ProgramOptions, before);
    WithOptionsWindow([&](TfrmOptions* window) {
        EXPECT_EQ(Control<QTabWidget>("PageControl1")->currentIndex(), 0);
        EXPECT_EQ(window->PoradokItemIndex(), 0);
        EXPECT_FALSE(Checked("TimeCheckBox"));
        EXPECT_EQ(Text("TimeEdit"), QStringLiteral("0"));
        EXPECT_TRUE(Checked("HelpCheckBox"));
        EXPECT_FALSE(Checked("PassCheckBox"));
        EXPECT_TRUE(Text("PassEdit").isEmpty());
        EXPECT_FALSE(window->PasswordEdited());
        // OK on the reopened window must leave the options equal to `before`, which would fail if
        // any dropped change were still in a control.
        Press("Button3");
    });
    EXPECT_EQ(State().ProgramOptions, before);
}

TEST_F(OptionsWindowTest, CloseBoxStoresNothingAndResetsNothing) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    const TOptions before = State().ProgramOptions;
    WithOptionsWindow([&](TfrmOptions* window) {
        Press("TimeCheckBox");
        Retype(Control<QLineEdit>("TimeEdit"), QStringLiteral("7"));
        Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        // Unlike "Отмена", closing this way keeps the page, the tick and the typed 7 in the
        // controls. The next opening shows them, and OK there stores them.
        window->close();
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(State().ProgramOptions, before);
    WithOptionsWindow([&](TfrmOptions*) {
        EXPECT_EQ(Control<QTabWidget>("PageControl1")->currentIndex(), 1);
        EXPECT_TRUE(Checked("TimeCheckBox"));
        EXPECT_EQ(Text("TimeEdit"), QStringLiteral("7"));
        Press("Button3");
    });
    EXPECT_EQ(State().ProgramOptions.TimeCount, 7);
}

TEST_F(OptionsWindowTest, EnterIsOkEscIsCancelAndF1IsHelp) {
    Preset(StoredValues("0", "0", "0", "1", "1", "0", "", "0"));
    const TOptions before = State().ProgramOptions;
    // Esc is "Отмена": nothing stored, and the next opening shows the options again.
    WithOptionsWindow([&](TfrmOptions* window) {
        // Being the default button is what lets Enter in a field act as OK.
        EXPECT_TRUE(Control<QPushButton>("Button3")->isDefault());
        Press("TimeCheckBox");
        auto* time = Control<QLineEdit>("TimeEdit");
        Retype(time, QStringLiteral("9"));
        // The key is sent to the field, not to the window: Qt passes a key event that a widget
        // ignores on to its parent, as happens when a user types.
        PressKey(time, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(State().ProgramOptions, before);
    // Enter in a field is OK; F1 first shows the window's help (no help file here).
    WithOptionsWindow([&](TfrmOptions* window) {
        EXPECT_FALSE(Checked("TimeCheckBox"));
        Press("TimeCheckBox");
        auto* time = Control<QLineEdit>("TimeEdit");
        Retype(time, QStringLiteral("9"));
        PressKey(time, Qt::Key_F1);
        // F1 asks for the section "options", while the help button in the next test opens the help
        // file with no context.
        ASSERT_EQ(Scripted().Help->Calls().size(), 1u);
        EXPECT_EQ(Scripted().Help->Calls().back().Section, QStringLiteral("options"));
        EXPECT_TRUE(window->isVisible());
        PressKey(time, Qt::Key_Return);
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_TRUE(State().ProgramOptions.UseTime);
    EXPECT_EQ(State().ProgramOptions.TimeCount, 9);
}

TEST_F(OptionsWindowTest, HelpOpensTheApplicationsHelpFile) {
    // Written and closed before App(), so the file is there when the run starts.
    QFile help(TempPath("Test.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html><body>Помощь</body></html>");
    help.close();
    App();
    WithOptionsWindow([&](TfrmOptions* window) {
        Press("Button1");
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(Scripted().Help->Calls().size(), 1u);
        const THelpCall& call = Scripted().Help->Calls()[0];
        EXPECT_FALSE(call.BuiltInGuide);
        EXPECT_EQ(call.File, State().ApplicationHelpFile);
        EXPECT_FALSE(call.Context.has_value());

        // A help that fails is shown and the window stays.
        Scripted().Help->FailNext("Нет файла помощи");
        Press("Button1");
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Scripted().Messages->Last().Text, QStringLiteral("Нет файла помощи."));
        Press("Button2");
    });
}

TEST_F(OptionsWindowTest, ScreenshotsOfBothPages) {
    Preset(StoredValues("1", "1", "25", "1", "0", "1", "", "1"));
    // The stored password is on but empty, so nothing is typed and the dialog is just confirmed.
    StartPassing(QString());  // the empty plain password
    const QString dir = qEnvironmentVariable("KVELTA_SCREENSHOT_DIR");
    WithOptionsWindow([&](TfrmOptions* window) {
        auto* pages = Control<QTabWidget>("PageControl1");
        for (int page = 0; page < 2; ++page) {
            pages->setCurrentIndex(page);
            const QPixmap shot = window->grab();
            EXPECT_FALSE(shot.isNull());
            // Without KVELTA_SCREENSHOT_DIR the pages are still drawn and checked for an empty
            // image, but no file is written. Page indexes 0 and 1 give options_page1.png and
            // options_page2.png.
            if (!dir.isEmpty())
                shot.save(QDir(dir).filePath(QStringLiteral("options_page%1.png").arg(page + 1)));
        }
        Press("Button2");
    });
}

}  // namespace
}  // namespace kvelta::test
