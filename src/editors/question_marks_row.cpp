/*
 * Builds a row of two labelled one-line edits, the group and the set of similar questions. It only
 * creates the widgets: their text is read and set from outside through the two public pointers.
 */
#include "editors/question_marks_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kvelta {

namespace {

// Returns an edit owned by the row. The label is made its buddy, so the "&" letter in the label
// text moves the focus to the edit. Only the edit has a stretch factor, so the two edits share the
// width the labels leave.
QLineEdit* AddEdit(QWidget* row, QHBoxLayout* layout, const QString& name, const QString& label,
                   const QString& placeholder) {
    auto* edit = new QLineEdit(row);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    auto* caption = new QLabel(label, row);
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setBuddy(edit);
    layout->addWidget(caption);
    layout->addWidget(edit, 1);
    return edit;
}

}  // namespace

TQuestionMarksRow::TQuestionMarksRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QuestionMarksRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupEdit = AddEdit(this, layout, QStringLiteral("GroupEdit"), QStringLiteral("&Группа:"),
                        QStringLiteral("без группы"));
    NearSetEdit = AddEdit(this, layout, QStringLiteral("NearSetEdit"),
                          QStringLiteral("&Похожие вопросы:"), QStringLiteral("нет"));
    GroupEdit->setToolTip(
        QStringLiteral("Тест может задавать каждому ученику несколько случайных вопросов группы"));
    NearSetEdit->setToolTip(
        QStringLiteral("Вопросы с одним названием похожи друг на друга: ученик получит не больше "
                       "одного из них, если это задано в параметрах теста"));
}

}  // namespace kvelta
