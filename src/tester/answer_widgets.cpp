#include "tester/answer_widgets.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>

namespace kvelta {

namespace {

bool IsArrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// The Cyrillic letters a Russian layout types for the Latin letters they
// look like; every other letter stands for itself.
QChar LatinLetter(QChar typed) {
    switch (typed.toLower().unicode()) {
        case 0x0430:  // а
            return u'a';
        case 0x0441:  // с
            return u'c';
        case 0x0435:  // е
            return u'e';
        default:
            return typed.toLower();
    }
}

constexpr int LetterRole = Qt::UserRole;
constexpr int NumberRole = Qt::UserRole;

}  // namespace

void TAnswerRadio::keyPressEvent(QKeyEvent* event) {
    const bool arrow =
        IsArrow(event->key()) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    bool anyChecked = false;
    if (arrow && parentWidget()) {
        for (const QRadioButton* radio :
             parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            anyChecked = anyChecked || (radio->autoExclusive() && radio->isChecked());
    }
    QRadioButton::keyPressEvent(event);
    if (!arrow || anyChecked) return;
    // Nothing was chosen: the toolkit has only moved the focus.
    auto* reached = qobject_cast<QRadioButton*>(window()->focusWidget());
    if (reached && reached != this && reached->parentWidget() == parentWidget()) {
        reached->click();
    } else if (hasFocus()) {
        click();
        event->accept();
    }
}

TLetterCombo::TLetterCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    addItem(QStringLiteral("— не выбрано —"), QString());
}

void TLetterCombo::AddLetter(QChar letter, const QString& text) {
    addItem(QString(letter) + QStringLiteral(") ") + text, QString(letter));
}

QString TLetterCombo::Letter() const { return currentData(LetterRole).toString(); }

void TLetterCombo::keyPressEvent(QKeyEvent* event) {
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            setCurrentIndex(0);
            event->accept();
            return;
        }
        const QString text = event->text();
        if (text.size() == 1 && text[0].isLetter()) {
            // A letter without an entry chooses nothing rather than the
            // toolkit's search through the entries' texts.
            const int at = findData(QString(LatinLetter(text[0])), LetterRole);
            if (at >= 0) setCurrentIndex(at);
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void TLetterCombo::wheelEvent(QWheelEvent* event) { event->ignore(); }

QCheckBox* TLetterChoices::AddLetter(QChar letter, const QString& name,
                                     const QString& accessibleName) {
    auto* layout = qobject_cast<QHBoxLayout*>(this->layout());
    if (!layout) {
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    }
    auto* box = new QCheckBox(QString(letter), this);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setToolTip(accessibleName);
    box->setProperty("letter", QString(letter));
    layout->addWidget(box);
    boxes_.append(box);
    if (boxes_.size() == 1) setFocusProxy(box);
    return box;
}

QString TLetterChoices::Letters() const {
    QString letters;
    for (const QCheckBox* box : boxes_)
        if (box->isChecked()) letters += box->property("letter").toString();
    return letters;
}

TSequenceList::TSequenceList(QWidget* parent) : QListWidget(parent) {
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlternatingRowColors(true);
}

void TSequenceList::AddElement(int number, const QString& text, int width) {
    auto* item = new QListWidgetItem(text, this);
    item->setData(NumberRole, number);
    // The whole text, wrapped as the view wraps it, with the view's margins.
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 1 << 20),
                                                    Qt::TextWordWrap, text);
    item->setSizeHint(QSize(width, needed.height() + fontMetrics().height() / 2 + 4));
}

void TSequenceList::MoveCurrent(int step) {
    const int row = currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= count()) return;
    QListWidgetItem* item = takeItem(row);
    insertItem(target, item);
    setCurrentRow(target);
    scrollToItem(item);
    moved_ = true;
}

QVector<int> TSequenceList::Numbers() const {
    QVector<int> numbers;
    for (int row = 0; row < count(); ++row) numbers.append(item(row)->data(NumberRole).toInt());
    return numbers;
}

QString TSequenceList::Order() const {
    QStringList parts;
    for (int number : Numbers()) parts.append(QString::number(number));
    return parts.join(u',');
}

void TSequenceList::Restore(const QVector<int>& numbers, bool moved) {
    for (int target = 0; target < numbers.size(); ++target) {
        for (int row = target; row < count(); ++row) {
            if (item(row)->data(NumberRole).toInt() != numbers[target]) continue;
            if (row != target) insertItem(target, takeItem(row));
            break;
        }
    }
    moved_ = moved;
}

int TSequenceList::ContentHeight() const {
    int height = 2 * frameWidth();
    for (int row = 0; row < count(); ++row)
        height += item(row)->sizeHint().height() + 2 * spacing();
    return height;
}

void TSequenceList::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::AltModifier) &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        MoveCurrent(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TSequenceList::dropEvent(QDropEvent* event) {
    const QVector<int> before = Numbers();
    QListWidget::dropEvent(event);
    if (Numbers() != before) moved_ = true;
}

}  // namespace kvelta
