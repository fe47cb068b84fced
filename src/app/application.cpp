#include "app/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "app/about_box.h"
#include "app/data_folder.h"
#include "app/main_window.h"
#include "app/termination_signals.h"
#include "editors/completion_page.h"
#include "editors/matching_page.h"
#include "editors/select_picture_page.h"
#include "editors/select_text_page.h"
#include "editors/sequence_page.h"
#include "editors/several_right_page.h"
#include "settings/options_window.h"
#include "settings/password_dialog.h"
#include "shell/package_dialog.h"
#include "shell/question_list_panel.h"
#include "shell/question_type_dialog.h"
#include "tester/login_window.h"
#include "tester/picture_viewer.h"
#include "tester/result_window.h"
#include "tester/tester_window.h"
#include "ui/error_display.h"

namespace kvelta {

// Owners of the windows, the main window first so that it is destroyed last:
// the others are its children or stand in front of it. Destroying the options
// window writes the options; destroying the main window releases the package.
struct TApplication::TWindows {
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TPasswordDlg> PasswordDlg;
    std::unique_ptr<TfrmQuestionList> frmQuestionList;
    std::unique_ptr<TOKBottomDlg> OKBottomDlg;
    std::unique_ptr<TdlgTypeQuestion> dlgTypeQuestion;
    std::unique_ptr<TfrmSelectText> frmSelectText;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TfrmSelectPicture> frmSelectPicture;
    std::unique_ptr<TfrmLogin> frmLogin;
    std::unique_ptr<TfrmTester> frmTester;
    std::unique_ptr<TfrmSoot> frmSoot;
    std::unique_ptr<TfrmPosled> frmPosled;
    std::unique_ptr<TfrmOptions> frmOptions;
    std::unique_ptr<TfrmResult> frmResult;
    std::unique_ptr<TPictureViewer> PictureViewer;
    std::unique_ptr<TfrmDopoln> frmDopoln;
    std::unique_ptr<TfrmSeveralRight> frmSeveralRight;
};

namespace {

// Creates one window hidden, publishes it in the window table at once (the
// windows created after it may reach it while they are created) and records
// its name in the creation order.
template <typename Window, typename... Parent>
void Create(std::unique_ptr<Window>& owner, Window*& slot, TAppState& state, TForms& forms,
            std::vector<QString>& order, Parent*... parent) {
    owner = std::make_unique<Window>(state, forms, parent...);
    owner->hide();
    slot = owner.get();
    order.push_back(owner->objectName());
}

}  // namespace

TApplication::TApplication(TServices& services)
    : state_(services), windows_(std::make_unique<TWindows>()) {
    TWindows& w = *windows_;
    try {
        w.frmMain = std::make_unique<TfrmMain>(state_, forms_);
        forms_.frmMain = w.frmMain.get();
        creationOrder_.push_back(w.frmMain->objectName());
        TfrmMain* main = w.frmMain.get();
        QWidget* client = main->ClientArea();

        Create(w.PasswordDlg, forms_.PasswordDlg, state_, forms_, creationOrder_, main);
        Create(w.frmQuestionList, forms_.frmQuestionList, state_, forms_, creationOrder_, client);
        forms_.QuestionTree = w.frmQuestionList.get();
        Create(w.OKBottomDlg, forms_.OKBottomDlg, state_, forms_, creationOrder_, main);
        Create(w.dlgTypeQuestion, forms_.dlgTypeQuestion, state_, forms_, creationOrder_, main);
        Create(w.frmSelectText, forms_.frmSelectText, state_, forms_, creationOrder_, client);
        Create(w.AboutBox, forms_.AboutBox, state_, forms_, creationOrder_, main);
        Create(w.frmSelectPicture, forms_.frmSelectPicture, state_, forms_, creationOrder_, client);
        Create(w.frmLogin, forms_.frmLogin, state_, forms_, creationOrder_, main);
        Create(w.frmTester, forms_.frmTester, state_, forms_, creationOrder_, main);
        Create(w.frmSoot, forms_.frmSoot, state_, forms_, creationOrder_, client);
        Create(w.frmPosled, forms_.frmPosled, state_, forms_, creationOrder_, client);
        Create(w.frmOptions, forms_.frmOptions, state_, forms_, creationOrder_, main);
        Create(w.frmResult, forms_.frmResult, state_, forms_, creationOrder_, main);
        Create(w.PictureViewer, forms_.PictureViewer, state_, forms_, creationOrder_, main);
        Create(w.frmDopoln, forms_.frmDopoln, state_, forms_, creationOrder_, client);
        Create(w.frmSeveralRight, forms_.frmSeveralRight, state_, forms_, creationOrder_, client);
        // The options are read by now, and with them the machine's folder.
        if (!state_.TerminateRequested) UseResultsFolder(state_, main);
    } catch (const std::exception& error) {
        ShowDefaultError(state_.Services, w.frmMain.get(), error);
        startupFailed_ = true;
    } catch (...) {
        ShowDefaultError(state_.Services, w.frmMain.get(), QStringLiteral("Неизвестная ошибка"));
        startupFailed_ = true;
    }
}

TApplication::~TApplication() {
    // Reverse order of creation; the table must not point at destroyed windows.
    TWindows& w = *windows_;
    auto destroy = [](auto& owner, auto*& slot) {
        owner.reset();
        slot = nullptr;
    };
    destroy(w.frmSeveralRight, forms_.frmSeveralRight);
    destroy(w.frmDopoln, forms_.frmDopoln);
    destroy(w.PictureViewer, forms_.PictureViewer);
    destroy(w.frmResult, forms_.frmResult);
    destroy(w.frmOptions, forms_.frmOptions);
    destroy(w.frmPosled, forms_.frmPosled);
    destroy(w.frmSoot, forms_.frmSoot);
    destroy(w.frmTester, forms_.frmTester);
    destroy(w.frmLogin, forms_.frmLogin);
    destroy(w.frmSelectPicture, forms_.frmSelectPicture);
    destroy(w.AboutBox, forms_.AboutBox);
    destroy(w.frmSelectText, forms_.frmSelectText);
    destroy(w.dlgTypeQuestion, forms_.dlgTypeQuestion);
    destroy(w.OKBottomDlg, forms_.OKBottomDlg);
    forms_.QuestionTree = nullptr;
    destroy(w.frmQuestionList, forms_.frmQuestionList);
    destroy(w.PasswordDlg, forms_.PasswordDlg);
    destroy(w.frmMain, forms_.frmMain);
}

void TApplication::EndRequested(bool insisted) {
    TfrmTester* tester = forms_.frmTester;
    TfrmMain* main = MainWindow();
    if (!insisted && (tester || main)) {
        // The teacher's password and the unsaved-changes question have
        // message loops of their own: asked after the signal's handler has
        // returned, so that a second signal is read.
        QObject* context = main ? static_cast<QObject*>(main) : tester;
        QTimer::singleShot(0, context, [this, tester, main] {
            if (tester && !tester->AskToEnd()) return;
            if (main && !main->AnswerEndOfSession(main->CanAnswer())) return;
            EndNow();
        });
        return;
    }
    // Insisted: nobody is asked any more; unsaved work goes into the recovery copy.
    if (main) main->AnswerEndOfSession(false);
    EndNow();
}

void TApplication::EndNow() {
    if (forms_.frmTester) forms_.frmTester->LeaveForEnd();
    // Every message loop returns, the modal ones too; the windows are then
    // destroyed and the options written as at any end.
    QCoreApplication::exit(0);
}

TfrmMain* TApplication::MainWindow() const { return windows_->frmMain.get(); }

bool TApplication::ShouldRun() const { return !startupFailed_ && !state_.TerminateRequested; }

bool TApplication::StartupFailed() const { return startupFailed_; }

int TApplication::Run(const QString& packageFile) {
    if (!ShouldRun()) return startupFailed_ ? 1 : 0;
    TfrmMain* main = MainWindow();
    QObject::connect(main, &TfrmMain::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // A logout or `kill` ends the run as the exit command would, between two
    // events rather than inside a write; in exam mode a test is left only by
    // the teacher's password or by the signal's insistence.
    TTerminationSignals terminations;
    QObject::connect(&terminations, &TTerminationSignals::EndRequested, main,
                     [this](int, bool insisted) { EndRequested(insisted); });
    // A logout asks about unsaved changes when the session lets the program
    // ask, and otherwise keeps them in the recovery copy.
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, main,
        [main](QSessionManager& manager) {
            const bool canAsk = main->CanAnswer() && manager.allowsInteraction();
            if (!main->AnswerEndOfSession(canAsk)) manager.cancel();
            if (canAsk) manager.release();
        },
        Qt::DirectConnection);
    main->show();
    QTimer::singleShot(0, main, [this, main, packageFile] {
        bool recovered = false;
        RunCommand(state_.Services, main, [&] { recovered = main->OfferRecovery(); });
        if (packageFile.isEmpty() || (recovered && !main->ConfirmDiscardChanges())) return;
        RunCommand(state_.Services, main, [&] {
            // The open dialog only offers files that exist; a missing one
            // would read as a new empty package.
            if (!QFileInfo(packageFile).isFile())
                throw std::runtime_error(
                    QStringLiteral("Файл пакета «%1» не найден").arg(packageFile).toStdString());
            main->OpenPackageFile(packageFile);
        });
    });
    return QApplication::exec();
}

}  // namespace kvelta
