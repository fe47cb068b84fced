#pragma once
// The options window.

#include <QDialog>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmOptions : public QDialog {
    Q_OBJECT

public:
    TfrmOptions(TAppState& state, TForms& forms, QWidget* parent = nullptr);
    ~TfrmOptions() override;

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
