/*
 * Shows one picture in a scrolling dialog: the constructor builds an empty label inside a scroll
 * area, SetPicture fills and sizes that label, and each showing recentres the window.
 */
#include "tester/picture_viewer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/app_state.h"
#include "ui/forms.h"

namespace kvelta {

TPictureViewer::TPictureViewer(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("PictureViewer"));
    setWindowTitle(QStringLiteral("Просмотр картинок"));
    setSizeGripEnabled(true);

    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("ScrollBox"));
    scroller_->setFrameShape(QFrame::NoFrame);
    // The label keeps the size SetPicture gives it, so a 1000x800 picture in the 471x388 window
    // gets scroll bars.
    scroller_->setWidgetResizable(false);
    scroller_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ViewImage = new QLabel;
    ViewImage->setObjectName(QStringLiteral("ViewImage"));
    ViewImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The scroll area takes ownership of the label, which was created without a parent.
    scroller_->setWidget(ViewImage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller_);
    resize(471, 388);
    hide();
}

void TPictureViewer::SetPicture(const QPixmap& picture) {
    ViewImage->setPixmap(picture);
    // The scroll area won't resize the label, so it must follow each picture; a null pixmap
    // shrinks it to nothing.
    ViewImage->resize(picture.size());
}

void TPictureViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen each time it opens.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        // move() places the outer frame, hence frameGeometry() above.
        move(frame.topLeft());
    }
}

}  // namespace kvelta
