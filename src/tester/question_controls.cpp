#include "tester/question_controls.h"

#include <qdrawutil.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "model/answer_text.h"
#include "model/packet.h"
#include "model/question_kind.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "platform/qt/picture_loader.h"
#include "tester/answer_widgets.h"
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

QRadioButton* MakeRadio(QWidget* parent, const QString& name, int left, int top) {
    auto* radio = Named(new TAnswerRadio(parent), name);
    radio->setGeometry(left, top, radio->sizeHint().width(), radio->sizeHint().height());
    // Radio buttons of one question are siblings on the window, so choosing
    // one clears the others. None starts chosen: an answer the student did
    // not give is no answer.
    radio->setAutoExclusive(true);
    return radio;
}

// A box of a question with several right options: none starts checked.
QCheckBox* MakeCheck(QWidget* parent, const QString& name, int left, int top) {
    auto* box = Named(new QCheckBox(parent), name);
    box->setGeometry(left, top, box->sizeHint().width(), box->sizeHint().height());
    return box;
}

// What the student points at stands for its radio button: a click on an
// option's text or picture chooses it, as a click on a caption would.
void Choose(QAbstractButton* radio) {
    radio->click();
    radio->setFocus(Qt::MouseFocusReason);
}

// A click on a read-only option memo chooses the option (a memo reports no
// clicks of its own).
class TClickChooses : public QObject {
public:
    TClickChooses(QAbstractButton* radio, QObject* parent) : QObject(parent), radio_(radio) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && radio_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) Choose(radio_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractButton> radio_;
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

namespace {

// Options one below the other, each with its button (a radio button for one
// answer, a check box for several) and its read-only text.
void BuildOptionControls(const TQuestProperties& question, TQuestionCanvas& canvas, bool several) {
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
        QAbstractButton* radio =
            several ? static_cast<QAbstractButton*>(MakeCheck(
                          canvas.Window, Numbered("OptionCheck", k + 1), canvas.S(14), top))
                    : MakeRadio(canvas.Window, Numbered("OptionRadio", k + 1), canvas.S(14), top);
        if (!canvas.FirstControl) canvas.FirstControl = radio;
        radio->setFont(AnswerFont(12, canvas.Scale));
        radio->setAccessibleName(text);

        auto* memo = Named(new QPlainTextEdit(canvas.Window), Numbered("OptionMemo", k + 1));
        memo->setFont(AnswerFont(10, canvas.Scale));
        memo->setFrameShape(QFrame::NoFrame);
        memo->setReadOnly(true);
        memo->setFocusPolicy(Qt::NoFocus);  // the radio button is where the keyboard chooses
        // A reader walking the window meets the text too: it says which option it is.
        memo->setAccessibleName(QStringLiteral("Вариант %1").arg(k + 1));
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

}  // namespace

void BuildSelectTextControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    BuildOptionControls(question, canvas, false);
}

void BuildSeveralRightControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    BuildOptionControls(question, canvas, true);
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
        // A screen reader says the number to choose by and what the picture
        // shows: the author's description, else the file's own name.
        QString shown = FromModel(PictureText(question, j)).trimmed();
        if (shown.isEmpty()) shown = QFileInfo(FromModel(BareFileName(file))).completeBaseName();
        const QString number = QStringLiteral("Рисунок ") + QString::number(j + 1);
        QString name = number;
        if (!shown.isEmpty()) name += QStringLiteral(": ") + shown;
        QRadioButton* radio = MakeRadio(canvas.Window, Numbered("PictureRadio", j + 1),
                                        canvas.S(14 + 220 * column), canvas.S(top) + canvas.Shift);
        radio->setAccessibleName(name);
        // The tip a sighted pupil sees is the number alone: a file name such
        // as "flag_russia" or the author's words would give the answer away.
        radio->setToolTip(number);
        if (!canvas.FirstControl) canvas.FirstControl = radio;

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
        image->setToolTip(number);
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
    canvas.FirstControl = edit;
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

    // One answer per left-hand item beside the caption, in reading order
    // (the keyboard's order too): a drop-down of the right-hand items, or,
    // when the key gives some item several letters, a row of letters to
    // check. Either way every item gets the same kind of control, so the
    // controls do not tell which item has several answers.
    const bool several = MatchingNeedsSeveralLetters(question);
    const int answersTop = std::max(canvas.S(256), listsBottom + canvas.S(12));
    // On the line of the first answers' numbers.
    MakeLabel(canvas.GroupBox, QStringLiteral("EnterAnswersLabel"),
              QStringLiteral("Выберите ответы:"), canvas.S(30), answersTop + canvas.S(3));
    const int cellsLeft = canvas.S(158);
    const int columns = several ? 1 : 2;
    const int cellWidth = (canvas.GroupBox->width() - cellsLeft - canvas.S(10)) / columns;
    std::vector<QString> entries;  // "a) text" of each right-hand item shown
    for (int j = 0; j < MatchingRows; ++j)
        if (!rights[j].isEmpty())
            entries.push_back(QChar(u'a' + j) + QStringLiteral(") ") + rights[j]);
    int bottom = answersTop;
    int cell = 0;
    int cellTop = answersTop;
    for (int i = 0; i < MatchingRows; ++i) {
        if (lefts[i].isEmpty()) continue;
        const QString number = QString::number(i + 1) + u')';
        const QString accessibleName = QStringLiteral("Ответ к пункту ") + number + u' ' + lefts[i];
        const int cellLeft = cellsLeft + (cell % columns) * cellWidth;
        QLabel* answerLabel = MakeLabel(canvas.GroupBox, Numbered("AnswerLabel", i + 1), number,
                                        cellLeft, cellTop + canvas.S(3));
        const int controlLeft = answerLabel->x() + answerLabel->width() + canvas.S(5);
        QWidget* control = nullptr;
        QWidget* first = nullptr;
        if (several) {
            auto* letters =
                Named(new TLetterChoices(canvas.GroupBox), Numbered("AnswerLetters", i + 1));
            for (int j = 0; j < MatchingRows; ++j) {
                if (rights[j].isEmpty()) continue;
                const QChar letter(u'a' + j);
                letters->AddLetter(letter, Numbered("AnswerLetter", i + 1) + letter,
                                   number + u' ' + lefts[i] + QStringLiteral(": ") + letter +
                                       QStringLiteral(") ") + rights[j]);
            }
            letters->adjustSize();
            letters->move(controlLeft, cellTop);
            if (!letters->Boxes().isEmpty()) first = letters->Boxes().first();
            control = letters;
        } else {
            auto* combo = Named(new TLetterCombo(canvas.GroupBox), Numbered("AnswerChoice", i + 1));
            int widest = 0;
            for (const QString& entry : entries) {
                combo->AddLetter(entry[0], entry.mid(3));
                widest = std::max(widest, combo->fontMetrics().horizontalAdvance(entry));
            }
            combo->setGeometry(controlLeft, cellTop,
                               cellLeft + cellWidth - canvas.S(12) - controlLeft,
                               combo->sizeHint().height());
            // The list that drops down shows every entry whole.
            combo->view()->setMinimumWidth(std::min(widest + canvas.S(40), canvas.S(640)));
            first = combo;
            control = combo;
        }
        control->setAccessibleName(accessibleName);
        // Screen readers on Linux name a drop-down by its label, not by the
        // name set on it.
        answerLabel->setBuddy(first);
        answerLabel->setAccessibleName(accessibleName);
        if (!canvas.FirstControl) canvas.FirstControl = first;
        answerSlots.emplace_back(control);
        bottom = std::max(bottom, control->geometry().bottom() + 1);
        if (++cell % columns == 0)
            cellTop = std::max(cellTop + canvas.S(RowPitch), bottom + canvas.S(4));
    }
    canvas.GroupHeight = std::max(canvas.S(GroupBoxHeight), bottom + canvas.S(12));
}

