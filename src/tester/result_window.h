#pragma once
// The results of a finished test.

#include <QDialog>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmResult : public QDialog {
    Q_OBJECT

public:
    TfrmResult(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
