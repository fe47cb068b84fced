#pragma once
// The options window: two pages over ProgramOptions. Its creation reads the
// options and runs the start-up access step; its destruction writes them.
// OK changes the options in memory only.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmOptions : public QDialog {
    Q_OBJECT

public:
    TfrmOptions(TAppState& state, TForms& forms, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Shows the window modally, as the author commands "Настройки" and "Опции" do.
    int Execute();

    // Fills the controls from ProgramOptions; the password fields are emptied.
    void OptionsToControls();
    // Copies the controls into ProgramOptions, all of them or none: raises
    // EConvertError when TimeEdit holds no integer and EEncodingError when the
    // new password has a character the store cannot hold.
    void ControlsToOptions();

    // Set when the user changes the text of a password field.
    bool PasswordEdited() const { return passwordEdited_; }

    // The position of the chosen item of PoradokRadioGroup, -1 for none.
    int PoradokItemIndex() const;

    void Button3Click();  // OK
    void Button2Click();  // "Отмена"
    void Button1Click();  // "Помощь"
    void TimeCheckBoxClick();
    void PassCheckBoxClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void SetPoradokItemIndex(int index);
    void FormCreate();
    void FormDestroy();

    TAppState& state_;
    TForms& forms_;
    bool passwordEdited_ = false;

    QTabWidget* PageControl1 = nullptr;
    QGroupBox* PoradokRadioGroup = nullptr;
    QButtonGroup* poradokItems_ = nullptr;
    // The option Navigation: item 0 free, item 1 forward only.
    QGroupBox* NavigationGroup = nullptr;
    QButtonGroup* navigationItems_ = nullptr;
    QCheckBox* TimeCheckBox = nullptr;
    QLineEdit* TimeEdit = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* LogCheckBox = nullptr;
    QCheckBox* HelpCheckBox = nullptr;
    // Says that a test with settings of its own takes those over these.
    QCheckBox* RightAnswersCheckBox = nullptr;  // the option ShowRightAnswers
    QLineEdit* ResultsStoreEdit = nullptr;      // the option ResultsStore
    QCheckBox* PassCheckBox = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* PassEdit = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* PassPodEdit = nullptr;
    QCheckBox* StudentCheckBox = nullptr;
    QCheckBox* ExamCheckBox = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
};

}  // namespace kvelta
