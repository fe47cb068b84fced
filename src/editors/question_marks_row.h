#pragma once
// The row every editing page shows under the question text: the question's
// group, from which a test may draw some questions for each pupil, and its
// set of near-duplicates, of which a pupil gets at most one.

#include <QWidget>

class QLineEdit;

namespace kvelta {

class TQuestionMarksRow : public QWidget {
    Q_OBJECT

public:
    explicit TQuestionMarksRow(QWidget* parent);

    QLineEdit* GroupEdit = nullptr;
    QLineEdit* NearSetEdit = nullptr;
};

}  // namespace kvelta
