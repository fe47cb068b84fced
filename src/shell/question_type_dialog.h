#pragma once
// The question-type dialog: appends a question of the chosen type to the
// current package, adds its node and shows the editing page of its type.

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;

class TdlgTypeQuestion : public QDialog {
    Q_OBJECT

public:
    TdlgTypeQuestion(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    // The radio group; its buttons are rgQuestionType0 .. rgQuestionType4.
    QGroupBox* rgQuestionType = nullptr;
    QPushButton* Button1 = nullptr;  // OK
    QPushButton* Button2 = nullptr;  // "Отмена"

    // The chosen item, 0 to 4: the type code of the new question.
    int ItemIndex() const;
    void SetItemIndex(int index);

    void Button1Click();
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TAppState& state_;
    TForms& forms_;
    QButtonGroup* group_ = nullptr;
};

}  // namespace kvelta
