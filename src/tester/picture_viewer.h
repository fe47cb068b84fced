#pragma once
// A picture of a question shown large.

#include <QDialog>

namespace kvelta {

struct TAppState;
struct TForms;

class TPictureViewer : public QDialog {
    Q_OBJECT

public:
    TPictureViewer(TAppState& state, TForms& forms, QWidget* parent = nullptr);

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
