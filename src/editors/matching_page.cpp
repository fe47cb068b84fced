/*
 * Edits a matching question in 24 one-line fields: eight left items, eight right items and eight
 * answers. Loading cuts the question's ";" lists into the fields and sets aside what does not fit;
 * storing joins the fields and puts the surplus back behind them. Empty items are dropped on
 * storing, so the answers are renumbered and their letters moved to match. The checks read the
 * fields as shown, before any such packing.
 */
#include "editors/matching_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/field_list.h"
#include "model/answer_text.h"
#include "platform/qt/model_text.h"

namespace kvelta {

namespace {

// A group number selects both the block of Edits and the entry of rest_: field i of a group is
// Edits[group * GroupSize + i], so the third right item is 1 * 8 + 2 = 10, named Edit11.
enum { LeftItems = 0, RightItems = 1, AnswerItems = 2 };

}  // namespace

TfrmSoot::TfrmSoot(TAppState& state, TForms& forms, QWidget* parent)
    : TEditorPage(state, forms, parent, QStringLiteral("frmSoot"), 74) {
    // The append order fixes the indices used everywhere below. The right items are lettered and
    // the other two groups numbered: n = 10 gives index 1 and the caption "b)".
    for (int n = 1; n <= 3 * GroupSize; ++n) {
        const int index = (n - 1) % GroupSize;
        const QString caption = n > GroupSize && n <= 2 * GroupSize
                                    ? QStringLiteral("%1)").arg(QChar(u'a' + index))
                                    : QStringLiteral("%1)").arg(index + 1);
        auto* label = new QLabel(caption, Bevel1);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* edit = NewItemEdit(Bevel1, QStringLiteral("Edit%1").arg(n));
        label->setBuddy(edit);
        Labels.append(label);
        Edits.append(edit);
    }

    Label30 = new QLabel(QStringLiteral("Введите слова соответствия:"), Bevel1);
    Label30->setObjectName(QStringLiteral("Label30"));
    UpperLayout->addWidget(Label30);

    auto* items = new QGridLayout;
    items->setHorizontalSpacing(6);
    items->setVerticalSpacing(3);
    items->setColumnStretch(1, 2);
    items->setColumnStretch(3, 3);
    items->setColumnMinimumWidth(2, 30);
    for (int i = 0; i < GroupSize; ++i) {
        items->addWidget(Labels[i], i, 0);
        items->addWidget(Edits[i], i, 1);
        items->addWidget(Labels[GroupSize + i], i, 2);
        items->addWidget(Edits[GroupSize + i], i, 3);
    }
    UpperLayout->addLayout(items);

    UpperLayout->addSpacing(4);
    Label38 = new QLabel(QStringLiteral("Ответы:"), Bevel1);
    Label38->setObjectName(QStringLiteral("Label38"));
    UpperLayout->addWidget(Label38);

    // Two rows of four short fields: answers 1 to 4 above, 5 to 8 below.
    auto* answers = new QGridLayout;
    answers->setHorizontalSpacing(6);
    answers->setVerticalSpacing(3);
    for (int i = 0; i < GroupSize; ++i) {
        // Each answer takes two columns, label and field: i = 5 lands in row 1, columns 2 and 3.
        const int row = i / 4;
        const int column = (i % 4) * 2;
        QLineEdit* edit = Edits[2 * GroupSize + i];
        edit->setFixedWidth(90);
        answers->addWidget(Labels[2 * GroupSize + i], row, column);
        answers->addWidget(edit, row, column + 1);
    }
    // The empty column after the eight used ones takes the spare width and keeps the fixed-width
    // fields together at the left.
    answers->setColumnStretch(8, 1);
    UpperLayout->addLayout(answers);

    // Tab goes across each item row, left then right, before the answers. Each call links a widget
    // to the one before it, so the order of the calls is the tab order.
    QWidget* previous = QuestionMemo;
    auto chain = [&previous, this](QWidget* next) {
        setTabOrder(previous, next);
        previous = next;
    };
    for (int i = 0; i < GroupSize; ++i) {
        chain(Edits[i]);
        chain(Edits[GroupSize + i]);
    }
    for (int i = 0; i < GroupSize; ++i) chain(Edits[2 * GroupSize + i]);
    chain(WeightEdit);
    chain(HelpEdit);
    chain(ContextEdit);
    chain(Button1);

    // The reset needs the fields made above. In the base constructor a virtual call would not
    // reach this override.
    ResetPage();
    FormCreate();
}

// Has to run before another question is loaded. LoadAnswers appends to extraEntries_ and skips
// lists the question lacks, so without the clearing here the previous question's surplus would be
// stored into the next one.
void TfrmSoot::ResetPage() {
    ResetCommonFields();
    for (QLineEdit* edit : Edits) edit->clear();
    for (std::string& rest : rest_) rest.clear();
    extraEntries_ = {};
}

void TfrmSoot::ShowList(int group, const std::string& list) {
    const std::vector<std::string> pieces = SplitFieldList(list, GroupSize, &rest_[group]);
    for (int i = 0; i < GroupSize; ++i) Edits[group * GroupSize + i]->setText(FromModel(pieces[i]));
}

// Packs the group: fields "a", "", "c" become "a;c;", followed by the pieces kept in rest_.
// ModelText throws on text that cannot be converted.
std::string TfrmSoot::ListOf(int group) {
    std::vector<std::string> fields;
    for (int i = 0; i < GroupSize; ++i) {
        QLineEdit* edit = Edits[group * GroupSize + i];
        fields.push_back(ModelText(edit, edit->text()));
    }
    return AppendFieldListRest(JoinFieldList(fields), rest_[group]);
}

// Answers[0] is the left list and Answers[1] the right one. Taking the smaller of Count and the
// real length keeps a Count of 5 with two entries from reading past the end.
void TfrmSoot::LoadAnswers(const TQuestProperties& question) {
    ShowList(AnswerItems, question.RightAnswer);
    // A question with fewer than two entries shows empty fields for the missing ones.
    const std::int32_t entries = std::min(question.Count, question.Answers.Length());
    if (entries > 0) ShowList(LeftItems, question.Answers[0]);
    if (entries > 1) ShowList(RightItems, question.Answers[1]);
    for (std::int32_t i = 2; i < entries; ++i) extraEntries_.Append(question.Answers[i]);
}

bool TfrmSoot::Filled(int group, int i) const {
    return !Edits[group * GroupSize + i]->text().isEmpty();
}

std::string TfrmSoot::AnswerList() {
    // Letters name the right items as the page shows them; the stored right
    // items are packed, so a letter moves with its item when an empty one
    // before it is dropped.
    int letterAs[GroupSize];
    // With a) empty and b), c) filled, letterAs starts -1, 0, 1: a typed "b" is stored as "a" and
    // "c" as "b".
    for (int j = 0, next = 0; j < GroupSize; ++j) letterAs[j] = Filled(RightItems, j) ? next++ : -1;
    // One answer per left item in the left items' own order: an empty left
    // item is dropped with its answer, so the answers after it stay with
    // their items.
    std::vector<std::string> pieces;
    for (int i = 0; i < GroupSize; ++i) {
        if (!Filled(LeftItems, i)) continue;
        QLineEdit* edit = Edits[AnswerItems * GroupSize + i];
        QString answer = edit->text();
        // Each character is visited once, so a moved letter is not moved again. Characters outside
        // a to h and letters of empty right items stay as typed; case is kept, "C" becoming "B".
        for (QChar& c : answer) {
            const int j = c.toLower().unicode() - u'a';
            if (j < 0 || j >= GroupSize || letterAs[j] < 0 || letterAs[j] == j) continue;
            const QChar moved(u'a' + letterAs[j]);
            c = c.isUpper() ? moved.toUpper() : moved;
        }
        pieces.push_back(ModelText(edit, answer));
    }
    if (rest_[AnswerItems].empty()) {
        // Padding to eight makes the join close the last filled answer with ";" unless it is the
        // eighth. With two left items and only the second answered, the result is ";b;".
        pieces.resize(GroupSize);
        return JoinFieldListInPlace(pieces);
    }
    // The answers kept behind the eight follow the items kept behind the
    // eight left ones: every piece before them keeps its place, empty or not.
    std::string list;
    // Answers "a", "", "b" before a rest of "c" give "a;;b;c": the fourth piece still belongs to
    // the first left item kept in rest_.
    for (const std::string& piece : pieces) list += piece + ';';
    return list + rest_[AnswerItems];
}

// A conversion can throw after RightAnswer is set, so this relies on being given a copy. Count is
// taken after the extra entries are appended and before the move empties answers.
void TfrmSoot::StoreAnswers(TQuestProperties& question) {
    question.RightAnswer = AnswerList();
    TSequence<std::string> answers{ListOf(LeftItems), ListOf(RightItems)};
    for (const std::string& entry : extraEntries_) answers.Append(entry);
    question.Count = answers.Length();
    question.Answers = std::move(answers);
}

// Reports the first field holding a ";". Stored, "x;y" in one field would be read back as two
// items and shift those after it.
QString TfrmSoot::FieldProblem(QWidget*& field) const {
    for (int n = 0; n < 3 * GroupSize; ++n) {
        if (!Edits[n]->text().contains(u';')) continue;
        field = Edits[n];
        const QString where = n < 2 * GroupSize ? QStringLiteral("слово %1").arg(Labels[n]->text())
                                                : QStringLiteral("ответ %1").arg(Labels[n]->text());
        return QStringLiteral(
                   "Знак «;» разделяет слова соответствия в файле пакета, его нельзя "
                   "вписать в %1. Уберите его или замените другим знаком.")
            .arg(where);
    }
    return {};
}

// The question parameter goes unused because its letters are already renumbered; messages must
// name what the user sees.
QString TfrmSoot::AnswerProblem(const TQuestProperties&, QWidget*& field) const {
    // Checked as the page shows the items: the letters a) to h) of the right
    // column and the numbers of the left one, empty fields included.
    QStringList letters;
    for (int j = 0; j < GroupSize; ++j)
        if (Filled(RightItems, j)) letters << QString(QChar(u'a' + j));
    for (int i = 0; i < GroupSize; ++i) {
        QLineEdit* edit = Edits[AnswerItems * GroupSize + i];
        const QString answer = Labels[AnswerItems * GroupSize + i]->text();
        field = edit;
        // An answer of spaces alone counts as none.
        if (!Filled(LeftItems, i) && !edit->text().trimmed().isEmpty())
            return QStringLiteral(
                       "Ответ %1 дан к пустому слову %1 левого столбца. Впишите это "
                       "слово или сотрите ответ.")
                .arg(answer);
        for (const QChar c : edit->text()) {
            // Spaces and commas may separate several letters, as in "a, c".
            if (c == u' ' || c == u',') continue;
            const int j = c.toLower().unicode() - u'a';
            if (j >= 0 && j < GroupSize && Filled(RightItems, j)) continue;
            // The order of the cases matters: no right items at all, then a letter of an empty
            // item, then any other character. A Cyrillic "а" gives j = 975 and reaches the last
            // case.
            if (letters.isEmpty())
                return QStringLiteral(
                           "Ответ %1 называет «%2», а правых слов соответствия нет. "
                           "Впишите их в поля a)..h).")
                    .arg(answer, c);
            if (j >= 0 && j < GroupSize)
                return QStringLiteral(
                           "Ответ %1 называет «%2», а поле %3) правого столбца пусто. "
                           "Впишите туда слово или назовите в ответе другую букву.")
                    .arg(answer, c, c.toLower());
            return QStringLiteral(
                       "Ответ %1 называет «%2», а правые слова соответствия "
                       "обозначены латинскими буквами: %3.")
                .arg(answer, c, letters.join(QStringLiteral(", ")));
        }
    }
    // The loop set field on every pass, so it is cleared when nothing is wrong.
    field = nullptr;
    return {};
}

QList<QLineEdit*> TfrmSoot::RequiredFields() const { return {WeightEdit}; }

void TfrmSoot::ArrangeStrip(int top) {
    PlaceGroupBoxes(top, 2);
    // Comes after PlaceGroupBoxes, which settles the x and the GroupBox2 position read here.
    Button1->move(Button1->x(), GroupBox2->y() + 5);
}

}  // namespace kvelta
