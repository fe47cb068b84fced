#pragma once
// The main window: tool bar, menu, status bar, the package commands, and the
// client area where the question list and one editing page at a time live.

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

#include "ui/application_title.h"
#include "ui/main_commands.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace kvelta {

struct TAppState;
struct TFileDialogRequest;
class TPackageGuard;
class TRecentFiles;

class TfrmMain : public QMainWindow, public IMainCommands {
    Q_OBJECT

public:
    TfrmMain(TAppState& state, TForms& forms, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Tool-bar buttons and menu items are separate controls, each with its own
    // enabled state; both are found by their control name (objectName).
    void SetCommandEnabled(const QString& controlName, bool enabled) override;
    bool IsCommandEnabled(const QString& controlName) const override;

    // Panel 0 of the status bar.
    void SetStatusText(const QString& text) override;
    QString StatusText() const override;

    // The area below the tool bar and above the status bar, parent of the
    // question list and of the editing pages. The question list keeps to the
    // left edge; whatever other child is shown fills the rest.
    QWidget* ClientArea() const override;

    QWidget* Widget() override { return this; }

    // Disabled at start, 1000 ms; its handler is Timer1Timer.
    QTimer* Timer1 = nullptr;
    void SetTimer1Enabled(bool enabled) override;  // defined with the testing session

    // The file dialogs of the window, as requests for IFileDialogs.
    static TFileDialogRequest OpenDialog(const QString& initialDirectory);
    static TFileDialogRequest SaveDialog();

    // Command handlers, named after their controls. They raise errors; the
    // controls run them inside RunCommand so the default error display shows them.
    void SpeedButton1Click();  // create package
    void N7Click();            // the same as SpeedButton1Click
    void SpeedButton7Click();  // open package
    // Opens a package as SpeedButton7Click does once its dialog has chosen
    // the file; also the way in for a file named on the command line.
    void OpenPackageFile(const QString& fileName);
    void SpeedButton3Click() override;  // save package
    void N13Click();                    // save as
    void N23Click();                    // import questions from a learning platform's file
    void N24Click();                    // export questions for a learning platform
    void PrepareForStudentsClick();     // seal the package for students
    void PrintTestClick();              // the test and its key on paper
    void SpeedButton11Click();          // the class's results of the package
    void bttnAddQuestionClick();
    void SpeedButton2Click() override;  // delete question
    void SpeedButton5Click() override;  // edit question
    void SpeedButton13Click();          // start testing (defined with the testing session)
    void SpeedButton8Click();           // options
    void SpeedButton10Click();          // help
    void N21Click();                    // runs SpeedButton10Click
    void N5Click();                     // About
    void N9Click();                     // exit
    void Timer1Timer();  // one second of a timed test (defined with the testing session)

    // "Правка": undo and redo the package's changes; move the selected
    // question up or down one place; copy it below itself.
    void EditUndoClick();
    void EditRedoClick();
    void EditMoveUpClick();
    void EditMoveDownClick();
    void EditDuplicateClick();

    // In author mode, with changes not yet saved, asks "Сохранить изменения в
    // пакете?": Yes saves as SpeedButton3Click does, No goes on, Cancel (or a
    // save that is cancelled or fails) answers false, abandoning the caller.
    bool ConfirmDiscardChanges();

    // The caption for the current package ("Квелта - <Title>").
    void SetPacketCaption() override;

    // The lock, the file's fingerprint and the recovery copy of the package.
    TPackageGuard& Guard() { return *guard_; }
    // At start: offers the recovery copy a lost run left; true when its
    // package is now the current one.
    bool OfferRecovery();
    // The session or a signal ends the program. With unsaved changes, the
    // recovery copy is written first; then, when `canAsk`, the
    // unsaved-changes question decides (false: the author stays), else the
    // copy is kept for the next start.
    bool AnswerEndOfSession(bool canAsk);
    // Whether somebody can answer a question in this window now.
    bool CanAnswer() const;

signals:
    // The window was closed by the exit command or its close box and the
    // application is to end.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const char* icon,
                         void (TfrmMain::*handler)());
    QToolButton* AddToolButton(const char* name, const QString& hint, const char* icon,
                               void (TfrmMain::*handler)());
    void AddGap(const char* name, int width);
    // The history and list items of "Правка", after its first three.
    void BuildHistoryMenu(QMenu* edit);
    // Undo and redo name what they would take back and are there only
    // while the package is being edited.
    void UpdateHistoryItems();
    // "Удалить вопрос N?" with the start of its text; true on Yes.
    bool ConfirmDeleteQuestion(std::int32_t index);
    void RunHandler(void (TfrmMain::*handler)());
    // Writes the package to `fileName`; the name is used as given.
    void WritePacket(const QString& fileName);
    // SpeedButton3Click's work; false when its dialog was cancelled.
    bool SaveCurrentPacket();
    void FormCreate();
    void FormDestroy();
    // The current package in the tree, the caption and the commands.
    void ShowCurrentPackage();
    // "Недавние файлы": the menu from the list; an entry opens its file.
    void RefreshRecentMenu();
    void OpenRecentFile(const QString& fileName);
    // Where the open and save dialogs start: the current package's folder,
    // else the last package's, else the start folder.
    QString DialogFolder() const;

    TAppState& state_;
    TForms& forms_;
    QWidget* clientArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QHash<QString, QObject*> commands_;
    QAction* undoItem_ = nullptr;
    QAction* redoItem_ = nullptr;
    std::unique_ptr<TPackageGuard> guard_;
    // Said once a session: the package saved holds what older versions refuse.
    bool olderVersionsTold_ = false;
    std::unique_ptr<TRecentFiles> recent_;
    QMenu* recentMenu_ = nullptr;
};

}  // namespace kvelta
