#pragma once
// The student's login before a test.

#include <QDialog>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmLogin : public QDialog {
    Q_OBJECT

public:
    TfrmLogin(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
