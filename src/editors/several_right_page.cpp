/*
 * Edits a question that may have more than one right variant, each memo having its own check box.
 * The ticks and the partial-credit flag travel as one TSeveralKey, which ReadSeveralKey and
 * SeveralKeyText convert from and to the question's RightAnswer text. StoreAnswers drops empty
 * memos and renumbers the ticks to match, so the key refers to stored variants and not to rows on
 * the page. AnswerProblem therefore checks the widgets for a ticked empty row, and the stored key
 * for having a right variant at all.
 */
#include "editors/several_right_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/question_kind.h"
#include "platform/qt/model_text.h"

namespace kvelta {

TfrmSeveralRight::TfrmSeveralRight(TAppState& state, TForms& forms, QWidget* parent)
    : TEditorPage(state, forms, parent, QStringLiteral("frmSeveralRight"), 91) {
    VariantsLabel = new QLabel(QStringLiteral("Варианты ответов (отметьте все верные):"), Bevel1);
    VariantsLabel->setObjectName(QStringLiteral("VariantsLabel"));
    UpperLayout->addWidget(VariantsLabel);

    auto* variants = new QGridLayout;
    variants->setHorizontalSpacing(6);
    variants->setVerticalSpacing(4);
    variants->setColumnStretch(1, 1);
    for (int n = 1; n <= VariantCount; ++n) {
        auto* box = new QCheckBox(QStringLiteral("%1)").arg(n), Bevel1);
        box->setObjectName(QStringLiteral("RightBox%1").arg(n));
        box->setToolTip(QStringLiteral("Вариант %1 верный").arg(n));
        box->setAccessibleName(QStringLiteral("Вариант %1 верный").arg(n));
        QPlainTextEdit* memo = NewItemMemo(Bevel1, QStringLiteral("Memo%1").arg(n));
        memo->setPlaceholderText(QStringLiteral("Вариант %1...").arg(n));
        variants->addWidget(box, n - 1, 0, Qt::AlignTop);
        variants->addWidget(memo, n - 1, 1);
        variants->setRowStretch(n - 1, 1);
        RightBoxes.append(box);
        Memos.append(memo);
    }
    UpperLayout->addLayout(variants, 3);
    UpperLayout->setStretch(0, 2);

    PartialBox = new QCheckBox(QStringLiteral("Засчитывать частично"), GroupBox1);
    PartialBox->setObjectName(QStringLiteral("PartialBox"));
    PartialBox->setToolTip(
        QStringLiteral("Каждый отмеченный верный вариант приносит свою долю веса, каждый "
                       "неверный отнимает её; меньше нуля не бывает"));
    GroupBox1Grid->addWidget(PartialBox, 0, 0, 1, 2);

    setTabOrder(QuestionMemo, RightBoxes[0]);
    // Tab goes row by row, from a box to its memo and on to the next box; the last memo has no
    // next box and is linked to PartialBox below.
    for (int i = 0; i < VariantCount; ++i) {
        setTabOrder(RightBoxes[i], Memos[i]);
        if (i + 1 < VariantCount) setTabOrder(Memos[i], RightBoxes[i + 1]);
    }
    setTabOrder(Memos.back(), PartialBox);
    setTabOrder(PartialBox, WeightEdit);
    setTabOrder(WeightEdit, HelpEdit);
    setTabOrder(HelpEdit, ContextEdit);
    setTabOrder(ContextEdit, Button1);

    ResetPage();
    FormCreate();
}

void TfrmSeveralRight::ResetPage() {
    ResetCommonFields();
    for (QPlainTextEdit* memo : Memos) memo->clear();
    // LoadAnswers ticks variant boxes but doesn't untick them, so those of the previous question
    // have to be cleared here.
    for (QCheckBox* box : RightBoxes) box->setChecked(false);
    PartialBox->setChecked(false);
}

void TfrmSeveralRight::LoadAnswers(const TQuestProperties& question) {
    const TSeveralKey key = ReadSeveralKey(question.RightAnswer);
    for (std::int32_t i = 0; i < question.Count && i < VariantCount; ++i)
        ShowMemoText(Memos[i], question.Answers[i]);
    // The numbers come from stored text, so each is checked before it serves as an index; a 0
    // would otherwise reach element -1.
    for (int n : key.Right)
        if (n >= 1 && n <= VariantCount) RightBoxes[n - 1]->setChecked(true);
    PartialBox->setChecked(key.Partial);
}

void TfrmSeveralRight::StoreAnswers(TQuestProperties& question) {
    TSequence<std::string> answers;
    TSeveralKey key;
    key.Partial = PartialBox->isChecked();
    // Empty variants are left out and the later ones move up, their marks with them.
    for (int n = 1; n <= VariantCount; ++n) {
        std::string text = ModelMemoText(Memos[n - 1]);
        // A tick on an empty memo is lost here, which is why AnswerProblem looks for it on the
        // page itself.
        if (text.empty()) continue;
        answers.Append(std::move(text));
        // The length after the append is the variant's stored number. With memos 1, 3 and 4 filled
        // and boxes 3 and 4 ticked, key.Right becomes 2, 3.
        if (RightBoxes[n - 1]->isChecked()) key.Right.push_back(answers.Length());
    }
    // Taken before answers is moved from.
    question.Count = answers.Length();
    question.Answers = std::move(answers);
    question.RightAnswer = SeveralKeyText(key);
}

QString TfrmSeveralRight::AnswerProblem(const TQuestProperties& question, QWidget*& field) const {
    field = Memos[0];
    // Count covers stored variants, so two filled memos are enough wherever they stand.
    if (question.Count < 2) return QStringLiteral("Впишите хотя бы два варианта ответа.");
    for (int n = 1; n <= VariantCount; ++n) {
        if (RightBoxes[n - 1]->isChecked() && Memos[n - 1]->document()->isEmpty()) {
            field = Memos[n - 1];
            return QStringLiteral(
                       "Вариант %1 отмечен верным, но пуст, а пустые варианты не сохраняются. "
                       "Впишите его текст или снимите отметку.")
                .arg(n);
        }
    }
    // Comes after the row check, so a page whose only tick sits on an empty memo gets the message
    // about that memo and not this one.
    if (ReadSeveralKey(question.RightAnswer).Right.empty()) {
        field = RightBoxes[0];
        return QStringLiteral("Отметьте верные варианты: хотя бы один должен быть верным.");
    }
    return {};
}

QList<QLineEdit*> TfrmSeveralRight::RequiredFields() const { return {WeightEdit}; }

// Ticks aren't part of a memo's text, so they are given here as "1" or "0" for each box in page
// order, with PartialBox last.
QStringList TfrmSeveralRight::ExtraState() const {
    QStringList state;
    for (QCheckBox* box : RightBoxes) state << (box->isChecked() ? u"1"_qs : u"0"_qs);
    state << (PartialBox->isChecked() ? u"1"_qs : u"0"_qs);
    return state;
}

void TfrmSeveralRight::ArrangeStrip(int top) {
    // A fixed height that doesn't depend on a group box, so it can be set before PlaceGroupBoxes.
    Button1->move(Button1->x(), 14);
    PlaceGroupBoxes(top, 4);
}

}  // namespace kvelta
