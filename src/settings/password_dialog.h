#pragma once
// The start-up password dialog: the right password gives author mode, the
// testing-mode box gives testing mode when the options allow it, and anything
// else ends the run. It is the teacher's password too, so wrong tries here
// make the next one wait as the teacher's dialog does, on the same count
// ("Следующая попытка через N с").

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;

class TPasswordDlg : public QDialog {
    Q_OBJECT

public:
    TPasswordDlg(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void Button1Click();    // OK
    void CancelBtnClick();  // "Отмена", Esc or the close box: the run ends
    // The wait's text from the clock now (also run by a timer while open).
    void UpdateWait();

    // "Отмена", Esc and the close box all end here.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Closes the dialog; the typed text is not kept.
    void Finish(DialogCode result);

    TAppState& state_;
    TForms& forms_;

    QLabel* Label1 = nullptr;
    QLineEdit* Password = nullptr;
    QCheckBox* StudentCheckBox = nullptr;
    QLabel* WaitLabel = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* CancelBtn = nullptr;
};

}  // namespace kvelta
