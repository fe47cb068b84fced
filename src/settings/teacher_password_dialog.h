#pragma once
// The question a locked-down test asks before it lets anyone leave early:
// "Введите пароль учителя". Right password: the dialog accepts; a wrong one
// says so and asks again, each time after a longer wait ("Следующая попытка
// через N с"); "Отмена", Esc or the close box go back to the test.

#include <QDialog>
#include <cstdint>

class QLabel;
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
    // "Следующая попытка через N с" while a try would come too early.
    QLabel* WaitLabel = nullptr;

    void OkButtonClick();
    // The wait's text from the clock now (also run by a timer while open).
    void UpdateWait();
    static QString WaitText(std::int64_t waitMs);

private:
    TAppState& state_;
};

// Shows the dialog modally over `parent`; true when the teacher's password
// (the start-up password of the options) was given.
bool AskTeacherPassword(TAppState& state, QWidget* parent);

}  // namespace kvelta
