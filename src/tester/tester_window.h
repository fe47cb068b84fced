#pragma once
// The tester window: one question at a time.

#include <QDialog>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmTester : public QDialog {
    Q_OBJECT

public:
    TfrmTester(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
