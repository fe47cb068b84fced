#pragma once
// An answer picture at its natural size, opened by double-clicking it in the
// tester window. The window keeps its own size and scrolls a larger picture.

#include <QDialog>

class QLabel;
class QScrollArea;

namespace kvelta {

struct TAppState;
struct TForms;

class TPictureViewer : public QDialog {
    Q_OBJECT

public:
    TPictureViewer(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    // Takes the natural size of its picture; keeps the last one until the next.
    QLabel* ViewImage = nullptr;

    void SetPicture(const QPixmap& picture);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAppState& state_;
    TForms& forms_;
    QScrollArea* scroller_ = nullptr;
};

}  // namespace kvelta
