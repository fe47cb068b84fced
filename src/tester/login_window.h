#pragma once
// The student's login before a test: a first name and a surname, which go
// straight into the results window's header.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmLogin : public QDialog {
    Q_OBJECT

public:
    TfrmLogin(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* NameEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* LastNameEdit = nullptr;
    QPushButton* Button1 = nullptr;  // "OK"
    QPushButton* Button2 = nullptr;  // "Отмена"

    // "OK": both names given -> the results window's header is written and the
    // window closes accepted; the start command then begins the test.
    void Button1Click();
    // "Отмена": closes the window, no test begins.
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
