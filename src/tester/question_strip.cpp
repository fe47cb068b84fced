/*
 * Shows a scrolling row of numbered buttons and reports the zero-based position of the one
 * pressed. Build comes first and throws away any earlier row with its marks; Mark then redraws one
 * button at a time from a remembered set of bits, and Arm is passed on to each button. The row
 * widget owns the buttons, so buttons_ holds plain pointers.
 */
#include "tester/question_strip.h"

#include <QHBoxLayout>
#include <QScrollBar>

#include "tester/next_button.h"

namespace kvelta {

TQuestionStrip::TQuestionStrip(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("QuestionStrip"));
    setAccessibleName(QStringLiteral("Вопросы теста"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // One row: two hundred questions scroll sideways rather than filling the window.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
}

void TQuestionStrip::Build(std::int32_t count) {
    // These pointers die with the old row. takeWidget hands that row over to be deleted here, and
    // gives null on the first call, which delete accepts.
    buttons_.clear();
    // Real marks run from 0 to 7, so -1 matches none of them and the first Mark of a button draws
    // it.
    marks_.fill(-1, count);
    delete takeWidget();
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("QuestionStripRow"));
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buttons_.reserve(count);
    for (std::int32_t p = 0; p < count; ++p) {
        auto* button = new TNextButton(QString::number(p + 1), row_);
        button->setObjectName(QStringLiteral("QuestionButton%1").arg(p + 1));
        button->setAutoDefault(false);
        // Not a Tab stop each: two hundred of them would stand between the
        // pupil and the answers. The keyboard moves by Alt+Left / Alt+Right.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
        // Position p is captured by value: the button captioned 1 emits 0.
        connect(button, &QPushButton::clicked, this, [this, p] { emit Chosen(p); });
        layout->addWidget(button);
        buttons_.append(button);
    }
    layout->addStretch();
    setWidget(row_);
}

TNextButton* TQuestionStrip::Button(std::int32_t position) const {
    return position >= 0 && position < Count() ? buttons_[position] : nullptr;
}

void TQuestionStrip::Mark(std::int32_t position, bool answered, bool flagged, bool current) {
    TNextButton* button = Button(position);
    if (!button) return;
    // Answered and current gives 1 | 4 = 5. An unchanged value returns early, without scrolling
    // either. Only this position is touched, so the caller also has to re-mark the one that
    // stopped being current.
    const int marks = (answered ? 1 : 0) | (flagged ? 2 : 0) | (current ? 4 : 0);
    if (marks_[position] == marks) return;
    marks_[position] = marks;
    const QString number = QString::number(position + 1);
    // The mark is in the text as well as the colour: "3?" flagged, "3✓" answered.
    QString text = number;
    if (flagged)
        text += u'?';
    else if (answered)
        text += QChar(0x2713);
    button->setText(text);
    QString name = QStringLiteral("Вопрос ") + number +
                   (answered ? QStringLiteral(", есть ответ") : QStringLiteral(", без ответа"));
    if (flagged) name += QStringLiteral(", отмечен");
    if (current) name += QStringLiteral(", открыт");
    button->setAccessibleName(name);
    button->setToolTip(name);
    QString style;
    if (flagged)
        style = QStringLiteral("background: #ffe08a;");
    else if (answered)
        style = QStringLiteral("background: #cfe8cf;");
    if (current) style += QStringLiteral(" font-weight: bold; border: 2px solid #204a87;");
    // Marks going from 2 to 3 leave the style as it was; skipping the call spares Qt a needless
    // restyle.
    if (button->styleSheet() != style) button->setStyleSheet(style);
    if (current) ensureWidgetVisible(button);
}

void TQuestionStrip::Arm() {
    for (TNextButton* button : buttons_) button->Arm();
}

}  // namespace kvelta
