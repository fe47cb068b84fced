#include "app/client_area.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

#include "app/icons.h"
#include "shell/question_list_panel.h"

namespace kvelta {

TClientArea::TClientArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClientArea"));
    // The frame's background, as the multiple-document frame had it.
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
}

bool TClientArea::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            child->installEventFilter(this);
            PlaceChildren();
        }
    } else if (event->type() == QEvent::ChildRemoved) {
        static_cast<QChildEvent*>(event)->child()->removeEventFilter(this);
        PlaceChildren();
    }
    return QWidget::event(event);
}

bool TClientArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            PlaceChildren();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void TClientArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceChildren();
}

void TClientArea::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A faint emblem in the empty frame, so the first look is not a blank field.
    QPainter painter(this);
    painter.setOpacity(0.18);
    const int side = qMin(160, qMin(width(), height()) / 3);
    if (side < 32) return;
    int left = 0;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isHidden() && qobject_cast<TfrmQuestionList*>(child))
            left = child->width();
    }
    const QRect free(left, 0, width() - left, height());
    QRect box(0, 0, side, side);
    box.moveCenter(free.center() - QPoint(0, side / 6));
    ProgramIcon().paint(&painter, box);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    painter.setFont(font);
    painter.setOpacity(0.35);
    painter.setPen(palette().color(QPalette::Light));
    const QRect caption(free.left(), box.bottom() + 8, free.width(),
                        painter.fontMetrics().height());
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Ловара"));
}

void TClientArea::PlaceChildren() {
    if (placing_) return;
    placing_ = true;
    int left = 0;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden() || child->isWindow()) continue;
        if (qobject_cast<TfrmQuestionList*>(child)) {
            const int w = child->width() > 0 && child->testAttribute(Qt::WA_Resized)
                              ? child->width()
                              : DefaultLeftWidth;
            child->setGeometry(0, 0, w, height());
            left = w;
        }
    }
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden() || child->isWindow()) continue;
        if (!qobject_cast<TfrmQuestionList*>(child))
            child->setGeometry(left, 0, qMax(0, width() - left), height());
    }
    placing_ = false;
    update();
}

}  // namespace kvelta
