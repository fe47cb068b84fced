#pragma once
// The matching editing page.

#include <QWidget>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmSoot : public QWidget {
    Q_OBJECT

public:
    TfrmSoot(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
