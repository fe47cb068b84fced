#include "editors/matching_page.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmSoot::TfrmSoot(TAppState& state, TForms& forms, QWidget* parent)
    : QWidget(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmSoot"));
    hide();
}

}  // namespace kvelta
