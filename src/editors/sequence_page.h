#pragma once
// The sequence editing page.

#include <QWidget>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmPosled : public QWidget {
    Q_OBJECT

public:
    TfrmPosled(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
