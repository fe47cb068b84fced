#include "settings/password_dialog.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TPasswordDlg::TPasswordDlg(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("PasswordDlg"));
    hide();
}

}  // namespace kvelta
