#pragma once
// "Далее": one press answers one question. The question under the pointer
// changes while the pointer is still over the button, so a press is taken
// only when it began on the question it answers and is not the rest of a
// double-click.

#include <QPushButton>
#include <cstdint>
#include <optional>

namespace kvelta {

class TNextButton : public QPushButton {
    Q_OBJECT

public:
    TNextButton(const QString& text, QWidget* parent);

    // A new question is on the window: a press begun before it counts for
    // nothing, and so does a press within the double-click interval of the
    // press that answered the previous question.
    void Arm();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The press now down may answer the question shown.
    bool pressCounts_ = false;
    std::uint64_t pressedAt_ = 0;
    // Inside the click of a press released over the button.
    bool releasing_ = false;
    // The press that answered the previous question, by the event clock.
    std::optional<std::uint64_t> answeredAt_;
};

}  // namespace kvelta
