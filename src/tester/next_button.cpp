#include "tester/next_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kvelta {

TNextButton::TNextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // A click leaves the keyboard in the answers: the press of a double-click
    // that counts for nothing must not take the focus from the next question
    // either, or a stray Space would answer it.
    setFocusPolicy(Qt::TabFocus);
}

void TNextButton::Arm() {
    // Only a mouse press leaves a second click behind it; a key press or a
    // click made by the program does not.
    if (releasing_)
        answeredAt_ = pressedAt_;
    else
        answeredAt_.reset();
    pressCounts_ = false;
    if (isDown()) setDown(false);
}

void TNextButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // The event clock, not the wall clock: the second press of a quick pair
    // is measured the way the window system measures a double-click.
    const std::uint64_t at = event->timestamp();
    const auto interval = static_cast<std::uint64_t>(QApplication::doubleClickInterval());
    if (answeredAt_ && at >= *answeredAt_ && at - *answeredAt_ < interval) {
        pressCounts_ = false;
        event->accept();
        return;
    }
    answeredAt_.reset();
    pressCounts_ = true;
    pressedAt_ = at;
    QPushButton::mousePressEvent(event);
}

void TNextButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The default takes the second press of a double-click as a new press.
    pressCounts_ = false;
    event->accept();
}

void TNextButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    if (!pressCounts_) {
        if (isDown()) setDown(false);
        event->accept();
        return;
    }
    pressCounts_ = false;
    releasing_ = true;
    QPushButton::mouseReleaseEvent(event);
    releasing_ = false;
}

void TNextButton::keyPressEvent(QKeyEvent* event) {
    // A key held down answers one question, not every one that follows.
    const int key = event->key();
    if (event->isAutoRepeat() && (key == Qt::Key_Space || key == Qt::Key_Return ||
                                  key == Qt::Key_Enter || key == Qt::Key_Select)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace kvelta
