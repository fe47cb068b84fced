#pragma once
// The main window's client area. Its children are placed the way the windows
// were docked: the question list keeps its width along the left edge, and the
// one other child that is shown (an editing page) fills what is left. Children
// only need this widget as parent; showing or hiding them re-places them.

#include <QWidget>

namespace kvelta {

class TClientArea : public QWidget {
    Q_OBJECT

public:
    explicit TClientArea(QWidget* parent = nullptr);

    // Width of a left-docked child that has none of its own yet.
    static constexpr int DefaultLeftWidth = 212;
    // The handle right of the question list that widens or narrows it.
    static constexpr int HandleWidth = 5;
    QWidget* SplitterHandle() const { return handle_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceChildren();
    // Drags the question list's right edge to `x` (client coordinates).
    void MoveSplitter(int x);
    bool placing_ = false;
    QWidget* handle_ = nullptr;
    QWidget* leftChild_ = nullptr;
};

}  // namespace kvelta
