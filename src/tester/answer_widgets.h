#pragma once
// The controls a student answers with, where the toolkit's own would choose
// for the student or let a look-alike character through: an option button
// that arrows choose from an empty start, a drop-down of right-hand letters,
// a row of checkable letters, and a list put in order by hand.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QString>
#include <QVector>
#include <QWidget>

namespace kvelta {

// An option of a select question. Nothing is chosen at first; an arrow key
// then chooses the option it moves to (the toolkit would only move the focus
// while no option of the group is chosen), and at the end of the options it
// chooses the one it stands on.
class TAnswerRadio : public QRadioButton {
    Q_OBJECT

public:
    explicit TAnswerRadio(QWidget* parent) : QRadioButton(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// One left-hand item of a matching question: which right-hand item belongs
// to it. The first entry means "no answer"; each other entry is a letter
// a..h and its text. A letter typed chooses its entry, the Cyrillic letters
// that look like a, c and e included, so a Russian layout cannot give a
// letter that reads right and is judged wrong.
class TLetterCombo : public QComboBox {
    Q_OBJECT

public:
    explicit TLetterCombo(QWidget* parent);
    void AddLetter(QChar letter, const QString& text);
    // "a".."h", or empty while nothing is chosen.
    QString Letter() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The wheel scrolls the page: turning it over a closed list would change
    // an answer unseen.
    void wheelEvent(QWheelEvent* event) override;
};

// One left-hand item of a matching question whose answer key gives some
// item several letters: a checkable letter per right-hand item.
class TLetterChoices : public QWidget {
    Q_OBJECT

public:
    explicit TLetterChoices(QWidget* parent) : QWidget(parent) {}
    QCheckBox* AddLetter(QChar letter, const QString& name, const QString& accessibleName);
    // The letters checked, in alphabetical order ("ab"); empty for none.
    QString Letters() const;
    const QVector<QCheckBox*>& Boxes() const { return boxes_; }

private:
    QVector<QCheckBox*> boxes_;
};

// The elements of a sequence question, put in order by dragging them, by
// Alt+Up / Alt+Down, or by MoveCurrent. Each item keeps its number in the
// package.
class TSequenceList : public QListWidget {
    Q_OBJECT

public:
    explicit TSequenceList(QWidget* parent);
    void AddElement(int number, const QString& text, int width);
    // Moves the current element one place up (-1) or down (+1).
    void MoveCurrent(int step);
    // The element numbers in the order shown: "3,1,2".
    QString Order() const;
    // Whether the student has moved anything; until then there is no answer.
    bool Moved() const { return moved_; }
    // The order and the mark of a list built anew (a change of type size).
    QVector<int> Numbers() const;
    void Restore(const QVector<int>& numbers, bool moved);
    // The height that shows every element without scrolling.
    int ContentHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool moved_ = false;
};

}  // namespace kvelta
