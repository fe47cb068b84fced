#include "tester/question_controls.h"

#include <qdrawutil.h>

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "model/answer_text.h"
#include "platform/qt/model_text.h"
#include "platform/qt/picture_loader.h"
#include "tester/cp1251_validator.h"

namespace kvelta {

namespace {

// The designed layout holds six options; more come from hand-edited packages
// and make the window taller instead of being hidden.
constexpr int DesignedOptions = 6;
constexpr int TextOptionPitch = 50;
constexpr int PictureRowPitch = 140;
constexpr int MatchingRows = 8;
constexpr int RowPitch = 30;
constexpr int GroupBoxHeight = 315;

template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    widget->show();  // created after the window may already be visible
    return widget;
}

QString Numbered(const char* base, int number) {
    return QString::fromLatin1(base) + QString::number(number);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top) {
    auto* label = Named(new QLabel(text, parent), name);
    label->move(left, top);
    label->adjustSize();  // labels take the size of their text
    return label;
}

// A text of fixed width shown whole: as many lines as it needs, never fewer
// than one designed row.
TWrappedText* MakeText(QWidget* parent, const QString& name, const QString& text, int left, int top,
                       int width, int minHeight) {
    auto* label = Named(new TWrappedText(text, parent), name);
    label->setGeometry(left, top, width, std::max(minHeight, label->HeightFor(width)));
    return label;
}

QLineEdit* MakeAnswerEdit(QWidget* parent, const QString& name, int left, int top, int width,
                          int height, const QString& accessibleName) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(left, top, width, height);
    edit->setValidator(new TCp1251Validator(edit));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QRadioButton* MakeRadio(QWidget* parent, const QString& name, int left, int top, bool checked) {
    auto* radio = Named(new QRadioButton(parent), name);
    radio->setGeometry(left, top, radio->sizeHint().width(), radio->sizeHint().height());
    // Radio buttons of one question are siblings on the window, so choosing
    // one clears the others.
    radio->setAutoExclusive(true);
    radio->setChecked(checked);
    return radio;
}

// What the student points at stands for its radio button: a click on an
// option's text or picture chooses it, as a click on a caption would.
void Choose(QRadioButton* radio) {
    radio->click();
    radio->setFocus(Qt::MouseFocusReason);
}

// A click on a read-only option memo chooses the option (a memo reports no
// clicks of its own).
class TClickChooses : public QObject {
public:
    TClickChooses(QRadioButton* radio, QObject* parent) : QObject(parent), radio_(radio) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && radio_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) Choose(radio_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QRadioButton> radio_;
};

QTextOption WrapAnywhere() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Line breaks typed into the text stay line breaks.
QString Paragraphs(QString text) {
    text.replace(u'\n', QChar::LineSeparator);
    text.remove(u'\r');
    return text;
}

qreal LayOut(QTextLayout& layout, int width) {
    layout.setTextOption(WrapAnywhere());
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // As a memo lays its lines out, so a memo and a label of one text
        // take the same height.
        line.setLeadingIncluded(true);
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (line.leading() < 0) y += std::ceil(line.leading());
    }
    layout.endLayout();
    return y;
}

}  // namespace

QFont AnswerFont(int pointSize, double scale) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(pointSize * scale);
    return font;
}

int WrappedTextHeight(const QFont& font, const QString& text, int width) {
    QTextLayout layout(Paragraphs(text), font);
    return static_cast<int>(std::ceil(LayOut(layout, width)));
}

TWrappedText::TWrappedText(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int TWrappedText::HeightFor(int width) const { return WrappedTextHeight(font(), text(), width); }

void TWrappedText::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QTextLayout layout(Paragraphs(text()), font());
    LayOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}

void TWrappedText::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

TAnswerImage::TAnswerImage(const QPixmap& picture, QWidget* parent)
    : QLabel(parent), picture_(picture) {
    setPixmap(picture_);
    setScaledContents(true);
}

void TAnswerImage::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TAnswerImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit DoubleClicked(picture_);
}

void TAnswerGroupBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineY = metrics.height() / 2;
    // Drawn here rather than by the style, which would move the frame below
    // the caption again.
    qDrawShadeRect(&painter, rect().adjusted(0, lineY, 0, 0), palette(), true, 1);

    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 6, metrics.height());
    painter.fillRect(caption, palette().brush(backgroundRole()));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

void BuildSelectTextControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    TAnswerControls& answerSlots = *canvas.AnswerControls;
    answerSlots.assign(static_cast<std::size_t>(std::max(DesignedOptions, question.Count)),
                       nullptr);
    const int firstTop = canvas.S(130) + canvas.Shift;
    const int memoWidth = canvas.S(640);
    int bottom = firstTop;
    for (int k = 0; k < question.Count; ++k) {
        // The designed pitch, or more when the option above needs the room.
        const int top =
            k == 0 ? firstTop
                   : std::max(firstTop + canvas.S(TextOptionPitch) * k, bottom + canvas.S(5));
        const QString text = FromModel(question.Answers[k]);
        QRadioButton* radio =
            MakeRadio(canvas.Window, Numbered("OptionRadio", k + 1), canvas.S(14), top, k == 0);
        radio->setFont(AnswerFont(12, canvas.Scale));
        radio->setAccessibleName(text);

        auto* memo = Named(new QPlainTextEdit(canvas.Window), Numbered("OptionMemo", k + 1));
        memo->setFont(AnswerFont(10, canvas.Scale));
        memo->setFrameShape(QFrame::NoFrame);
        memo->setReadOnly(true);
        memo->setFocusPolicy(Qt::NoFocus);  // the radio button is where the keyboard chooses
        memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The option reads as text on the answer box, not as a field to type in.
        memo->viewport()->setAutoFillBackground(false);
        memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        memo->setPlainText(text);
        const int margin = static_cast<int>(std::ceil(memo->document()->documentMargin()));
        const int needed =
            WrappedTextHeight(memo->font(), text, memoWidth - 2 * margin) + 2 * margin + 2;
        memo->setGeometry(canvas.S(30), top, memoWidth, std::max(canvas.S(45), needed));
        memo->viewport()->installEventFilter(new TClickChooses(radio, memo));
        answerSlots[static_cast<std::size_t>(k)] = radio;
        bottom = memo->geometry().bottom() + 1;
    }
    const int groupTop = canvas.S(90) + canvas.Shift;
    canvas.GroupHeight = std::max(canvas.S(GroupBoxHeight), bottom - groupTop + canvas.S(10));
}

void BuildSelectPictureControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    TAnswerControls& answerSlots = *canvas.AnswerControls;
    answerSlots.assign(static_cast<std::size_t>(std::max(DesignedOptions, question.Count)),
                       nullptr);
    int column = 0;
    int rows = 2;
    for (int j = 0; j < question.Count; ++j) {
        const std::string& file = question.Answers[j];
        if (file.empty()) continue;
        // Slots 1-3 in the upper row, 4-6 in the lower one; the column is a
        // running count of the pictures present, so a row with gaps does not
        // leave holes on the left.
        const int row = j < 3 ? 0 : (j < 2 * 3 ? 1 : j / 3);
        rows = std::max(rows, row + 1);
        const int top = 130 + PictureRowPitch * row;
        const QString name = QStringLiteral("Рисунок ") + QString::number(j + 1);
        QRadioButton* radio =
            MakeRadio(canvas.Window, Numbered("PictureRadio", j + 1), canvas.S(14 + 220 * column),
                      canvas.S(top) + canvas.Shift, j == 0);
        radio->setAccessibleName(name);

        auto* bevel = Named(new QFrame(canvas.GroupBox), Numbered("PictureBevel", j + 1));
        bevel->setFrameShape(QFrame::Box);
        bevel->setFrameShadow(QFrame::Sunken);
        bevel->setGeometry(canvas.S(30 + 220 * column), canvas.S(top - 100), canvas.S(150),
                           canvas.S(120));

        // A picture that cannot be read ends the building here; what was built stays.
        auto* image = new TAnswerImage(LoadPicture(FromModel(file)), canvas.GroupBox);
        Named(image, Numbered("PictureImage", j + 1));
        image->setGeometry(bevel->x() + canvas.S(2), bevel->y() + canvas.S(2), canvas.S(146),
                           canvas.S(116));
        image->setAccessibleName(name);
        QObject::connect(image, &TAnswerImage::Clicked, radio, [radio] { Choose(radio); });
        if (canvas.OnImageDoubleClick)
            QObject::connect(image, &TAnswerImage::DoubleClicked, image, canvas.OnImageDoubleClick);

        column = (column + 1) % 3;
        answerSlots[static_cast<std::size_t>(j)] = radio;
    }
    canvas.GroupHeight = canvas.S(GroupBoxHeight + (rows - 2) * PictureRowPitch);
}

