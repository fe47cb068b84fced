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
constexpr int StaticTextHeight = 20;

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

// A one-line text of fixed width; a text too long for it is elided, the whole
// text stays readable in its tool tip.
QLabel* MakeStaticText(QWidget* parent, const QString& name, const QString& text, int left, int top,
                       int width) {
    auto* label = Named(new QLabel(parent), name);
    label->setGeometry(left, top, width, StaticTextHeight);
    const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, width);
    label->setText(shown);
    if (shown != text) label->setToolTip(text);
    return label;
}

QLineEdit* MakeAnswerEdit(QWidget* parent, const QString& name, int left, int top, int width) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(left, top, width, 21);
    edit->setValidator(new TCp1251Validator(edit));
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

}  // namespace

QFont AnswerFont(int pointSize) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSize(pointSize);
    return font;
}

TAnswerImage::TAnswerImage(const QPixmap& picture, QWidget* parent)
    : QLabel(parent), picture_(picture) {
    setPixmap(picture_);
    setScaledContents(true);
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
    for (int k = 0; k < question.Count; ++k) {
        const int top = 130 + TextOptionPitch * k;
        QRadioButton* radio =
            MakeRadio(canvas.Window, Numbered("OptionRadio", k + 1), 14, top, k == 0);
        radio->setFont(AnswerFont());

        auto* memo = Named(new QPlainTextEdit(canvas.Window), Numbered("OptionMemo", k + 1));
        memo->setGeometry(30, top, 640, 45);
        memo->setFont(AnswerFont(10));
        memo->setFrameShape(QFrame::NoFrame);
        memo->setReadOnly(true);
        // The option reads as text on the answer box, not as a field to type in.
        memo->viewport()->setAutoFillBackground(false);
        memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        memo->setPlainText(FromModel(question.Answers[k]));
        answerSlots[static_cast<std::size_t>(k)] = radio;
    }
    canvas.ExtraHeight = std::max(0, question.Count - DesignedOptions) * TextOptionPitch;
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
        QRadioButton* radio = MakeRadio(canvas.Window, Numbered("PictureRadio", j + 1),
                                        14 + 220 * column, top, j == 0);

        auto* bevel = Named(new QFrame(canvas.GroupBox), Numbered("PictureBevel", j + 1));
        bevel->setFrameShape(QFrame::Box);
        bevel->setFrameShadow(QFrame::Sunken);
        bevel->setGeometry(30 + 220 * column, top - 100, 150, 120);

        // A picture that cannot be read ends the building here; what was built stays.
        auto* image = new TAnswerImage(LoadPicture(FromModel(file)), canvas.GroupBox);
        Named(image, Numbered("PictureImage", j + 1));
        image->setGeometry(bevel->x() + 2, bevel->y() + 2, 146, 116);
        if (canvas.OnImageDoubleClick)
            QObject::connect(image, &TAnswerImage::DoubleClicked, image, canvas.OnImageDoubleClick);

        column = (column + 1) % 3;
        answerSlots[static_cast<std::size_t>(j)] = radio;
    }
    canvas.ExtraHeight = (rows - 2) * PictureRowPitch;
}

void BuildCompletionControls(const TQuestProperties& /*question*/, TQuestionCanvas& canvas) {
    TAnswerControls& answerSlots = *canvas.AnswerControls;
    answerSlots.assign(2, nullptr);
    QLabel* label = MakeLabel(canvas.GroupBox, QStringLiteral("AnswerLabel"),
                              QStringLiteral("Введите ответ:"), 18, 20);
    answerSlots[0] = label;
    QLineEdit* edit = MakeAnswerEdit(canvas.GroupBox, QStringLiteral("AnswerEdit"), label->x(),
                                     label->y() + 25, 635);
    answerSlots.emplace_back();
    answerSlots[1] = edit;
}

void BuildMatchingControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    TAnswerControls& answerSlots = *canvas.AnswerControls;
    answerSlots.clear();
    canvas.GroupBox->setTitle(QStringLiteral("Соответствия"));
    std::string left = Trim(question.Answers[0]);
    std::string right = Trim(question.Answers[1]);
    for (int i = 0; i < MatchingRows; ++i) {
        const std::string leftItem = CutField(left, ';');
        const std::string rightItem = CutField(right, ';');
        const int top = 20 + 30 * i;
        if (!leftItem.empty()) {
            const QString number = QString::number(i + 1) + u')';
            MakeLabel(canvas.GroupBox, Numbered("RowLabel", i + 1), number, 18, top);
            // Narrower than the right column's start, so a long item cannot
            // run over the letters of the right-hand list.
            MakeStaticText(canvas.GroupBox, Numbered("LeftText", i + 1), FromModel(leftItem), 40,
                           top, 174);
            // The answer fields stand in two rows of four under the lists.
            const int answerLeft = i < 4 ? 158 + 130 * i : 130 * i - 362;
            const int answerTop = i < 4 ? 256 : 286;
            QLabel* answerLabel = MakeLabel(canvas.GroupBox, Numbered("AnswerLabel", i + 1), number,
                                            answerLeft, answerTop);
            answerSlots.emplace_back(MakeAnswerEdit(canvas.GroupBox, Numbered("AnswerEdit", i + 1),
                                                    answerLabel->x() + answerLabel->width() + 5,
                                                    answerTop, 100));
        }
        if (!rightItem.empty()) {
            const QString letter = QChar(u'a' + i) + QStringLiteral(")");
            MakeLabel(canvas.GroupBox, Numbered("LetterLabel", i + 1), letter, 218, top);
            MakeStaticText(canvas.GroupBox, Numbered("RightText", i + 1), FromModel(rightItem), 240,
                           top, canvas.GroupBox->width() - 240 - 10);
        }
    }
    MakeLabel(canvas.GroupBox, QStringLiteral("EnterAnswersLabel"),
              QStringLiteral("Введите ответы:"), 30, 256);
}

void BuildSequenceControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    // The answer is found by the edit's name, so the answerSlots are left as they are.
    canvas.GroupBox->setTitle(QStringLiteral("Последовательность"));
    for (int k = 0; k < question.Count; ++k) {
        const int top = 26 + 30 * k;
        MakeLabel(canvas.GroupBox, Numbered("ElementLabel", k + 1), QString::number(k + 1) + u')',
                  18, top);
        MakeStaticText(canvas.GroupBox, Numbered("ElementText", k + 1),
                       FromModel(question.Answers[k]), 40, top, 480);
    }
    QLabel* label = MakeLabel(canvas.GroupBox, QStringLiteral("EnterSequenceLabel"),
                              QStringLiteral("Введите верную последовательность:"), 18, 264);
    MakeAnswerEdit(canvas.GroupBox, QStringLiteral("Answer"), label->x() + label->width() + 5, 265,
                   135);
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
