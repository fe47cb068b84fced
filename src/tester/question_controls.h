#pragma once
// The answer controls of one question on the tester window, built at run time
// by one factory per question type, and the student's answer read back from
// them. Every control built here has an objectName.

#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/packet.h"
#include "tester/answer_check.h"

namespace kvelta {

// The controls that hold the answer, slot by slot (empty slots allowed). They
// are owned by the tester window; a slot goes null when its control is destroyed.
using TAnswerControls = std::vector<QPointer<QWidget>>;

// Where a factory builds: the window's question page (radio buttons and
// option texts of select questions) or the answer group box (everything else).
struct TQuestionCanvas {
    QWidget* Window = nullptr;
    QGroupBox* GroupBox = nullptr;
    TAnswerControls* AnswerControls = nullptr;
    std::function<void(const QPixmap&)> OnImageDoubleClick;
    // The student's type size: every designed length and font is scaled by it.
    double Scale = 1.0;
    // How far a long question text pushed the group box below its designed place.
    int Shift = 0;
    // Filled by the factory: the height the group box needs so that every
    // text is shown whole (at least its designed height).
    int GroupHeight = 0;
    // Filled by the factory: where the keyboard starts on this question.
    QWidget* FirstControl = nullptr;

    int S(int designed) const { return static_cast<int>(designed * Scale + 0.5); }
};

using TControlFactory = void (*)(const TQuestProperties& question, TQuestionCanvas& canvas);

void BuildSelectTextControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildSelectPictureControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildCompletionControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildMatchingControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildSequenceControls(const TQuestProperties& question, TQuestionCanvas& canvas);
void BuildSeveralRightControls(const TQuestProperties& question, TQuestionCanvas& canvas);

// Reading the pupil's answer from a type's controls, and putting one back;
// the registry (answer_control_registry.h) says which type uses which.
using TAnswerGatherer = void (*)(const TQuestProperties& question, const TAnswerControls& controls,
                                 const QWidget& window, TStudentAnswer& answer);
using TAnswerPutter = void (*)(const TQuestProperties& question, const TAnswerControls& controls,
                               QWidget& window, const TStudentAnswer& answer);

void GatherChoice(const TQuestProperties&, const TAnswerControls&, const QWidget&, TStudentAnswer&);
void PutChoice(const TQuestProperties&, const TAnswerControls&, QWidget&, const TStudentAnswer&);
// The chosen options' numbers ("1 3"), "" when none is checked.
void GatherSeveral(const TQuestProperties&, const TAnswerControls&, const QWidget&,
                   TStudentAnswer&);
void PutSeveral(const TQuestProperties&, const TAnswerControls&, QWidget&, const TStudentAnswer&);
void GatherCompletion(const TQuestProperties&, const TAnswerControls&, const QWidget&,
                      TStudentAnswer&);
void PutCompletion(const TQuestProperties&, const TAnswerControls&, QWidget&,
                   const TStudentAnswer&);
void GatherMatching(const TQuestProperties&, const TAnswerControls&, const QWidget&,
                    TStudentAnswer&);
void PutMatching(const TQuestProperties&, const TAnswerControls&, QWidget&, const TStudentAnswer&);
void GatherSequence(const TQuestProperties&, const TAnswerControls&, const QWidget&,
                    TStudentAnswer&);
void PutSequence(const TQuestProperties&, const TAnswerControls&, QWidget&, const TStudentAnswer&);

// The factory of a type code; nullptr for a code no factory knows (only the
// group box is shown then).
TControlFactory FactoryFor(std::int8_t type);

// What the controls of the shown question hold. `window` is searched for the
// sequence list named "Answer". Nothing chosen, and a sequence not yet
// rearranged, give no answer.
TStudentAnswer GatherStudentAnswer(const TQuestProperties& question,
                                   const TAnswerControls& controls, const QWidget& window);

// Puts `answer` back into the controls of the shown question, as
// GatherStudentAnswer would read it: a question gone back to shows what the
// pupil gave. No answer leaves the controls as built: nothing chosen, the
// sequence unmoved.
void PutStudentAnswer(const TQuestProperties& question, const TAnswerControls& controls,
                      QWidget& window, const TStudentAnswer& answer);

// Whether the answer key of a matching question gives some left-hand item
// more than one letter: its items are then answered by checkable letters.
bool MatchingNeedsSeveralLetters(const TQuestProperties& question);

// What the student has given in the controls under `page`, by control name,
// to put back into the same question built anew (at another type size).
using TAnswerSnapshot = QHash<QString, QVariant>;
TAnswerSnapshot SaveAnswers(const QWidget& page);
void RestoreAnswers(QWidget& page, const TAnswerSnapshot& snapshot);

// An answer picture: drawn stretched into its frame, keeping the picture at its
// natural size for the viewer. A click chooses it, a double click opens it.
class TAnswerImage : public QLabel {
    Q_OBJECT

public:
    TAnswerImage(const QPixmap& picture, QWidget* parent);
    const QPixmap& Picture() const { return picture_; }

signals:
    void Clicked();
    void DoubleClicked(const QPixmap& picture);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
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

// A text shown whole at a given width: wrapped at word boundaries, and inside
// a word too long for a line, so nothing is cut or elided. A click on it is
// reported (an option's text chooses the option).
class TWrappedText : public QLabel {
    Q_OBJECT

public:
    TWrappedText(const QString& text, QWidget* parent);
    // The height the whole text takes at `width`.
    int HeightFor(int width) const;
    int heightForWidth(int width) const override { return HeightFor(width); }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The height of `text` in `font` wrapped at `width` as TWrappedText wraps it.
int WrappedTextHeight(const QFont& font, const QString& text, int width);

// Fonts of the created controls.
QFont AnswerFont(int pointSize = 12, double scale = 1.0);

}  // namespace kvelta
