/*
 * Lets an author give each of six slots a picture and a description, and name the right slot by
 * number. A mouse release on a slot records its number in SelectedPictureSlot, and the menu
 * handlers N1Click and N2Click then act on that slot. Both change entries_, the page's working
 * copy, along with what the slot displays; StoreAnswers later turns the copy into the question's
 * answers. ResetPage gives entries_ its six elements, so it has to run before a slot is shown,
 * loaded or cleared. Empty slots are stored too, which keeps a picture's number equal to its
 * slot's.
 */
#include "editors/select_picture_page.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/picture_slot.h"
#include "platform/number_text.h"
#include "platform/qt/model_text.h"
#include "platform/qt/picture_loader.h"
#include "platform/qt/ui_services.h"
#include "ui/app_state.h"
#include "ui/error_display.h"

namespace kvelta {

namespace {

constexpr int kSlotWidth = 150;
constexpr int kSlotHeight = 120;

}  // namespace

TfrmSelectPicture::TfrmSelectPicture(TAppState& state, TForms& forms, QWidget* parent)
    : TEditorPage(state, forms, parent, QStringLiteral("frmSelectPicture"), 120) {
    Label10 = new QLabel(QStringLiteral("Варианты ответов:"), Bevel1);
    Label10->setObjectName(QStringLiteral("Label10"));
    UpperLayout->addWidget(Label10);

    auto* slotGrid = new QGridLayout;
    slotGrid->setHorizontalSpacing(4);
    slotGrid->setVerticalSpacing(6);
    for (int n = 1; n <= SlotCount; ++n) {
        auto* label = new QLabel(QStringLiteral("%1)").arg(n), Bevel1);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        auto* panel = new TCaptionPanel(QStringLiteral("(Пусто)"), Bevel1);
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        panel->setFixedSize(kSlotWidth, kSlotHeight);
        auto* image = new TImageControl(panel);
        image->setObjectName(QStringLiteral("Image%1").arg(n));
        auto* fill = new QVBoxLayout(panel);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(image);
        using THandler =
            void (TfrmSelectPicture::*)(Qt::MouseButton, Qt::KeyboardModifiers, QPoint);
        // Indexed by n - 1, so the order must follow the slot numbers. A larger SlotCount needs
        // more entries here, since elements without an initialiser would be null pointers.
        static constexpr THandler handlers[SlotCount] = {
            &TfrmSelectPicture::Image1MouseUp, &TfrmSelectPicture::Image2MouseUp,
            &TfrmSelectPicture::Image3MouseUp, &TfrmSelectPicture::Image4MouseUp,
            &TfrmSelectPicture::Image5MouseUp, &TfrmSelectPicture::Image6MouseUp};
        connect(image, &TImageControl::MouseUp, this, handlers[n - 1]);
        auto* text = new QLineEdit(Bevel1);
        text->setObjectName(QStringLiteral("PictureTextEdit%1").arg(n));
        text->setFixedWidth(kSlotWidth);
        text->setPlaceholderText(QStringLiteral("Описание картинки"));
        text->setAccessibleName(QStringLiteral("Описание картинки %1").arg(n));
        text->setToolTip(
            QStringLiteral("Что изображено на рисунке %1: это название прочтёт ученику "
                           "экранный диктор. Без описания читается имя файла.")
                .arg(n));
        // Three slots stand side by side; each takes a column for the number and one for the
        // panel, with a gap column between slots, and two rows. Slot 5 gives row 4 / 3 * 2 = 2 and
        // column 4 % 3 * 3 = 3, so its panel lies at row 2, column 4, with the description under
        // it in row 3.
        const int row = (n - 1) / 3 * 2;
        const int column = ((n - 1) % 3) * 3;
        slotGrid->addWidget(label, row, column);
        slotGrid->addWidget(panel, row, column + 1);
        slotGrid->addWidget(text, row + 1, column + 1);
        TextEdits.append(text);
        // The column before a slot's number is the gap to its left neighbour; slots 1 and 4 start
        // at column 0 and have none.
        if (column > 0) slotGrid->setColumnMinimumWidth(column - 1, 8);
        Labels.append(label);
        Panels.append(panel);
        Images.append(image);
    }
    // Column 9 holds no widget and takes the spare width, so the fixed-size slots stay together at
    // the left.
    slotGrid->setColumnStretch(9, 1);
    UpperLayout->addLayout(slotGrid);

    RightAnswerEdit = AddLabelledEdit(GroupBox1Grid, 0, 0, QStringLiteral("RightAnswerEdit"),
                                      QStringLiteral("Правильный ответ:"));
    RightAnswerEdit->setFixedWidth(ShortEditWidth);

    PicturePopupMenu = new QMenu(this);
    PicturePopupMenu->setObjectName(QStringLiteral("PicturePopupMenu"));
    // The items are named like the main window's menus and commands (N1 to
    // N8), so they stay out of every window's tree of children: a search for
    // the main window's controls by name never lands on them.
    menuItems_ = std::make_unique<QObject>();
    // QMenu::addAction does not take ownership, so the parent given here is what deletes the
    // action. A caption of "-" makes a separator.
    auto addItem = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, menuItems_.get());
        action->setObjectName(QString::fromLatin1(name));
        action->setSeparator(caption == QStringLiteral("-"));
        PicturePopupMenu->addAction(action);
        return action;
    };
    connect(addItem("N1", QStringLiteral("Загрузить")), &QAction::triggered, this,
            &TfrmSelectPicture::N1Click);
    addItem("N5", QStringLiteral("-"));
    addItem("N6", QStringLiteral("Вырезать"));
    addItem("N7", QStringLiteral("Копировать"));
    addItem("N8", QStringLiteral("Вставить"));
    connect(addItem("N2", QStringLiteral("Очистить")), &QAction::triggered, this,
            &TfrmSelectPicture::N2Click);
    addItem("N3", QStringLiteral("-"));
    addItem("N4", QStringLiteral("Отмена"));

    // Each call links one pair, and the chain is built from front to back because a later call
    // relies on the place the earlier one gave its first widget.
    setTabOrder(QuestionMemo, TextEdits.front());
    for (int i = 1; i < SlotCount; ++i) setTabOrder(TextEdits[i - 1], TextEdits[i]);
    setTabOrder(TextEdits.back(), RightAnswerEdit);
    setTabOrder(RightAnswerEdit, WeightEdit);
    setTabOrder(WeightEdit, HelpEdit);
    setTabOrder(HelpEdit, ContextEdit);
    setTabOrder(ContextEdit, Button1);

    // Comes after the widgets, which ResetPage reaches through the lists filled above.
    ResetPage();
    FormCreate();
}

