#include "editors/select_picture_page.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TfrmSelectPicture::TfrmSelectPicture(TAppState& state, TForms& forms, QWidget* parent)
    : QWidget(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmSelectPicture"));
    hide();
}

}  // namespace kvelta
