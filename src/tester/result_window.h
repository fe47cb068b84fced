#pragma once
// The results of a finished test: the header written at login, the three
// result fields written at the end, and the list of wrong answers on demand.

#include <QDialog>
#include <QList>
#include <QString>

class QFrame;
class QTreeWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvelta {

struct TAppState;
struct TForms;
class TScoreSum;

// One question of the review after a test.
struct TReviewLine {
    int Number = 0;  // the pupil's own numbering
    QString Question;
    QString Given;  // "" when the pupil gave nothing
    QString Right;
    bool IsRight = false;
};

class TfrmResult : public QDialog {
    Q_OBJECT

public:
    TfrmResult(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;  // "Информация о тестировании:"
    QLineEdit* TitleEdit = nullptr;
    QLineEdit* ThemeEdit = nullptr;
    QLineEdit* FIOEdit = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label9 = nullptr;  // "Результат тестирования:"
    QLineEdit* NEdit = nullptr;
    QLineEdit* NRightEdit = nullptr;
    QLineEdit* TotalEdit = nullptr;
    QLineEdit* OcenkaEdit = nullptr;
    QFrame* Bevel2 = nullptr;
    QPushButton* Button2 = nullptr;  // "Неверные ответы"
    QPushButton* Button1 = nullptr;  // "Закрыть"
    // Shown only when the result was written nowhere.
    QLabel* NotSavedLabel = nullptr;
    // The review: every question with the pupil's answer, and the right one
    // when the teacher allows it. Hidden when it is not to be shown.
    QTreeWidget* ReviewList = nullptr;
    // Where the review does not fit (large text on a small screen) it opens
    // in a window of its own from here.
    QPushButton* ReviewButton = nullptr;  // "Ответы по вопросам"

    // Writes the three result fields: the right count and the score as number
    // texts, and the grade.
    void SetResults(double rightCount, double totalScore, const QString& grade);
    // The same with the score as the exact sum of the weights.
    void SetResults(double rightCount, const TScoreSum& score, const QString& grade);

    // The result is in neither the store nor the journal: `text` says so
    // above the buttons, and only "Закрыть" closes the window (Esc and the
    // close box do not), so the teacher can copy the result first. An empty
    // text takes that back.
    void SetNotSaved(const QString& text);

    // Shows `lines` in the review, with the right answers when `withRight`;
    // an empty list hides the review.
    void SetReview(const QList<TReviewLine>& lines, bool withRight);

    void Button2Click();
    void ReviewButtonClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void PlaceButtons();

    TAppState& state_;
    TForms& forms_;
    int buttonsTop_ = 0;
    QList<TReviewLine> review_;
    bool reviewWithRight_ = false;
};

}  // namespace kvelta
