#pragma once
// The select-from-pictures editing page.

#include <QWidget>

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmSelectPicture : public QWidget {
    Q_OBJECT

public:
    TfrmSelectPicture(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
