#include "tester/result_window.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmResult::TfrmResult(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmResult"));
    hide();
}

}  // namespace kvelta
