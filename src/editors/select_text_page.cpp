#include "editors/select_text_page.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmSelectText::TfrmSelectText(TAppState& state, TForms& forms, QWidget* parent)
    : QWidget(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmSelectText"));
    hide();
}

}  // namespace kvelta
