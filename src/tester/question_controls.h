#pragma once
// The answer controls of one question on the tester window, built at run time
// by one factory per question type, and the student's answer read back from
// them. Every control built here has an objectName.

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/packet.h"
#include "tester/answer_check.h"

namespace kvelta {

// The controls that hold the answer, slot by slot (empty slots allowed). They
// are owned by the tester window; a slot goes null when its control is destroyed.
using TAnswerControls = std::vector<QPointer<QWidget>>;

// Where a factory builds: the window itself (radio buttons and option texts of
// select questions) or the answer group box (everything else).
struct TQuestionCanvas {
    QWidget* Window = nullptr;
    QGroupBox* GroupBox = nullptr;
    TAnswerControls* AnswerControls = nullptr;
    std::function<void(const QPixmap&)> OnImageDoubleClick;
    // Filled by the factory: height the window must grow by to show more
    // options than it was designed for (a hand-edited package).
    int ExtraHeight = 0;
};

using TControlFactory = void (*)(const TQuestProperties& question, TQuestionCanvas& canvas);

void BuildSelectTextControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildSelectPictureControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildCompletionControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildMatchingControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildSequenceControls(const TQuestProperties& question, TQuestionCanvas& canvas);

// The factory of a type code; nullptr for a code no factory knows (only the
// group box is shown then).
TControlFactory FactoryFor(std::int8_t type);

// What the controls of the shown question hold. `window` is searched for the
// sequence answer edit named "Answer".
TStudentAnswer GatherStudentAnswer(const TQuestProperties& question,
                                   const TAnswerControls& controls, const QWidget& window);

// An answer picture: drawn stretched into its frame, keeping the picture at its
// natural size for the viewer.
class TAnswerImage : public QLabel {
    Q_OBJECT

public:
    TAnswerImage(const QPixmap& picture, QWidget* parent);
    const QPixmap& Picture() const { return picture_; }

signals:
    void DoubleClicked(const QPixmap& picture);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
};

// The answer group box, its caption drawn on the frame's top line: the
// positions of the controls inside it count from the box's top edge and
// expect the caption there, not above the frame as the default look has it.
class TAnswerGroupBox : public QGroupBox {
    Q_OBJECT

public:
    TAnswerGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Fonts of the created controls.
QFont AnswerFont(int pointSize = 12);

}  // namespace kvelta
