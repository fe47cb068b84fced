#pragma once
// The start-up password dialog.

#include <QDialog>

namespace kvelta {

struct TAppState;
struct TForms;

class TPasswordDlg : public QDialog {
    Q_OBJECT

public:
    TPasswordDlg(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
