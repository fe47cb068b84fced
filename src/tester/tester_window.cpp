#include "tester/tester_window.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmTester::TfrmTester(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmTester"));
    hide();
}

}  // namespace kvelta
