#pragma once
// The question a locked-down test asks before it lets anyone leave early:
// "Введите пароль учителя". Right password: the dialog accepts; a wrong one
// says so and asks again; "Отмена", Esc or the close box go back to the test.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kvelta {

struct TAppState;

class TTeacherPasswordDlg : public QDialog {
    Q_OBJECT

public:
    TTeacherPasswordDlg(TAppState& state, QWidget* parent);

    QLineEdit* Password = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void OkButtonClick();

private:
    TAppState& state_;
};

// Shows the dialog modally over `parent`; true when the teacher's password
// (the start-up password of the options) was given.
bool AskTeacherPassword(TAppState& state, QWidget* parent);

}  // namespace kvelta
