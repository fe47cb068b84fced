#include "tester/picture_viewer.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

TPictureViewer::TPictureViewer(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("PictureViewer"));
    hide();
}

}  // namespace kvelta
