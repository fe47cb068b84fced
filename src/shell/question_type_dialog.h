#pragma once
// The question-type dialog: appends a question of the chosen type to the
// current package, adds its node and shows the editing page of its type.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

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

    // The page of the question added last was left without OK: the question
    // goes again, and the tree, the numbering, the status line, the commands
    // and the Modified mark are as they were before it was added.
    void RemoveAbandonedQuestion();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TAppState& state_;
    TForms& forms_;
    QButtonGroup* group_ = nullptr;

    // What the package and the main window were like before the question
    // that is still waiting for its page's OK was added.
    struct TBeforeAdd {
        std::int32_t Index = 0;  // of the added question
        std::int32_t CurrentQuestion = 0;
        int SelectedPosition = -1;  // display position of the selected node
        bool Modified = false;
        QString StatusText;
        QList<QPair<QString, bool>> Commands;
    };
    std::optional<TBeforeAdd> pending_;
};

}  // namespace kvelta
