#include "tester/login_window.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmLogin::TfrmLogin(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmLogin"));
    hide();
}

}  // namespace kvelta
