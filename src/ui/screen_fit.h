#pragma once
// Windows sized as designed, but never larger than the screen they open on:
// with large text (QT_SCALE_FACTOR=2 on a 1366×768 screen) a designed size
// can exceed the screen, and a window taller than the screen puts its menu
// and title bar out of reach.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kvelta {

// The screen area a window may take, without the title bar and frame (the
// window's own once it is shown, a typical frame before).
QRect ClientAreaOfScreen(const QWidget& window);

// `wanted`, bounded by ClientAreaOfScreen.
QSize BoundedToScreen(const QWidget& window, QSize wanted);

// Moves a shown window so that its frame stands wholly on its screen, where
// the frame fits; otherwise its top left corner (title bar and menu) does.
void KeepOnScreen(QWidget& window);

}  // namespace kvelta
