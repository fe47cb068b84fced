#pragma once
// The completion editing page.

#include <QWidget>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmDopoln : public QWidget {
    Q_OBJECT

public:
    TfrmDopoln(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
