/*
 * Edits a question whose answer is the number of one of several text variants. LoadAnswers spreads
 * the stored variants over the memos and keeps surplus ones in hiddenVariants_; StoreAnswers
 * gathers both again, leaving out empty memos. That can shift numbers, so the page number the
 * author typed is translated into the stored number on the way out. AnswerProblem looks at the
 * typed number as well as the stored one, because a number that named an empty memo may fit
 * another variant after the shift. ResetPage must empty the page before LoadAnswers fills it.
 */
#include "editors/select_text_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/qt/model_text.h"

namespace kvelta {

namespace {

QString VariantDefault(int n) { return QStringLiteral("Вариант %1...").arg(n); }

}  // namespace

TfrmSelectText::TfrmSelectText(TAppState& state, TForms& forms, QWidget* parent)
    : TEditorPage(state, forms, parent, QStringLiteral("frmSelectText"), 91) {
    Label10 = new QLabel(QStringLiteral("Варианты ответов:"), Bevel1);
    Label10->setObjectName(QStringLiteral("Label10"));
    UpperLayout->addWidget(Label10);

    auto* variants = new QGridLayout;
    variants->setHorizontalSpacing(6);
    variants->setVerticalSpacing(4);
    variants->setColumnStretch(1, 1);
    for (int n = 1; n <= VariantCount; ++n) {
        auto* label = new QLabel(QStringLiteral("%1)").arg(n), Bevel1);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QPlainTextEdit* memo = NewItemMemo(Bevel1, QStringLiteral("Memo%1").arg(n));
        memo->setPlaceholderText(VariantDefault(n));
        label->setBuddy(memo);
        variants->addWidget(label, n - 1, 0);
        variants->addWidget(memo, n - 1, 1);
        variants->setRowStretch(n - 1, 1);
        Labels.append(label);
        Memos.append(memo);
    }
    UpperLayout->addLayout(variants, 3);
    // Spare height is shared 2 to 3 between the layout's first item and the variants grid, which
    // was added with stretch 3.
    UpperLayout->setStretch(0, 2);

    RightAnswerEdit = AddLabelledEdit(GroupBox1Grid, 0, 0, QStringLiteral("RightAnswerEdit"),
                                      QStringLiteral("Правильный ответ:"));
    RightAnswerEdit->setFixedWidth(ShortEditWidth);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // From here on both widgets are positioned relative to Panel1, which ArrangeStrip relies on.
    GroupBox2->setParent(Panel1);
    Button1->setParent(Panel1);
    AnswersCheckBox = new QCheckBox(QStringLiteral("Варианты ответов"), Panel1);
    AnswersCheckBox->setObjectName(QStringLiteral("AnswersCheckBox"));
    // Set before the connect below, so AnswersCheckBoxClick doesn't run while the page is being
    // built.
    AnswersCheckBox->setChecked(true);
    AnswersCheckBox->hide();
    connect(AnswersCheckBox, &QCheckBox::toggled, this, &TfrmSelectText::AnswersCheckBoxClick);

    setTabOrder(QuestionMemo, Memos[0]);
    for (int i = 1; i < VariantCount; ++i) setTabOrder(Memos[i - 1], Memos[i]);
    setTabOrder(Memos.back(), RightAnswerEdit);
    setTabOrder(RightAnswerEdit, WeightEdit);
    setTabOrder(WeightEdit, HelpEdit);
    setTabOrder(HelpEdit, ContextEdit);
    setTabOrder(ContextEdit, Button1);

    ResetPage();
    FormCreate();
}

void TfrmSelectText::ResetPage() {
    // AnswersCheckBoxClick may have hidden the rows, so they are shown again here.
    for (int i = 0; i < VariantCount; ++i) {
        Memos[i]->setVisible(true);
        Memos[i]->setBackgroundRole(QPalette::Base);
        Labels[i]->setVisible(true);
    }
    ResetCommonFields();
    for (QPlainTextEdit* memo : Memos) memo->clear();
    RightAnswerEdit->clear();
    hiddenVariants_.clear();
}

void TfrmSelectText::PrepareNewQuestion() { AnswersCheckBox->hide(); }

// Changes visibility alone: hidden memos keep their text, and StoreAnswers still stores it.
void TfrmSelectText::AnswersCheckBoxClick() {
    const bool shown = AnswersCheckBox->isChecked();
    Label10->setVisible(shown);
    for (int i = 0; i < VariantCount; ++i) {
        Labels[i]->setVisible(shown);
        Memos[i]->setVisible(shown);
    }
}

// Memos beyond Count are left untouched and hidden variants are appended, so the page has to be
// reset first. With seven answers, numbers 6 and 7 go to hiddenVariants_.
void TfrmSelectText::LoadAnswers(const TQuestProperties& question) {
    RightAnswerEdit->setText(FromModel(question.RightAnswer));
    for (std::int32_t i = 0; i < question.Count; ++i) {
        if (i < VariantCount)
            ShowMemoText(Memos[i], question.Answers[i]);
        else
            hiddenVariants_.push_back(question.Answers[i]);
    }
}

std::optional<int> TfrmSelectText::TypedVariant() const {
    try {
        return StrToInt(ToModel(RightAnswerEdit->text()));
    } catch (const EKveltaError&) {
        // No usable number: StoreAnswers then keeps the text as typed, and AnswerProblem goes by
        // question.RightAnswer alone.
        return std::nullopt;
    }
}

// Hidden variants count as filled, since StoreAnswers appends each of them. With two of them, 6
// and 7 give true, while 0 and 8 give false.
bool TfrmSelectText::VariantFilled(int n) const {
    if (n >= 1 && n <= VariantCount) return !Memos[n - 1]->document()->isEmpty();
    return n > VariantCount && n <= VariantCount + static_cast<int>(hiddenVariants_.size());
}

void TfrmSelectText::StoreAnswers(TQuestProperties& question) {
    TSequence<std::string> answers;
    // The author numbers the variants as the page does; the tester numbers
    // the stored ones. storedAs[n - 1]: where variant n of the page is stored.
    std::vector<std::int32_t> storedAs;
    for (int n = 1; n <= VariantCount; ++n) {
        // Only an empty variant is left out; the later ones move up.
        std::string text = ModelMemoText(Memos[n - 1]);
        if (text.empty()) {
            // Stored numbers start at 1, so 0 is free to mark a variant that was left out.
            storedAs.push_back(0);
            continue;
        }
        answers.Append(std::move(text));
        // The length after the append is the variant's 1-based place. With only memo 2 empty,
        // storedAs becomes 1, 0, 2, 3, 4.
        storedAs.push_back(answers.Length());
    }
    // Hidden variants continue the page's numbering after the fifth memo: in the same case the
    // first one is 6 on the page and 5 in the question.
    for (const std::string& variant : hiddenVariants_) {
        answers.Append(variant);
        storedAs.push_back(answers.Length());
    }
    question.RightAnswer = ModelText(RightAnswerEdit, RightAnswerEdit->text());
    // The right answer follows its variant when empty ones before it are
    // dropped; as typed when nothing moved.
    if (const std::optional<int> n = TypedVariant();
        n && *n >= 1 && *n <= static_cast<int>(storedAs.size())) {
        // With memo 2 empty, a typed 3 is stored as 2. A typed 2 has no stored place and remains
        // as typed, for AnswerProblem to refuse.
        const std::int32_t stored = storedAs[static_cast<std::size_t>(*n - 1)];
        if (stored != 0 && stored != *n) question.RightAnswer = IntToStr(stored);
    }
    // Has to precede the move, which gives the contents away.
    question.Count = answers.Length();
    question.Answers = std::move(answers);
}

QString TfrmSelectText::AnswerProblem(const TQuestProperties& question, QWidget*& field) const {
    field = RightAnswerEdit;
    if (question.Count == 0)
        return QStringLiteral(
            "Впишите варианты ответов: поле «Правильный ответ» должно называть "
            "номер одного из них.");
    const std::optional<int> n = TypedVariant();
    // Tested before NamesSlot, which is given only the stored answer and count: with memo 2 empty
    // and four variants stored, a typed 2 fits the count yet would name the text of memo 3.
    if (n && *n >= 1 && *n <= VariantCount && !VariantFilled(*n))
        return QStringLiteral(
                   "Вариант %1, названный в поле «Правильный ответ», пуст, и пустые "
                   "варианты не сохраняются. Впишите номер другого варианта или "
                   "заполните вариант %1.")
            .arg(*n);
    if (!NamesSlot(question.RightAnswer, question.Count)) {
        QStringList filled;
        // Lists page numbers, not stored ones, because the author types page numbers.
        for (int k = 1; k <= VariantCount + static_cast<int>(hiddenVariants_.size()); ++k)
            if (VariantFilled(k)) filled << QString::number(k);
        return QStringLiteral(
                   "В поле «Правильный ответ» должен стоять номер заполненного "
                   "варианта: %1.")
            .arg(filled.join(QStringLiteral(", ")));
    }
    return {};
}

QList<QLineEdit*> TfrmSelectText::RequiredFields() const { return {RightAnswerEdit, WeightEdit}; }

void TfrmSelectText::ArrangeStrip(int top) {
    Button1->move(Button1->x(), 14);
    PlaceGroupBoxes(top, 4, Panel1);
    AnswersCheckBox->adjustSize();
    // Measured from Button1, so the button has to be in place already.
    AnswersCheckBox->move(Button1->x(), Button1->y() + Button1->height() + 8);
}

}  // namespace kvelta
