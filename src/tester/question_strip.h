#pragma once
// The free flow's row of question numbers, "1 2 3 … N" in the pupil's order:
// each button shows, and tells a screen reader, whether its question is
// answered, unanswered or flagged, and a press goes to that question.

#include <QScrollArea>
#include <QVector>
#include <cstdint>

namespace kvelta {

class TNextButton;

class TQuestionStrip : public QScrollArea {
    Q_OBJECT

public:
    explicit TQuestionStrip(QWidget* parent);

    // `count` buttons, numbered from 1, none current.
    void Build(std::int32_t count);
    std::int32_t Count() const { return static_cast<std::int32_t>(buttons_.size()); }
    TNextButton* Button(std::int32_t position) const;
    // The marks of one position; `current` is the question on the window.
    void Mark(std::int32_t position, bool answered, bool flagged, bool current);
    // A new question is on the window: a press begun before counts for nothing.
    void Arm();

signals:
    void Chosen(std::int32_t position);

private:
    QWidget* row_ = nullptr;
    QVector<TNextButton*> buttons_;
    // Each button's marks as drawn (answered, flagged, current bits; -1 none
    // yet): a move re-marks only the buttons whose marks changed.
    QVector<int> marks_;
};

}  // namespace kvelta