void BuildSequenceControls(const TQuestProperties& question, TQuestionCanvas& canvas) {
    // The answer is found by the list's name, so the answer slots are left as they are.
    canvas.GroupBox->setTitle(QStringLiteral("Последовательность"));
    QLabel* label = MakeLabel(canvas.GroupBox, QStringLiteral("EnterSequenceLabel"),
                              QStringLiteral("Расположите элементы в верном порядке:"),
                              canvas.S(18), canvas.S(22));
    const int buttonWidth = canvas.S(90);
    const int listLeft = canvas.S(18);
    const int listTop = label->y() + label->height() + canvas.S(6);
    const int listWidth = canvas.GroupBox->width() - listLeft - buttonWidth - canvas.S(20);

    auto* list = Named(new TSequenceList(canvas.GroupBox), QStringLiteral("Answer"));
    list->setAccessibleName(QStringLiteral("Порядок элементов"));
    list->setToolTip(
        QStringLiteral("Перетащите элемент мышью или переставьте его клавишами Alt+Вверх и "
                       "Alt+Вниз"));
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int textWidth = listWidth - 2 * list->frameWidth() - scrollBar - canvas.S(8);
    for (int k = 0; k < question.Count; ++k)
        list->AddElement(k + 1, FromModel(question.Answers[k]), textWidth);
    list->setCurrentRow(0);
    list->setGeometry(listLeft, listTop, listWidth, list->ContentHeight());
    canvas.FirstControl = list;

    const auto mover = [&](const char* name, const QString& text, const QString& tip, int top,
                           int step) {
        auto* button = Named(new QPushButton(text, canvas.GroupBox), QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setGeometry(list->geometry().right() + canvas.S(10), top, buttonWidth,
                            canvas.S(25));
        QObject::connect(button, &QPushButton::clicked, list,
                         [list, step] { list->MoveCurrent(step); });
        return button;
    };
    mover("MoveUpButton", QStringLiteral("Выше"),
          QStringLiteral("Переместить выбранный элемент выше (Alt+Вверх)"), listTop, -1);
    QPushButton* down = mover("MoveDownButton", QStringLiteral("Ниже"),
                              QStringLiteral("Переместить выбранный элемент ниже (Alt+Вниз)"),
                              listTop + canvas.S(30), 1);
    const int bottom = std::max(list->geometry().bottom(), down->geometry().bottom()) + 1;
    canvas.GroupHeight = std::max(canvas.S(GroupBoxHeight), bottom + canvas.S(12));
}

void GatherChoice(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                  const QWidget& /*window*/, TStudentAnswer& answer) {
    for (std::size_t slot = 0; slot < controls.size(); ++slot) {
        const auto* radio = qobject_cast<const QRadioButton*>(controls[slot].data());
        if (radio && radio->isChecked()) {
            answer.CheckedSlot = static_cast<int>(slot);
            break;
        }
    }
}

void PutChoice(const TQuestProperties& /*question*/, const TAnswerControls& controls,
               QWidget& /*window*/, const TStudentAnswer& answer) {
    if (answer.CheckedSlot && *answer.CheckedSlot >= 0 &&
        static_cast<std::size_t>(*answer.CheckedSlot) < controls.size()) {
        if (auto* radio = qobject_cast<QRadioButton*>(
                controls[static_cast<std::size_t>(*answer.CheckedSlot)].data()))
            radio->setChecked(true);
    }
}

void GatherSeveral(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                   const QWidget& /*window*/, TStudentAnswer& answer) {
    std::vector<int> chosen;
    for (std::size_t slot = 0; slot < controls.size(); ++slot) {
        const auto* box = qobject_cast<const QCheckBox*>(controls[slot].data());
        if (box && box->isChecked()) chosen.push_back(static_cast<int>(slot) + 1);
    }
    answer.Text = ChosenText(chosen);
}

void PutSeveral(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                QWidget& /*window*/, const TStudentAnswer& answer) {
    const std::vector<int> chosen = ChosenOptions(answer);
    for (std::size_t slot = 0; slot < controls.size(); ++slot)
        if (auto* box = qobject_cast<QCheckBox*>(controls[slot].data()))
            box->setChecked(
                std::binary_search(chosen.begin(), chosen.end(), static_cast<int>(slot) + 1));
}

void GatherCompletion(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                      const QWidget& /*window*/, TStudentAnswer& answer) {
    if (controls.size() > 1) {
        if (const auto* edit = qobject_cast<const QLineEdit*>(controls[1].data()))
            answer.Text = ToModel(edit->text());
    }
}

void PutCompletion(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                   QWidget& /*window*/, const TStudentAnswer& answer) {
    if (controls.size() > 1 && answer.Text) {
        if (auto* edit = qobject_cast<QLineEdit*>(controls[1].data()))
            edit->setText(FromModel(*answer.Text));
    }
}

void GatherMatching(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                    const QWidget& /*window*/, TStudentAnswer& answer) {
    for (const QPointer<QWidget>& control : controls) {
        if (const auto* combo = qobject_cast<const TLetterCombo*>(control.data()))
            answer.Texts.push_back(ToModel(combo->Letter()));
        else if (const auto* letters = qobject_cast<const TLetterChoices*>(control.data()))
            answer.Texts.push_back(ToModel(letters->Letters()));
    }
}

void PutMatching(const TQuestProperties& /*question*/, const TAnswerControls& controls,
                 QWidget& /*window*/, const TStudentAnswer& answer) {
    std::size_t row = 0;
    for (const QPointer<QWidget>& control : controls) {
        if (auto* combo = qobject_cast<TLetterCombo*>(control.data())) {
            const QString letter =
                row < answer.Texts.size() ? FromModel(answer.Texts[row]) : QString();
            const int at = letter.isEmpty() ? -1 : combo->findData(letter);
            combo->setCurrentIndex(at >= 0 ? at : 0);
            ++row;
        } else if (auto* letters = qobject_cast<TLetterChoices*>(control.data())) {
            const QString chosen =
                row < answer.Texts.size() ? FromModel(answer.Texts[row]) : QString();
            for (QCheckBox* box : letters->Boxes())
                box->setChecked(chosen.contains(box->property("letter").toString()));
            ++row;
        }
    }
}

void GatherSequence(const TQuestProperties& /*question*/, const TAnswerControls& /*controls*/,
                    const QWidget& window, TStudentAnswer& answer) {
    // The order as first shown is the package's, not the student's.
    if (const auto* list = window.findChild<const TSequenceList*>(QStringLiteral("Answer")))
        answer.Text = list->Moved() ? ToModel(list->Order()) : std::string();
}

void PutSequence(const TQuestProperties& /*question*/, const TAnswerControls& /*controls*/,
                 QWidget& window, const TStudentAnswer& answer) {
    if (answer.Text && !answer.Text->empty()) {
        if (auto* list = window.findChild<TSequenceList*>(QStringLiteral("Answer"))) {
            QVector<int> numbers;
            for (const QString& part : FromModel(*answer.Text).split(u','))
                numbers.append(part.trimmed().toInt());
            list->Restore(numbers, true);
        }
    }
}

bool MatchingNeedsSeveralLetters(const TQuestProperties& question) {
    if (question.Answers.Length() < 1) return false;
    // As many pieces of the key as there are answer controls: the rest is
    // never judged.
    std::string left = Trim(question.Answers[0]);
    int items = 0;
    for (int i = 0; i < MatchingRows; ++i)
        if (!CutField(left, ';').empty()) ++items;
    std::string key = Trim(question.RightAnswer);
    for (int i = 0; i < items; ++i)
        if (StripSpacesAndCommas(Trim(CutField(key, ';'))).size() > 1) return true;
    return false;
}

TAnswerSnapshot SaveAnswers(const QWidget& page) {
    TAnswerSnapshot snapshot;
    for (const QWidget* child : page.findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (const auto* edit = qobject_cast<const QLineEdit*>(child))
            snapshot.insert(name, edit->text());
        else if (const auto* box = qobject_cast<const QAbstractButton*>(child);
                 box && box->isCheckable())
            snapshot.insert(name, box->isChecked());
        else if (const auto* combo = qobject_cast<const TLetterCombo*>(child))
            snapshot.insert(name, combo->currentIndex());
        else if (const auto* list = qobject_cast<const TSequenceList*>(child)) {
            QVariantList numbers;
            for (int number : list->Numbers()) numbers.append(number);
            snapshot.insert(name, QVariantMap{{QStringLiteral("order"), numbers},
                                              {QStringLiteral("moved"), list->Moved()},
                                              {QStringLiteral("row"), list->currentRow()}});
        }
    }
    return snapshot;
}

void RestoreAnswers(QWidget& page, const TAnswerSnapshot& snapshot) {
    for (QWidget* child : page.findChildren<QWidget*>()) {
        const auto saved = snapshot.constFind(child->objectName());
        if (saved == snapshot.constEnd()) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            edit->setText(saved->toString());
        } else if (auto* radio = qobject_cast<QRadioButton*>(child)) {
            // Unchecking one of a group is only possible with the group let go.
            radio->setAutoExclusive(false);
            radio->setChecked(saved->toBool());
            radio->setAutoExclusive(true);
        } else if (auto* box = qobject_cast<QAbstractButton*>(child); box && box->isCheckable()) {
            box->setChecked(saved->toBool());
        } else if (auto* combo = qobject_cast<TLetterCombo*>(child)) {
            combo->setCurrentIndex(saved->toInt());
        } else if (auto* list = qobject_cast<TSequenceList*>(child)) {
            const QVariantMap state = saved->toMap();
            QVector<int> numbers;
            for (const QVariant& number : state.value(QStringLiteral("order")).toList())
                numbers.append(number.toInt());
            list->Restore(numbers, state.value(QStringLiteral("moved")).toBool());
            list->setCurrentRow(state.value(QStringLiteral("row")).toInt());
        }
    }
}

}  // namespace kvelta
