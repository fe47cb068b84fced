/*
 * Lays out a question list, a drag handle and an editing page side by side, and paints an emblem
 * behind them. Children are noticed through child events and an event filter on each of them;
 * these, a resize and a drag of the handle all end in PlaceChildren(), which computes the geometry
 * afresh. It also records the shown list in leftChild_, which MoveSplitter() relies on.
 */
#include "app/client_area.h"

#include <QChildEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

#include "shell/question_list_panel.h"
#include "ui/icons.h"

namespace kvelta {

namespace {

// A splitter handle: pressing and dragging it reports the pointer's x in the
// client area.
class TSplitterHandle : public QWidget {
public:
    TSplitterHandle(QWidget* parent, std::function<void(int)> moved)
        : QWidget(parent), moved_(std::move(moved)) {
        setObjectName(QStringLiteral("TreeSplitter"));
        setCursor(Qt::SplitHCursor);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
        setToolTip(QStringLiteral("Перетащите, чтобы изменить ширину списка вопросов"));
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        // The event's position is relative to the handle, which itself moves during the drag, so
        // it is mapped to the parent. With the handle at 212 and the pointer 3 pixels into it, 215
        // is reported.
        if (event->buttons() & Qt::LeftButton) moved_(mapToParent(event->position().toPoint()).x());
    }

private:
    std::function<void(int)> moved_;
};

}  // namespace

TClientArea::TClientArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClientArea"));
    // The frame's background, as the multiple-document frame had it.
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    handle_ = new TSplitterHandle(this, [this](int x) { MoveSplitter(x); });
    handle_->hide();
}

void TClientArea::MoveSplitter(int x) {
    if (!leftChild_) return;
    // The page keeps 200 pixels: at a width of 800, a drag to 700 stops at 600. In a very narrow
    // area qMax keeps the upper bound from falling below the lower one, as qBound requires.
    const int widest = qMax(leftChild_->minimumWidth(), width() - 200);
    leftChild_->resize(qBound(leftChild_->minimumWidth(), x, widest), leftChild_->height());
    PlaceChildren();
}

bool TClientArea::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be under construction here, so nothing is asked beyond whether it is
        // a widget. Its real class matters later, when it is shown and the filter places it.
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
        // These two tell of a child's own show or hide even while this area is itself invisible,
        // which matches the isHidden() tests in PlaceChildren().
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
    // A third of the shorter side, at most 160: 600 by 450 gives 150, 900 by 600 gives 160. Below
    // 32 nothing is drawn.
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
    // Showing or hiding the handle sends events back through the filter, and placing_ stops that
    // recursion. handle_ is still null while the handle's own constructor announces it as a child.
    if (placing_ || !handle_) return;
    placing_ = true;
    int left = 0;
    leftChild_ = nullptr;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child == handle_ || child->isHidden() || child->isWindow()) continue;
        if (qobject_cast<TfrmQuestionList*>(child)) {
            // A widget has some width before anybody sizes it, so WA_Resized decides whether that
            // width counts. setGeometry() sets the attribute, so the default is used for the first
            // placing and later widths are kept.
            const int w = child->width() > 0 && child->testAttribute(Qt::WA_Resized)
                              ? child->width()
                              : DefaultLeftWidth;
            child->setGeometry(0, 0, w, height());
            left = w;
            leftChild_ = child;
        }
    }
    handle_->setVisible(leftChild_ != nullptr);
    if (leftChild_) {
        handle_->setGeometry(left, 0, HandleWidth, height());
        handle_->raise();
        left += HandleWidth;
    }
    // A second pass, because the list may come after the page among the children and the left edge
    // is known only now. With a width of 800 and a list of 212, the page starts at 217 and is 583
    // wide.
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child == handle_ || child->isHidden() || child->isWindow()) continue;
        if (!qobject_cast<TfrmQuestionList*>(child))
            child->setGeometry(left, 0, qMax(0, width() - left), height());
    }
    placing_ = false;
    update();
}

}  // namespace kvelta