void TfrmSelectPicture::ResetPage() {
    QuestionMemo->setBackgroundRole(QPalette::Base);
    for (int i = 0; i < SlotCount; ++i) {
        if (Images[i]->IsEmpty()) {
            Panels[i]->setVisible(true);
            Labels[i]->setVisible(true);
        }
    }
    ResetCommonFields();
    for (TImageControl* image : Images) image->Clear();
    for (TCaptionPanel* panel : Panels) panel->SetCaption(QStringLiteral("(Пусто)"));
    RightAnswerEdit->clear();
    for (QLineEdit* text : TextEdits) text->clear();
    // Exactly SlotCount elements from here on: ShowSlot, N1Click and N2Click index entries_
    // without looking at its size. The constructor's call to ResetPage sets this up first.
    entries_.assign(SlotCount, std::string());
    extraEntries_.clear();
}

// A picture chosen through N1Click is stored with its absolute path and comes back unchanged. A
// bare "cat.png" in a package saved in /tests gives /tests/cat.png.
QString TfrmSelectPicture::PictureFile(const std::string& entry) const {
    const QString name = FromModel(entry);
    if (QFileInfo(name).isAbsolute()) return name;
    // Never through the process's current directory, which file dialogs move.
    const QString base = state_.PacketFileName.isEmpty()
                             ? state_.StartDir
                             : QFileInfo(state_.PacketFileName).absolutePath();
    return QDir(base).filePath(name);
}

// Expects a slot from 1 to SlotCount. The old picture and caption go first, so an empty entry or a
// failed load can't leave the previous picture on display.
void TfrmSelectPicture::ShowSlot(int slot) {
    TImageControl* image = Images[slot - 1];
    TCaptionPanel* panel = Panels[slot - 1];
    const std::string& entry = entries_[static_cast<std::size_t>(slot - 1)];
    image->Clear();
    panel->SetCaption(QStringLiteral("(Пусто)"));
    if (entry.empty()) return;
    try {
        image->SetPicture(LoadPicture(PictureFile(entry)));
    } catch (const std::exception&) {
        // The page still opens, so the teacher can load another picture here.
        panel->SetCaption(QStringLiteral("Не удалось открыть рисунок\n«%1»")
                              .arg(QFileInfo(FromModel(entry)).fileName()));
    }
}

void TfrmSelectPicture::ImageMouseUp(int slot, Qt::MouseButton button, Qt::KeyboardModifiers,
                                     QPoint point) {
    // Stored before the button is checked, so a left click selects too. popup() returns at once,
    // and the menu handlers later learn their slot from this member.
    SelectedPictureSlot = slot;
    if (button != Qt::RightButton) return;
    PicturePopupMenu->popup(Images[slot - 1]->mapToGlobal(point));
}

