/*
 * Adds to TEditorPage the one field a typed answer needs. The base class calls the overrides here
 * when it loads, checks, stores, empties or lays out the page. The right answer is a single
 * string, so the question's answer list is kept empty.
 */
#include "editors/completion_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/model_text.h"

namespace kvelta {

TfrmDopoln::TfrmDopoln(TAppState& state, TForms& forms, QWidget* parent)
    : TEditorPage(state, forms, parent, QStringLiteral("frmDopoln"), 91) {
    UpperLayout->addSpacing(6);
    Label1 = new QLabel(QStringLiteral("Впишите в это поле правильный ответ:"), Bevel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    UpperLayout->addWidget(Label1);
    RightAnswerEdit = NewItemEdit(Bevel1, QStringLiteral("RightAnswerEdit"));
    RightAnswerEdit->setMinimumHeight(24);
    // A hint, never the answer itself: an empty answer is refused at OK.
    RightAnswerEdit->setPlaceholderText(QStringLiteral("Ответ..."));
    Label1->setBuddy(RightAnswerEdit);
    UpperLayout->addWidget(RightAnswerEdit);

    // The help group and OK move onto Panel1, so PlaceGroupBoxes gives them coordinates inside the
    // panel instead of the page.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    GroupBox2->setParent(Panel1);
    Button1->setParent(Panel1);

    setTabOrder(QuestionMemo, RightAnswerEdit);
    setTabOrder(RightAnswerEdit, WeightEdit);
    setTabOrder(WeightEdit, HelpEdit);
    setTabOrder(HelpEdit, ContextEdit);
    setTabOrder(ContextEdit, Button1);

    // Both calls need the finished fields: the first clears them, the second hooks up the widgets
    // it finds.
    ResetPage();
    FormCreate();
}

void TfrmDopoln::ResetPage() {
    ResetCommonFields();
    RightAnswerEdit->clear();
}

void TfrmDopoln::LoadAnswers(const TQuestProperties& question) {
    RightAnswerEdit->setText(FromModel(question.RightAnswer));
}

void TfrmDopoln::StoreAnswers(TQuestProperties& question) {
    question.RightAnswer = ModelText(RightAnswerEdit, RightAnswerEdit->text());
    question.Answers.Resize(0);
    // Count follows Answers, or the package could no longer be saved.
    question.Count = 0;
}

QList<QLineEdit*> TfrmDopoln::RequiredFields() const { return {RightAnswerEdit, WeightEdit}; }

void TfrmDopoln::ArrangeStrip(int top) {
    // Sets only the height of OK within the panel; PlaceGroupBoxes then keeps that y and works out
    // x.
    Button1->move(Button1->x(), 14);
    PlaceGroupBoxes(top, 4, Panel1);
}

}  // namespace kvelta
