#include "editors/sequence_page.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmPosled::TfrmPosled(TAppState& state, TForms& forms, QWidget* parent)
    : QWidget(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmPosled"));
    hide();
}

}  // namespace kvelta
