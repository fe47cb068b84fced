#include "settings/high_contrast.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "settings/options.h"

namespace kvelta {

bool ThemeAsksHighContrast(const QString& gtkTheme) {
    return gtkTheme.contains(QStringLiteral("highcontrast"), Qt::CaseInsensitive);
}

bool HighContrastWanted(const TOptions& options) {
    return options.HighContrast || ThemeAsksHighContrast(qEnvironmentVariable("GTK_THEME"));
}

QPalette HighContrastPalette() {
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor yellow(255, 255, 0);
    // Grey on black still reads at better than 7:1, and tells what is off.
    const QColor off(170, 170, 170);
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? off : white;
        palette.setColor(group, QPalette::Window, black);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, black);
        palette.setColor(group, QPalette::AlternateBase, QColor(32, 32, 32));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, off);
        palette.setColor(group, QPalette::Button, black);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, yellow);
        palette.setColor(group, QPalette::Highlight, disabled ? off : yellow);
        palette.setColor(group, QPalette::HighlightedText, black);
        palette.setColor(group, QPalette::Link, yellow);
        palette.setColor(group, QPalette::LinkVisited, yellow);
        palette.setColor(group, QPalette::ToolTipBase, black);
        palette.setColor(group, QPalette::ToolTipText, white);
        // Light edges on black; Dark is also the background of the main
        // window's empty frame, so it stays black.
        palette.setColor(group, QPalette::Light, text);
        palette.setColor(group, QPalette::Midlight, text);
        palette.setColor(group, QPalette::Mid, off);
        palette.setColor(group, QPalette::Dark, black);
        palette.setColor(group, QPalette::Shadow, text);
    }
    return palette;
}

void ApplyHighContrast() {
    // Fusion takes every colour from the palette; a platform style may not.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(HighContrastPalette());
    // Fusion draws the rims of radio buttons, check boxes and fields a shade
    // darker than the window: nothing on black. White rims, and yellow for
    // what is chosen or has the keyboard. Read-only texts (the question, the
    // options) stay without one.
    qApp->setStyleSheet(QStringLiteral(
        "QRadioButton::indicator, QCheckBox::indicator { width: 13px; height: 13px;"
        " border: 2px solid white; background: black; }"
        "QRadioButton::indicator { border-radius: 8px; }"
        "QRadioButton::indicator:checked, QCheckBox::indicator:checked { background: yellow; }"
        "QRadioButton::indicator:focus, QCheckBox::indicator:focus { border-color: yellow; }"
        "QLineEdit, QSpinBox, QComboBox { border: 1px solid white; }"
        "QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border: 2px solid yellow; }"));
    // Qt tells the existing windows of a new palette only once its event loop
    // runs; the start-up windows are already built by then, and the password
    // dialog shows before it.
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent changed(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(widget, &changed);
    }
}

}  // namespace kvelta
