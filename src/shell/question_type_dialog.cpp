/*
 * Lets the teacher pick a type, appends an empty question of that type to the current package and
 * opens its editing page. The radio buttons come from the table of editing pages and carry the
 * type code as their button id, so the checked id is the type itself. Before it changes anything,
 * OK takes a snapshot of the selection, the Modified mark, the status text and the command states.
 * If the page then reports that the new question was abandoned, that snapshot is used to take the
 * question out again. The dialog must therefore outlive its own closing, since it receives that
 * report after it has been accepted.
 */
#include "shell/question_type_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editors/editor_binding.h"
#include "editors/editor_page_base.h"
#include "editors/editor_pages.h"
#include "model/packet.h"
#include "shell/question_list_panel.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/help_key.h"
#include "ui/main_commands.h"

namespace kvelta {

TdlgTypeQuestion::TdlgTypeQuestion(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("dlgTypeQuestion"));
    setWindowTitle(QStringLiteral("Тип создаваемого вопроса"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    hide();

    rgQuestionType = new QGroupBox(QStringLiteral("Тип создаваемого вопроса"), this);
    rgQuestionType->setObjectName(QStringLiteral("rgQuestionType"));
    group_ = new QButtonGroup(this);
    auto* items = new QVBoxLayout(rgQuestionType);
    // A choice for every type that has an editing page, its code as its id.
    for (const TEditorPageEntry& entry : EditorPages()) {
        const std::int8_t type = entry.Type;
        auto* item = new QRadioButton(QString::fromUtf8(TypeNameUtf8(type)), rgQuestionType);
        item->setObjectName(QStringLiteral("rgQuestionType%1").arg(type));
        group_->addButton(item, type);
        items->addWidget(item);
    }
    // The first entry starts checked, so OK has a type to work with; the table of pages must not
    // be empty.
    group_->button(EditorPages().front().Type)->setChecked(true);

    // Enter is OK, Esc is "Отмена" (keyPressEvent).
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    AddHelpKey(this, state_.Services, guide::Types);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgQuestionType);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    rgQuestionType->setMinimumWidth(260);

    connect(Button1, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { Button2Click(); }); });
}

// The id of the checked button, which is a type code and not a row number; Qt gives -1 when none
// is checked.
int TdlgTypeQuestion::ItemIndex() const { return group_->checkedId(); }

// An index that no button has as its id leaves the choice as it was.
void TdlgTypeQuestion::SetItemIndex(int index) {
    if (QAbstractButton* item = group_->button(index)) item->setChecked(true);
}

void TdlgTypeQuestion::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button2->click();
        return;
    }
    // Enter on the numeric keypad arrives with KeypadModifier, so both forms are accepted; other
    // modifiers fall through to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        Button1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TdlgTypeQuestion::Button1Click() {
    if (!state_.CurrentPacket) return;
    TPacketInfo& packet = *state_.CurrentPacket;
    const auto type = static_cast<std::int8_t>(ItemIndex());

    TfrmQuestionList* list = forms_.frmQuestionList;
    TBeforeAdd before;
    // The old count is the zero-based index the new question will get.
    before.Index = packet.Number;
    before.CurrentQuestion = state_.CurrentQuestion;
    // Found by walking the display order, because the position can be looked up again later; stays
    // -1 when nothing is selected.
    if (QTreeWidgetItem* selected = list->SelectedNode())
        for (int position = 0; list->NodeAt(position); ++position)
            if (list->NodeAt(position) == selected) before.SelectedPosition = position;
    before.Modified = state_.Modified;
    if (IMainCommands* main = forms_.frmMain) {
        before.StatusText = main->StatusText();
        // The commands a page locks and the package commands overlap, so duplicates are dropped
        // and each state is recorded once.
        QStringList names = TEditorPage::LockedCommands();
        for (const char* name : PackageCommandNames) names << QString::fromLatin1(name);
        names.removeDuplicates();
        for (const QString& name : names)
            before.Commands.append({name, main->IsCommandEnabled(name)});
    }

    // With 3 questions before, Number becomes 4, CurrentQuestion 3, and the new question goes into
    // Questions[3].
    packet.Number += 1;
    state_.CurrentQuestion = packet.Number - 1;
    packet.Questions.Grow();
    packet.Questions[packet.Number - 1] = NewQuestion(type);
    state_.Modified = true;

    // The node takes its image and text from the question, so the question has to be in the
    // package first.
    QTreeWidgetItem* node = list->AddQuestionNode(packet.Number);
    accept();
    list->treeQuestion->setFocus();
    list->SelectNode(node);
    pending_ = std::move(before);
    ShowEditorPage(state_, forms_, type, true);
    // The same page may serve several additions; the unique connection keeps one report from
    // running the removal twice.
    if (TEditorPage* page = ShownEditorPage(forms_))
        connect(page, &TEditorPage::NewQuestionAbandoned, this,
                &TdlgTypeQuestion::RemoveAbandonedQuestion, Qt::UniqueConnection);
    list->treeQuestionClick();
}

void TdlgTypeQuestion::RemoveAbandonedQuestion() {
    if (!pending_) return;
    // Moving out of the optional does not empty it; the reset makes a repeated report do nothing.
    const TBeforeAdd before = std::move(*pending_);
    pending_.reset();
    // Only the question this dialog added, and only while it is still the last one.
    if (!state_.CurrentPacket || state_.CurrentPacket->Number != before.Index + 1) return;
    TPacketInfo& packet = *state_.CurrentPacket;
    TfrmQuestionList* list = forms_.frmQuestionList;
    // The package node is at position 0, so the last question's node is at Number, read here
    // before it is lowered. Deleting the item also takes it out of the tree.
    delete list->NodeAt(packet.Number);
    packet.Number -= 1;
    packet.Questions.Shrink();
    state_.CurrentQuestion = before.CurrentQuestion;
    state_.Modified = before.Modified;
    list->SelectNode(list->NodeAt(before.SelectedPosition));
    if (IMainCommands* main = forms_.frmMain) {
        for (const auto& [name, enabled] : before.Commands) main->SetCommandEnabled(name, enabled);
        main->SetStatusText(before.StatusText);
    }
}

void TdlgTypeQuestion::Button2Click() { reject(); }

}  // namespace kvelta
