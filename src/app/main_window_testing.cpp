// The main window's part in the testing session: the start command and the
// tick of a timed test.

#include <QLineEdit>
#include <QTimer>

#include "app/main_window.h"
#include "tester/login_window.h"
#include "tester/tester_window.h"
#include "tester/used_time.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"

namespace kvelta {

void TfrmMain::SpeedButton13Click() {
    RunCommand(state_.Services, this, [this] {
        // Every grade is a share of the questions: without any there is no test.
        if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) {
            state_.Services.Messages->Show(this, QStringLiteral("Квелта"),
                                           QStringLiteral("В пакете нет вопросов."),
                                           TMsgIcon::Information, mbOK);
            return;
        }
        state_.Test.WrongAnswers.clear();
        SetStatusText(QString());
        TfrmLogin& login = *forms_.frmLogin;
        login.NameEdit->clear();
        login.LastNameEdit->clear();
        // The login writes the results window's header and closes accepted;
        // the test then begins here, with the login window already gone.
        if (login.exec() != QDialog::Accepted) return;
        forms_.frmTester->BeginTest();
    });
}

void TfrmMain::Timer1Timer() {
    RunCommand(state_.Services, this, [this] {
        TfrmTester& tester = *forms_.frmTester;
        const std::int64_t used = tester.TimeUsedMs();
        state_.ElapsedMinutes = static_cast<std::int32_t>(used / 60'000);
        // Reached, not met: a late tick or a resumed test may come past the
        // limit without ever being on it.
        if (TimeLimitReached(used, state_.Test.Options.TimeCount)) {
            tester.TimeLimitReached();
            return;
        }
        tester.SaveTimeUsed();
        tester.ShowTimeLeft();
    });
}

void TfrmMain::SetTimer1Enabled(bool enabled) {
    if (!Timer1) return;
    if (enabled)
        Timer1->start();
    else
        Timer1->stop();
}

}  // namespace kvelta
