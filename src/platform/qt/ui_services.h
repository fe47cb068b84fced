#pragma once
// What the windows ask of the system: message boxes, file dialogs, help, beep,
// the wall and the monotonic clock, random numbers, the options' store, the
// regional settings and alerts for screen readers. One
// object holds them all and is given to the windows through TAppState, so a
// test replaces every one of them with a scripted double.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/regional_settings.h"
#include "settings/registry.h"

class QWidget;

class QCoreApplication;

namespace kvelta {

enum class TMsgIcon { None, Information, Warning, Error, Question };

enum TMsgButton : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };

enum class TModalResult { None, OK, Cancel, Yes, No };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a modal message box; `buttons` is a set of TMsgButton flags.
    // Closing the box without a button gives Cancel (or No when there is no Cancel).
    virtual TModalResult Show(QWidget* parent, const QString& caption, const QString& text,
                              TMsgIcon icon, unsigned buttons) = 0;
};

struct TFileDialogRequest {
    QString Caption;
    QString Directory;  // initial directory ("" for the current one)
    QString Filter;  // Qt filter text, e.g. "Тестовый пакет (*.tst);;Все файлы (*)"
    QString DefaultSuffix;  // save dialog: appended to a name typed without one ("tst")
    // For callers whose filters choose a format, not only narrow the list:
    // when given, it names the filter selected first and receives the one
    // the user left selected.
    QString* SelectedFilter = nullptr;
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The chosen file's full name, or nothing when cancelled. Implementations
    // do not change the current directory; the caller does (see ChangeToFileDirectory).
    virtual std::optional<QString> GetOpenFileName(QWidget* parent,
                                                   const TFileDialogRequest& request) = 0;
    virtual std::optional<QString> GetSaveFileName(QWidget* parent,
                                                   const TFileDialogRequest& request) = 0;
    virtual std::optional<QString> GetOpenPictureName(QWidget* parent,
                                                      const TFileDialogRequest& request) = 0;
};

class IHelp {
public:
    virtual ~IHelp() = default;
    // Shows `file` (a ".hlp" name is looked up as its ".html"/".htm" sibling)
    // in the application's own viewer, at the anchor `context` when given.
    // Never runs the file or hands it to another program. Throws EKveltaError
    // with a Russian message when the file cannot be shown.
    virtual void ShowHelp(QWidget* parent, const QString& file, std::optional<int> context) = 0;
    // The user guide built into the application.
    virtual void ShowBuiltInGuide(QWidget* parent) = 0;
    // The built-in guide at its section `anchor`, the help of one window (F1).
    virtual void ShowGuideSection(QWidget* parent, const QString& anchor) {
        (void)anchor;
        ShowBuiltInGuide(parent);
    }
};

class IBeep {
public:
    virtual ~IBeep() = default;
    virtual void Beep() = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() = 0;
};

// A clock that only goes forward, whatever the system's clock is set to: what
// the time a test has used is measured by.
class IMonotonicClock {
public:
    virtual ~IMonotonicClock() = default;
    // Milliseconds since a fixed moment of this process; never smaller than
    // an earlier reading.
    virtual std::int64_t NowMs() = 0;
};

// What screen readers are told without the focus moving.
class IScreenReader {
public:
    virtual ~IScreenReader() = default;
    // `source`'s accessible name becomes an alert the reader speaks at once.
    virtual void Alert(QWidget* source) = 0;
};

// The system's monotonic clock and the accessibility alerts of Qt.
std::unique_ptr<IMonotonicClock> MakeMonotonicClock();
std::unique_ptr<IScreenReader> MakeScreenReader();

class IRandom {
public:
    virtual ~IRandom() = default;
    // A pseudo-random value in [0, bound); bound > 0.
    virtual std::uint32_t Next(std::uint32_t bound) = 0;
};

struct TServices {
    std::unique_ptr<IMessageBoxes> Messages;
    std::unique_ptr<IFileDialogs> Files;
    std::unique_ptr<IHelp> Help;
    std::unique_ptr<IBeep> Beep;
    std::unique_ptr<IClock> Clock;
    std::unique_ptr<IRandom> Random;
    std::unique_ptr<IRegistry> Registry;
    TRegionalSettings Regional;
    // Real ones unless a test puts its own: a set of services made before
    // these existed still measures time and speaks.
    std::unique_ptr<IMonotonicClock> Monotonic = MakeMonotonicClock();
    std::unique_ptr<IScreenReader> ScreenReader = MakeScreenReader();
};

// The real services: Qt dialogs, our help viewer, the system clocks, a random
// source seeded once from the system's entropy, the INI registry (the
// machine's when it exists, else the account's own), regional settings from
// the environment.
TServices MakeQtServices();

// The help of MakeQtServices alone: the application's own viewer.
std::unique_ptr<IHelp> MakeQtHelp();

// Confirming a file dialog makes the chosen file's directory the current one.
void ChangeToFileDirectory(const QString& fileName);

// A message of more lines than a box may show on a small screen with large
// text: its opening paragraph stays the box's text and the rest goes to a
// scrolled list under it. A shorter message is all text, with no list.
inline constexpr int kMaxMessageLines = 12;
std::pair<QString, QString> SplitLongMessage(const QString& text);

// Loads Qt's own translations (file dialogs, standard buttons) for the user's
// language, or Russian when Qt has none for it; false when none is installed.
bool InstallQtTranslations(QCoreApplication& application);
// Whether Qt's standard texts are translated in this run.
bool QtTranslationsInstalled();

}  // namespace kvelta
