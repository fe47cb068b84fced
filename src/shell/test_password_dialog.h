#pragma once
// The test password of a sealed package: typed twice when the teacher seals a
// package, once when a sealed package is opened. The dialog keeps asking
// until the password is accepted or the user cancels.

#include <QDialog>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kvelta {

class TTestPasswordDlg : public QDialog {
    Q_OBJECT

public:
    enum class TMode { Open, Choose };

    // `fileName` is named in the dialog's text. `check` gets the password as
    // typed (UTF-8) and answers nothing to close the dialog, or a message to
    // show while the dialog asks again. Any error it throws closes the
    // dialog and is given back by Error().
    using TCheck = std::function<std::optional<QString>(const std::string& password)>;
    TTestPasswordDlg(TMode mode, const QString& fileName, TCheck check, QWidget* parent = nullptr);

    std::exception_ptr Error() const { return error_; }

    QLabel* PromptLabel = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QLineEdit* ConfirmEdit = nullptr;  // Choose mode only
    QLabel* MessageLabel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AskAgain(const QString& message);

    TMode mode_;
    TCheck check_;
    std::exception_ptr error_;
};

}  // namespace kvelta