void BuildCompletionControls(const TQuestProperties& /*question*/, TQuestionCanvas& canvas) {
    TAnswerControls& answerSlots = *canvas.AnswerControls;
    answerSlots.assign(2, nullptr);
    QLabel* label = MakeLabel(canvas.GroupBox, QStringLiteral("AnswerLabel"),
                              QStringLiteral("Введите ответ:"), canvas.S(18), canvas.S(20));
    answerSlots[0] = label;
    QLineEdit* edit = MakeAnswerEdit(canvas.GroupBox, QStringLiteral("AnswerEdit"), label->x(),
                                     label->y() + canvas.S(25), canvas.S(635), canvas.S(21),
                                     QStringLiteral("Ответ"));
    answerSlots.emplace_back();
    answerSlots[1] = edit;
    canvas.GroupHeight = canvas.S(GroupBoxHeight);
}

void BuildMatchingControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    TAnswerControls& answerSlots = *canvas.AnswerControls;
    answerSlots.clear();
    canvas.GroupBox->setTitle(QStringLiteral("Соответствия"));
    std::string left = Trim(question.Answers[0]);
    std::string right = Trim(question.Answers[1]);
    std::vector<QString> lefts, rights;
    for (int i = 0; i < MatchingRows; ++i) {
        lefts.push_back(FromModel(CutField(left, ';')));
        rights.push_back(FromModel(CutField(right, ';')));
    }

    // The two lists share the width: each gets what its longest item needs
    // when both fit, the left one at least its designed width; otherwise they
    // share it by need, neither below a third, and the items wrap.
    const QFontMetrics metrics(canvas.GroupBox->font());
    int leftNeed = 0, rightNeed = 0;
    for (int i = 0; i < MatchingRows; ++i) {
        leftNeed = std::max(leftNeed, metrics.horizontalAdvance(lefts[i]) + 2);
        rightNeed = std::max(rightNeed, metrics.horizontalAdvance(rights[i]) + 2);
    }
    const int listLeft = canvas.S(40), letterWidth = canvas.S(22), gap = canvas.S(16);
    const int available = canvas.GroupBox->width() - listLeft - gap - letterWidth - canvas.S(10);
    int leftWidth;
    if (leftNeed + rightNeed <= available) {
        leftWidth = std::max(leftNeed, std::min(canvas.S(174), available - rightNeed));
    } else {
        const double share = static_cast<double>(leftNeed) / (leftNeed + rightNeed);
        leftWidth = std::clamp(static_cast<int>(available * share), available / 3,
                               available - available / 3);
    }
    const int letterLeft = listLeft + leftWidth + gap;
    const int rightWidth = available - leftWidth;

    int top = canvas.S(20);
    int listsBottom = top;
    std::vector<QString> leftOfRow(MatchingRows);
    for (int i = 0; i < MatchingRows; ++i) {
        int rowHeight = 0;
        if (!lefts[i].isEmpty()) {
            const QString number = QString::number(i + 1) + u')';
            QLabel* rowLabel =
                MakeLabel(canvas.GroupBox, Numbered("RowLabel", i + 1), number, canvas.S(18), top);
            QLabel* text = MakeText(canvas.GroupBox, Numbered("LeftText", i + 1), lefts[i],
                                    listLeft, top, leftWidth, rowLabel->height());
            rowHeight = std::max(rowHeight, text->height());
        }
        if (!rights[i].isEmpty()) {
            const QString letter = QChar(u'a' + i) + QStringLiteral(")");
            QLabel* letterLabel =
                MakeLabel(canvas.GroupBox, Numbered("LetterLabel", i + 1), letter, letterLeft, top);
            QLabel* text =
                MakeText(canvas.GroupBox, Numbered("RightText", i + 1), rights[i],
                         letterLeft + letterWidth, top, rightWidth, letterLabel->height());
            rowHeight = std::max(rowHeight, text->height());
        }
        if (rowHeight > 0) listsBottom = top + rowHeight;
        top += std::max(canvas.S(RowPitch), rowHeight + canvas.S(6));
    }

    // The answer fields stand in two rows of four under the lists.
    const int answersTop = std::max(canvas.S(256), listsBottom + canvas.S(12));
    MakeLabel(canvas.GroupBox, QStringLiteral("EnterAnswersLabel"),
              QStringLiteral("Введите ответы:"), canvas.S(30), answersTop);
    int bottom = answersTop;
    for (int i = 0; i < MatchingRows; ++i) {
        if (lefts[i].isEmpty()) continue;
        const QString number = QString::number(i + 1) + u')';
        const int answerLeft = canvas.S(i < 4 ? 158 + 130 * i : 130 * i - 362);
        const int answerTop = i < 4 ? answersTop : answersTop + canvas.S(RowPitch);
        QLabel* answerLabel = MakeLabel(canvas.GroupBox, Numbered("AnswerLabel", i + 1), number,
                                        answerLeft, answerTop);
        QLineEdit* edit = MakeAnswerEdit(
            canvas.GroupBox, Numbered("AnswerEdit", i + 1),
            answerLabel->x() + answerLabel->width() + canvas.S(5), answerTop, canvas.S(100),
            canvas.S(21), QStringLiteral("Ответ к пункту ") + number + u' ' + lefts[i]);
        answerSlots.emplace_back(edit);
        bottom = std::max(bottom, edit->geometry().bottom() + 1);
    }
    canvas.GroupHeight = std::max(canvas.S(GroupBoxHeight), bottom + canvas.S(12));
}

void BuildSequenceControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    // The answer is found by the edit's name, so the answerSlots are left as they are.
    canvas.GroupBox->setTitle(QStringLiteral("Последовательность"));
    const int textLeft = canvas.S(40);
    const int textWidth = canvas.GroupBox->width() - textLeft - canvas.S(10);
    int top = canvas.S(26);
    int bottom = top;
    for (int k = 0; k < question.Count; ++k) {
        QLabel* label = MakeLabel(canvas.GroupBox, Numbered("ElementLabel", k + 1),
                                  QString::number(k + 1) + u')', canvas.S(18), top);
        QLabel* text =
            MakeText(canvas.GroupBox, Numbered("ElementText", k + 1),
                     FromModel(question.Answers[k]), textLeft, top, textWidth, label->height());
        bottom = top + text->height();
        top += std::max(canvas.S(RowPitch), text->height() + canvas.S(6));
    }
    const int labelTop = std::max(canvas.S(264), bottom + canvas.S(10));
    QLabel* label =
        MakeLabel(canvas.GroupBox, QStringLiteral("EnterSequenceLabel"),
                  QStringLiteral("Введите верную последовательность:"), canvas.S(18), labelTop);
    QLineEdit* edit =
        MakeAnswerEdit(canvas.GroupBox, QStringLiteral("Answer"),
                       label->x() + label->width() + canvas.S(5), labelTop + canvas.S(1),
                       canvas.S(135), canvas.S(21), QStringLiteral("Верная последовательность"));
    canvas.GroupHeight =
        std::max(canvas.S(GroupBoxHeight), edit->geometry().bottom() + 1 + canvas.S(12));
}

TControlFactory FactoryFor(std::int8_t type) {
    switch (type) {
        case qtSelectText:
            return &BuildSelectTextControls;
        case qtSelectPicture:
            return &BuildSelectPictureControls;
        case qtCompletion:
            return &BuildCompletionControls;
        case qtMatching:
            return &BuildMatchingControls;
        case qtSequence:
            return &BuildSequenceControls;
        default:
            return nullptr;
    }
}

TStudentAnswer GatherStudentAnswer(const TQuestProperties& question,
                                   const TAnswerControls& controls, const QWidget& window) {
    TStudentAnswer answer;
    switch (question.Type) {
        case qtSelectText:
        case qtSelectPicture:
            for (std::size_t slot = 0; slot < controls.size(); ++slot) {
                const auto* radio = qobject_cast<const QRadioButton*>(controls[slot].data());
                if (radio && radio->isChecked()) {
                    answer.CheckedSlot = static_cast<int>(slot);
                    break;
                }
            }
            break;
        case qtCompletion:
            if (controls.size() > 1) {
                if (const auto* edit = qobject_cast<const QLineEdit*>(controls[1].data()))
                    answer.Text = ToModel(edit->text());
            }
            break;
        case qtMatching:
            for (const QPointer<QWidget>& control : controls) {
                if (const auto* edit = qobject_cast<const QLineEdit*>(control.data()))
                    answer.Texts.push_back(ToModel(edit->text()));
            }
            break;
        case qtSequence:
            if (const auto* edit = window.findChild<const QLineEdit*>(QStringLiteral("Answer")))
                answer.Text = ToModel(edit->text());
            break;
        default:
            break;
    }
    return answer;
}

}  // namespace kvelta
