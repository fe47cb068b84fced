/*
 * Edits a question whose elements the student must put in order, the key being a row of element
 * numbers. StoreAnswers packs the non-empty fields together and saves the typed order without
 * renumbering, so the author has to use the numbers the elements have after packing. FieldProblem
 * looks in the fields for a character that an element can't hold, while AnswerProblem compares the
 * typed order with the count of stored elements. Elements that don't fit the fields wait in
 * hiddenElements_ between LoadAnswers and StoreAnswers and are part of that count.
 */
#include "editors/sequence_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/model_text.h"

namespace kvelta {

TfrmPosled::TfrmPosled(TAppState& state, TForms& forms, QWidget* parent)
    : TEditorPage(state, forms, parent, QStringLiteral("frmPosled"), 84) {
    Label10 = new QLabel(QStringLiteral("Элементы последовательности:"), Bevel1);
    Label10->setObjectName(QStringLiteral("Label10"));
    UpperLayout->addWidget(Label10);

    auto* elements = new QGridLayout;
    elements->setHorizontalSpacing(6);
    elements->setVerticalSpacing(3);
    elements->setColumnStretch(1, 1);
    for (int n = 1; n <= ElementCount; ++n) {
        auto* label = new QLabel(QStringLiteral("%1)").arg(n), Bevel1);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* edit = NewItemEdit(Bevel1, QStringLiteral("Edit%1").arg(n));
        label->setBuddy(edit);
        elements->addWidget(label, n - 1, 0);
        elements->addWidget(edit, n - 1, 1);
        Labels.append(label);
        Edits.append(edit);
    }
    UpperLayout->addLayout(elements);

    auto* order = new QHBoxLayout;
    order->setSpacing(6);
    Label9 = new QLabel(QStringLiteral("Верная последовательность:"), Bevel1);
    Label9->setObjectName(QStringLiteral("Label9"));
    Edit9 = NewItemEdit(Bevel1, QStringLiteral("Edit9"));
    Label9->setBuddy(Edit9);
    order->addWidget(Label9);
    order->addWidget(Edit9, 1);
    UpperLayout->addSpacing(6);
    UpperLayout->addLayout(order);

    // Each widget is linked to the one before it. The edits are listed by index, so a change of
    // ElementCount has to be carried over here.
    QWidget* previous = QuestionMemo;
    for (QWidget* next : std::initializer_list<QWidget*>{
             Edits[0], Edits[1], Edits[2], Edits[3], Edits[4], Edits[5], Edits[6], Edits[7], Edit9,
             WeightEdit, HelpEdit, ContextEdit, Button1}) {
        setTabOrder(previous, next);
        previous = next;
    }

    ResetPage();
    FormCreate();
}

void TfrmPosled::ResetPage() {
    ResetCommonFields();
    for (QLineEdit* edit : Edits) edit->clear();
    Edit9->clear();
    // LoadAnswers appends to this list, so leftovers would end up in the next question.
    hiddenElements_.clear();
}

void TfrmPosled::LoadAnswers(const TQuestProperties& question) {
    Edit9->setText(FromModel(question.RightAnswer));
    for (std::int32_t i = 0; i < question.Count; ++i) {
        if (i < ElementCount)
            Edits[i]->setText(FromModel(question.Answers[i]));
        else
            hiddenElements_.push_back(question.Answers[i]);
    }
}

void TfrmPosled::StoreAnswers(TQuestProperties& question) {
    // With fields 1, 3 and 4 filled, the elements are stored as 1, 2 and 3, and the order must be
    // typed in those numbers.
    question.RightAnswer = ModelText(Edit9, Edit9->text());
    TSequence<std::string> answers;
    for (QLineEdit* edit : Edits) {
        std::string text = ModelText(edit, edit->text());
        if (!text.empty()) answers.Append(std::move(text));
    }
    for (const std::string& element : hiddenElements_) answers.Append(element);
    question.Count = answers.Length();
    question.Answers = std::move(answers);
}

// Stops at the first field that contains the separator and sets field only then.
QString TfrmPosled::FieldProblem(QWidget*& field) const {
    for (int n = 0; n < ElementCount; ++n) {
        if (!Edits[n]->text().contains(u';')) continue;
        field = Edits[n];
        return QStringLiteral(
                   "Знак «;» разделяет элементы последовательности в файле пакета, "
                   "его нельзя вписать в элемент %1. Уберите его или замените "
                   "другим знаком.")
            .arg(Labels[n]->text());
    }
    return {};
}

QString TfrmPosled::AnswerProblem(const TQuestProperties& question, QWidget*& field) const {
    // The student types the numbers of the stored elements, 1 to Count, in
    // order; spaces and commas between them are allowed.
    const int count = question.Count;
    // Each character is read as one number, which stops working at 10, so longer sequences aren't
    // checked. Nine is still possible, with eight fields and one hidden element.
    if (count > 9) return {};
    QString order;
    // Any other character stays in and makes the comparison below fail.
    for (const QChar c : Edit9->text())
        if (c != u' ' && c != u',') order += c;
    QString expected;
    for (int k = 1; k <= count; ++k) expected += QString::number(k);
    // Sorted, the typed digits must be exactly 1 to Count, so one comparison catches a missing,
    // repeated or foreign number. For three elements "2, 3,1" becomes "231" and sorts to "123"; "2
    // 2 1" sorts to "122" and is refused.
    QString sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == expected) return {};
    field = Edit9;
    if (count == 0)
        return QStringLiteral(
            "Впишите элементы последовательности: поле «Верная "
            "последовательность» называет их номера.");
    // Splitting on an empty string yields single characters, so "123" is shown as "1, 2, 3".
    return QStringLiteral(
               "В поле «Верная последовательность» должны стоять номера элементов "
               "от 1 до %1, каждый по одному разу (например, «%2»). Пустые элементы "
               "не сохраняются, и следующие за ними сдвигаются вверх.")
        .arg(count)
        .arg(expected.split(QString(), Qt::SkipEmptyParts).join(QStringLiteral(", ")));
}

// The order isn't listed here; AnswerProblem judges it together with the elements.
QList<QLineEdit*> TfrmPosled::RequiredFields() const { return {WeightEdit}; }

// WeightEdit is the single entry in RequiredFields, so there is no need to look for the empty one.
void TfrmPosled::RequiredFieldMissing() { WeightEdit->setFocus(); }

void TfrmPosled::ArrangeStrip(int top) {
    PlaceGroupBoxes(top, 3);
    // Takes its height from GroupBox2, so PlaceGroupBoxes runs first.
    Button1->move(Button1->x(), GroupBox2->y() + 5);
}

}  // namespace kvelta
