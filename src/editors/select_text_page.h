#pragma once
// The select-from-text editing page.

#include <QWidget>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmSelectText : public QWidget {
    Q_OBJECT

public:
    TfrmSelectText(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
