#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kvelta {

namespace {

// Until the window manager has framed the window, a title bar and a thin
// frame of the usual size stand for it.
constexpr QMargins TypicalFrame(4, 30, 4, 4);

const QScreen* ScreenOf(const QWidget& window) {
    if (const QScreen* screen = window.screen()) return screen;
    return QGuiApplication::primaryScreen();
}

QMargins FrameOf(const QWidget& window) {
    if (window.isVisible() && window.windowHandle()) {
        const QMargins frame = window.windowHandle()->frameMargins();
        if (!frame.isNull()) return frame;
    }
    return TypicalFrame;
}

}  // namespace

QRect ClientAreaOfScreen(const QWidget& window) {
    const QScreen* screen = ScreenOf(window);
    if (!screen) return QRect(0, 0, 1 << 15, 1 << 15);
    return screen->availableGeometry() - FrameOf(window);
}

QSize BoundedToScreen(const QWidget& window, QSize wanted) {
    const QRect area = ClientAreaOfScreen(window);
    return QSize(std::max(1, std::min(wanted.width(), area.width())),
                 std::max(1, std::min(wanted.height(), area.height())));
}

void KeepOnScreen(QWidget& window) {
    const QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (available.contains(frame)) return;
    QPoint topLeft = frame.topLeft();
    // Right and bottom first, then left and top, so that a frame larger than
    // the screen keeps its title bar on it.
    topLeft.setX(std::min(topLeft.x(), available.right() + 1 - frame.width()));
    topLeft.setY(std::min(topLeft.y(), available.bottom() + 1 - frame.height()));
    topLeft.setX(std::max(topLeft.x(), available.left()));
    topLeft.setY(std::max(topLeft.y(), available.top()));
    window.move(topLeft);
}

}  // namespace kvelta
