/*
 * Declares a modal dialog whose public widget pointers are filled by the constructor and owned by
 * their Qt parents, so nobody else may delete them; the state and forms passed in must outlive it.
 */
#pragma once
// The About box.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

namespace kvelta {

struct TAppState;
struct TForms;

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    TAboutBox(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Author = nullptr;
    QLabel* Comments = nullptr;
    QTextEdit* RichEdit1 = nullptr;
    QPushButton* OKButton = nullptr;

    void OKButtonClick();

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
