#pragma once
// "Печать..." in the "Файл" menu: the current package on paper or in a PDF,
// through Qt's print preview and print dialog, and on request a second
// document with the answer key.

class QWidget;

namespace kvelta {

struct TAppState;

// Asks whether the key is wanted too, then shows the test sheet in a print
// preview (whose print button opens the print dialog) and after it the key.
// The package does not change.
void PrintPackage(TAppState& state, QWidget* parent);

}  // namespace kvelta