void TfrmSelectPicture::N1Click() {
    RunCommand(state_.Services, this, [this] {
        TFileDialogRequest request;
        request.Caption = QStringLiteral("Открыть рисунок");
        request.Filter = PictureDialogFilter();
        const std::optional<QString> chosen =
            state_.Services.Files->GetOpenPictureName(this, request);
        // Without a chosen file the slot and its entry stay as they were.
        if (!chosen) return;
        const QString fileName = QFileInfo(*chosen).absoluteFilePath();
        const int slot = SelectedPictureSlot;
        // 0 means no slot has been picked yet; it would give index -1 below.
        if (slot < 1 || slot > SlotCount) return;

        // Everything that can fail comes before the slot changes.
        const std::string entry = ToModel(fileName);
        const QPixmap picture = LoadPicture(fileName);
        entries_[static_cast<std::size_t>(slot - 1)] = entry;
        // Drops a failure message that ShowSlot may have put there for an earlier entry.
        Panels[slot - 1]->SetCaption(QStringLiteral("(Пусто)"));
        Images[slot - 1]->SetPicture(picture);
    });
}

void TfrmSelectPicture::N2Click() {
    const int slot = SelectedPictureSlot;
    if (slot < 1 || slot > SlotCount) return;
    // The picture leaves the question; the others keep their slots and numbers.
    entries_[static_cast<std::size_t>(slot - 1)].clear();
    // With the entry now empty, ShowSlot stops after clearing the picture and restoring the
    // caption.
    ShowSlot(slot);
}

// Fills the slots from the front and appends the rest to extraEntries_, so ResetPage has to have
// emptied both; otherwise entries of the previous question would survive. Eight answers fill the
// six slots and leave two extras.
void TfrmSelectPicture::LoadAnswers(const TQuestProperties& question) {
    RightAnswerEdit->setText(FromModel(question.RightAnswer));
    // The smaller of the two keeps the index inside Answers when Count claims more than is there.
    const std::int32_t count = std::min(question.Count, question.Answers.Length());
    for (std::int32_t i = 0; i < count; ++i) {
        if (i < SlotCount)
            entries_[static_cast<std::size_t>(i)] = question.Answers[i];
        else
            extraEntries_.push_back(question.Answers[i]);
    }
    for (int slot = 1; slot <= SlotCount; ++slot) ShowSlot(slot);
    for (int i = 0; i < SlotCount; ++i) TextEdits[i]->setText(FromModel(PictureText(question, i)));
}

// Empty entries are appended as well, so nothing is renumbered: with pictures in slots 1 and 4 the
// question gets Count 6, and a right answer of 4 still names the same picture. Extra entries
// follow from number 7 on.
void TfrmSelectPicture::StoreAnswers(TQuestProperties& question) {
    question.RightAnswer = ModelText(RightAnswerEdit, RightAnswerEdit->text());
    TSequence<std::string> answers;
    for (const std::string& entry : entries_) answers.Append(entry);
    for (const std::string& entry : extraEntries_) answers.Append(entry);
    question.Answers = std::move(answers);
    // Read from question.Answers, since answers has been moved from.
    question.Count = question.Answers.Length();
    // Trimming turns a description made of spaces into an empty one.
    for (int i = 0; i < SlotCount; ++i)
        SetPictureText(question, i, ModelText(TextEdits[i], TextEdits[i]->text().trimmed()));
}

// Collects the 1-based numbers of the non-empty answers, both to detect a page without pictures
// and to list the valid choices. With pictures 1 and 4, an answer of 2 lies within Count 6 but is
// refused, and the message offers "1, 4".
QString TfrmSelectPicture::AnswerProblem(const TQuestProperties& question, QWidget*& field) const {
    field = RightAnswerEdit;
    QStringList filled;
    for (std::int32_t i = 0; i < question.Count; ++i)
        if (!question.Answers[i].empty()) filled << QString::number(i + 1);
    if (filled.isEmpty())
        return QStringLiteral(
            "Загрузите рисунки вариантов: поле «Правильный ответ» должно "
            "называть номер одного из них.");
    // NamesSlot goes first: the answer is converted and used as an index only once it has passed.
    if (!NamesSlot(question.RightAnswer, question.Count) ||
        question.Answers[StrToInt(question.RightAnswer) - 1].empty())
        return QStringLiteral(
                   "В поле «Правильный ответ» должен стоять номер рисунка, "
                   "загруженного на страницу: %1.")
            .arg(filled.join(QStringLiteral(", ")));
    return {};
}

// The entries don't appear in any text field, so they are reported here. extraEntries_ is left out
// because no control on the page changes it.
QStringList TfrmSelectPicture::ExtraState() const {
    QStringList state;
    for (const std::string& entry : entries_) state << FromModel(entry);
    return state;
}

QList<QLineEdit*> TfrmSelectPicture::RequiredFields() const {
    return {RightAnswerEdit, WeightEdit};
}

void TfrmSelectPicture::ArrangeStrip(int top) {
    PlaceGroupBoxes(top, 10);
    // Takes its height from GroupBox1, so it follows PlaceGroupBoxes.
    Button1->move(Button1->x(), GroupBox1->y() + 10);
}

}  // namespace kvelta
