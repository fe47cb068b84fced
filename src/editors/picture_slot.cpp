/*
 * Paints the two layers of a picture slot, a framed caption and the picture over it, and reports
 * mouse releases on the picture as a signal.
 */
#include "editors/picture_slot.h"

#include <QMouseEvent>
#include <QPainter>

namespace kvelta {

TCaptionPanel::TCaptionPanel(const QString& caption, QWidget* parent)
    : QFrame(parent), caption_(caption) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void TCaptionPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Drawn after the frame, four pixels inside it, and wrapped at words.
    painter.drawText(contentsRect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                     caption_);
}

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {}

void TImageControl::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void TImageControl::paintEvent(QPaintEvent*) {
    // Painting nothing lets the widget behind show through.
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fills the whole control, so the picture's proportions are not kept.
    painter.drawPixmap(rect(), picture_);
}

void TImageControl::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Sent for any button, even with no picture set; receivers do the filtering.
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

}  // namespace kvelta
