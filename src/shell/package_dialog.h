#pragma once
// The package dialog: the title and theme of a new package. Not modal; while
// it is open the commands that could change the tree or CurrentPacket under
// it are switched off, and they get their states back when it closes.

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;

class TOKBottomDlg : public QDialog {
    Q_OBJECT

public:
    TOKBottomDlg(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QLineEdit* PacketTitle = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ThemComboBox = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();

    // The main window's commands held off while the dialog is open.
    static const QStringList& LockedCommands();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LockCommands();
    void RestoreCommands();

    TAppState& state_;
    TForms& forms_;
    QHash<QString, bool> savedStates_;
    bool locked_ = false;
};

}  // namespace kvelta
