#pragma once
// High contrast for pupils who need it: white text on black, yellow for what
// is selected or focused. Qt 6.4 reports no system contrast setting, and
// neither kiosk session has a desktop to ask, so it comes from the options
// (HighContrast, which the machine policy sets) or from the session's own
// GTK_THEME naming a high-contrast theme, as GNOME's accessibility setting
// and an exam account's environment do.

#include <QPalette>
#include <QString>

namespace kvelta {

struct TOptions;

// Whether a GTK_THEME value names a high-contrast theme ("HighContrast",
// "HighContrastInverse", "Adwaita:HighContrast" ...).
bool ThemeAsksHighContrast(const QString& gtkTheme);

// Whether this run is to be in high contrast: the option, or the session's
// GTK_THEME.
bool HighContrastWanted(const TOptions& options);

QPalette HighContrastPalette();

// Gives the whole application the high-contrast palette, on a style that
// draws from the palette alone. Once on it stays on for the run: nothing in
// the program turns it off.
void ApplyHighContrast();

}  // namespace kvelta
