#pragma once
// "Завершить тест" of the free flow asks first: the questions without an
// answer and those flagged are listed ("Без ответа: 3, 7; отмечены: 5"), with
// "Вернуться к вопросам" (also Esc and the close box) and "Завершить".

#include <QDialog>

class QLabel;
class QPushButton;

namespace kvelta {

class TFinishDialog : public QDialog {
    Q_OBJECT

public:
    // `summary`: the sheet's list of what is missing; "" when nothing is.
    TFinishDialog(const QString& summary, QWidget* parent);

    QLabel* SummaryLabel = nullptr;
    QPushButton* BackButton = nullptr;    // "Вернуться к вопросам"
    QPushButton* FinishButton = nullptr;  // "Завершить"
};

}  // namespace kvelta
