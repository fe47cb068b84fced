#include "editors/completion_page.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmDopoln::TfrmDopoln(TAppState& state, TForms& forms, QWidget* parent)
    : QWidget(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmDopoln"));
    hide();
}

}  // namespace kvelta
