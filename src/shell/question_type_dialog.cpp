#include "shell/question_type_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editors/editor_binding.h"
#include "model/packet.h"
#include "shell/question_list_panel.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"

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
    for (std::int8_t type = qtSelectText; type <= qtSequence; ++type) {
        auto* item = new QRadioButton(QString::fromUtf8(TypeNameUtf8(type)), rgQuestionType);
        item->setObjectName(QStringLiteral("rgQuestionType%1").arg(type));
        group_->addButton(item, type);
        items->addWidget(item);
    }
    group_->button(qtSelectText)->setChecked(true);

    // Enter is OK, Esc is "Отмена" (keyPressEvent).
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);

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

int TdlgTypeQuestion::ItemIndex() const { return group_->checkedId(); }

void TdlgTypeQuestion::SetItemIndex(int index) {
    if (QAbstractButton* item = group_->button(index)) item->setChecked(true);
}

void TdlgTypeQuestion::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button2->click();
        return;
    }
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

    packet.Number += 1;
    state_.CurrentQuestion = packet.Number - 1;
    packet.Questions.Grow();
    packet.Questions[packet.Number - 1] = NewQuestion(type);
    state_.Modified = true;

    TfrmQuestionList* list = forms_.frmQuestionList;
    QTreeWidgetItem* node = list->AddQuestionNode(packet.Number);
    accept();
    list->treeQuestion->setFocus();
    list->SelectNode(node);
    ShowEditorPage(state_, forms_, type, true);
    list->treeQuestionClick();
}

void TdlgTypeQuestion::Button2Click() { reject(); }

}  // namespace kvelta
