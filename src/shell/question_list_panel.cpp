/*
 * Shows the current package as a tree with one package node and a child row for each question, and
 * turns mouse, key and drop input into commands. The rule that holds it together is that child i
 * stands for Questions[i] and shows the number i + 1, so rows are hidden by the search but not
 * taken out or reordered. The tree widget only reports input through signals and a tooltip
 * callback; the panel decides what it means from the shared state. Moves and copies are handed to
 * the package commands, and ShowPackageChange brings the rows, the selection and the main window's
 * commands in line with the package.
 */
#include "shell/question_list_panel.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include "editors/editor_binding.h"
#include "platform/qt/model_text.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/help_key.h"
#include "ui/icons.h"
#include "ui/main_commands.h"
#include "ui/package_commands.h"

namespace kvelta {

// ---- TQuestionTree ----------------------------------------------------------

TQuestionTree::TQuestionTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    // The number (with the type's image) and, beside it, the start of the
    // question's text; the number stays the node's own text.
    setColumnCount(2);
    // The hidden header still governs the column widths: FitNumberColumn sizes the first section
    // and the text column takes the rest.
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The node under the pointer is the target, never a gap between two nodes.
    setDragDropOverwriteMode(true);
    setIconSize(QSize(16, 16));
    // The view measures one row and uses its height for the others, which fits because RowText
    // keeps each question to a single line.
    setUniformRowHeights(true);
}

bool TQuestionTree::event(QEvent* event) {
    // F1 in the tree is the list's help, not the main window's.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver F1 as an ordinary key press instead of
            // firing a shortcut, and keyPressEvent then emits HelpRequested.
            event->accept();
            return true;
        }
    }
    return QTreeWidget::event(event);
}

// Enter on the numeric keypad arrives with KeypadModifier, so that modifier is let through as
// well. Keys with Ctrl, Shift or Alt go to the base class.
void TQuestionTree::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
            case Qt::Key_F1:
                if (event->modifiers() != Qt::NoModifier) break;
                emit HelpRequested();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                emit OpenRequested();
                return;
            case Qt::Key_Delete:
                emit DeleteRequested();
                return;
            default:
                break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// Asks ToolTipText for the text at the moment it is needed, so a tip reflects the question as it
// is now. An empty text, or a pointer beside the rows, hides a tip still showing. The row's
// rectangle makes the tip vanish once the pointer leaves that row.
bool TQuestionTree::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && ToolTipText) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        const QString text = item ? ToolTipText(item) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), visualItemRect(item));
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void TQuestionTree::startDrag(Qt::DropActions supportedActions) {
    // A drag that was cancelled leaves its last target behind; without this reset the next drop
    // could land on it.
    dropTarget_ = nullptr;
    QTreeWidget::startDrag(supportedActions);
}

void TQuestionTree::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TQuestionTree::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The base class draws the frame around the node under the pointer.
    QTreeWidget::dragMoveEvent(event);
    // The last node passed over is remembered, so a drop on the empty space below the rows still
    // has a target.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) dropTarget_ = item;
    // A drop is accepted anywhere over the tree.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Reports the target and leaves the rows alone. The drop action is set to IgnoreAction because the
// base startDrag removes the dragged row when a drag ends as a MoveAction, which would break the
// pairing of rows and questions.
void TQuestionTree::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) dropTarget_ = item;
    // The nodes never move: the drop moves the question behind them.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The member is cleared before the signal, since the handler may change the rows and delete
    // the node it points to. The target is null when the pointer met no node during the drag.
    QTreeWidgetItem* target = dropTarget_;
    dropTarget_ = nullptr;
    emit NodeDropped(target);
}

// ---- TfrmQuestionList ---------------------------------------------------------

TfrmQuestionList::TfrmQuestionList(TAppState& state, TForms& forms, QWidget* parent)
    : QWidget(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmQuestionList"));
    setWindowTitle(QStringLiteral("Пакет"));
    // An explicitly hidden child stays hidden when the main window appears, and ShowPanel sees its
    // first call as a change from hidden to shown.
    hide();
    // FormCreate: the panel lives inside the main window for the whole run.
    if (!parent && forms_.frmMain) setParent(forms_.frmMain->ClientArea());
    resize(212, height());
    setMinimumWidth(120);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Поиск по тексту вопросов"));
    SearchEdit->setClearButtonEnabled(true);
    layout->addWidget(SearchEdit);
    treeQuestion = new TQuestionTree(this);
    treeQuestion->setObjectName(QStringLiteral("treeQuestion"));
    layout->addWidget(treeQuestion);

    connect(SearchEdit, &QLineEdit::textChanged, this,
            [this] { RunHandler(&TfrmQuestionList::SearchEditChange); });
    // A click on the node already selected changes no selection, so it is connected separately to
    // write the status line again.
    connect(treeQuestion, &QTreeWidget::itemClicked, this,
            [this] { RunHandler(&TfrmQuestionList::treeQuestionClick); });
    // The status line follows the current node, moved by the mouse or the keys.
    connect(treeQuestion, &QTreeWidget::itemSelectionChanged, this,
            [this] { RunHandler(&TfrmQuestionList::treeQuestionClick); });
    connect(treeQuestion, &TQuestionTree::OpenRequested, this,
            [this] { RunHandler(&TfrmQuestionList::treeQuestionDblClick); });
    // The key goes through the main window's delete command and respects its enabled state, so it
    // does nothing while the package dialog holds that command off.
    connect(treeQuestion, &TQuestionTree::DeleteRequested, this, [this] {
        RunCommand(state_.Services, this, [this] {
            if (forms_.frmMain->IsCommandEnabled(QStringLiteral("SpeedButton2")))
                forms_.frmMain->SpeedButton2Click();
        });
    });
    connect(treeQuestion, &TQuestionTree::HelpRequested, this, [this] {
        RunCommand(state_.Services, this,
                   [this] { state_.Services.Help->ShowGuideSection(this, guide::List); });
    });
    treeQuestion->ToolTipText = [this](QTreeWidgetItem* node) { return NodeToolTip(node); };
    connect(treeQuestion, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunHandler(&TfrmQuestionList::treeQuestionDblClick); });
    connect(treeQuestion, &TQuestionTree::NodeDropped, this, [this](QTreeWidgetItem* target) {
        RunCommand(state_.Services, this, [&] { treeQuestionDragDrop(target); });
    });
}

// Passes a parameterless handler through RunCommand, so the signals connected above share one way
// of being run.
void TfrmQuestionList::RunHandler(void (TfrmQuestionList::*handler)()) {
    RunCommand(state_.Services, this, [this, handler] { (this->*handler)(); });
}

// FormShow runs only on a real change from hidden to shown; repeated calls leave the command
// states alone. isHidden is asked rather than isVisible, because the latter is also false while a
// parent window is hidden.
void TfrmQuestionList::ShowPanel() {
    const bool wasHidden = isHidden();
    show();
    if (wasHidden) FormShow();
}

void TfrmQuestionList::HidePanel() {
    const bool wasShown = !isHidden();
    hide();
    if (wasShown) FormHide();
}

// Switches on the commands that suit the current package and switches none off, so a caller coming
// from another state must clear them first. A student session or sealed package gets
// SpeedButton13, and N6 too if it is sealed outside a student session. A package with no questions
// gets just the two commands below, and one with questions gets the full PackageCommandNames list.
void TfrmQuestionList::FormShow() {
    IMainCommands* main = forms_.frmMain;
    if (state_.StudentSession || state_.SealedPackage) {
        main->SetCommandEnabled(QStringLiteral("SpeedButton13"), true);
        if (state_.SealedPackage && !state_.StudentSession)
            main->SetCommandEnabled(QStringLiteral("N6"), true);
        return;
    }
    if (!state_.CurrentPacket || state_.CurrentPacket->Number <= 0) {
        main->SetCommandEnabled(QStringLiteral("bttnAddQuestion"), true);
        main->SetCommandEnabled(QStringLiteral("N16"), true);
        return;
    }
    for (const char* name : PackageCommandNames)
        main->SetCommandEnabled(QString::fromLatin1(name), true);
}

void TfrmQuestionList::FormHide() {
    for (const char* name : PackageCommandNames)
        forms_.frmMain->SetCommandEnabled(QString::fromLatin1(name), false);
}

// Writes the status line for the selected node. With questions in the package it is the number and
// the type's label, so position 2 starts with "3"; a type with an empty label leaves the old text
// standing. An empty package shows its title and theme, for example "Новый пакет1(Алгебра).".
void TfrmQuestionList::treeQuestionClick() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node || !state_.CurrentPacket) return;
    const int i = SelectedPosition();
    const TPacketInfo& packet = *state_.CurrentPacket;
    if (packet.Number != 0) {
        const TQuestProperties& question = packet.Questions[i];
        const char* suffix = TypeLabelUtf8(question.Type);
        if (*suffix == '\0') return;
        forms_.frmMain->SetStatusText(QString::number(i + 1) + QString::fromUtf8(suffix));
    } else {
        forms_.frmMain->SetStatusText(FromModel(packet.Title) + u'(' + FromModel(packet.Theme) +
                                      QStringLiteral(")."));
    }
}

QString TfrmQuestionList::NodeToolTip(QTreeWidgetItem* node) const {
    if (!node || !state_.CurrentPacket) return {};
    const TPacketInfo& packet = *state_.CurrentPacket;
    if (!node->parent())
        return FromModel(packet.Title) + QStringLiteral(" (") + FromModel(packet.Theme) + u')';
    const int index = node->parent()->indexOfChild(node);
    // A row may have no question behind it; such a row gets no tip.
    if (index < 0 || index >= packet.Questions.Length()) return {};
    QString text = FromModel(packet.Questions[index].Question).trimmed();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty()) return QStringLiteral("(вопрос не написан)");
    constexpr int kShown = 200;
    // A text of 250 characters is shown as its first 200 and an ellipsis.
    if (text.size() > kShown) text = text.left(kShown) + QStringLiteral("…");
    return text;
}

// Serves both the double click and Enter. It does nothing while SpeedButton5 is off, as it is when
// the package dialog is open.
void TfrmQuestionList::treeQuestionDblClick() {
    if (forms_.frmMain->IsCommandEnabled(QStringLiteral("SpeedButton5")))
        forms_.frmMain->SpeedButton5Click();
}

void TfrmQuestionList::treeQuestionDragDrop(QTreeWidgetItem* target) {
    // A shown page stores into CurrentQuestion at its OK: nothing may move
    // the questions under it.
    if (IsEditorPageShown(forms_)) return;
    // The dragged node is the selected one, so it has to be read before SelectNode moves the
    // selection to the target.
    QTreeWidgetItem* source = SelectedNode();
    if (!target) return;
    SelectNode(target);
    // A sealed package is for testing only: its order is not the author's to change here.
    if (!source || !state_.CurrentPacket || state_.SealedPackage) return;
    // The package node neither moves nor takes a question.
    if (!source->parent() || !target->parent()) return;
    // Both positions count from 0: dragging question 5 onto question 2 gives from = 4 and to = 1.
    const int from = source->parent()->indexOfChild(source);
    const int to = target->parent()->indexOfChild(target);
    // The dragged question takes the target's place; the ones between close
    // up. Undo puts it back, so nothing is asked.
    PushMoveQuestion(state_, forms_, from, to);
}

// Returns the zero-based index of the selected question, or -1 when nothing or the package node is
// selected, there is no package, or the row lies beyond the package's count.
std::int32_t TfrmQuestionList::SelectedQuestion() const {
    QTreeWidgetItem* node = SelectedNode();
    if (!node || !node->parent() || !state_.CurrentPacket) return -1;
    const int index = node->parent()->indexOfChild(node);
    return index < state_.CurrentPacket->Number ? index : -1;
}

// The step is an offset in rows: with the fourth question selected, from is 3 and a step of -1
// asks for position 2. An open editor page blocks the move for the same reason as in
// treeQuestionDragDrop.
void TfrmQuestionList::MoveSelectedQuestion(int step) {
    if (IsEditorPageShown(forms_) || state_.SealedPackage || state_.StudentSession) return;
    const std::int32_t from = SelectedQuestion();
    if (from < 0) return;
    PushMoveQuestion(state_, forms_, from, from + step);
}

void TfrmQuestionList::DuplicateSelectedQuestion() {
    if (IsEditorPageShown(forms_) || state_.SealedPackage || state_.StudentSession) return;
    const std::int32_t index = SelectedQuestion();
    if (index < 0) return;
    PushDuplicateQuestion(state_, forms_, index);
}

namespace {

// The search compares without letter case and with ё read as е, as people
// type them interchangeably.
QString SearchForm(const QString& text) {
    // Folding comes first and turns "Ё" into "ё", so one replacement covers both cases.
    QString folded = text.toCaseFolded();
    folded.replace(u'ё', u'е');
    return folded;
}

// The start of a question's text as its row shows it: the first line.
QString RowText(const std::string& question) {
    constexpr int kShown = 60;
    QString text = FromModel(question);
    // Text with CR LF line ends is cut at the CR, which leaves no stray character in the row. LF
    // is looked for only when there is no CR, and -1 means the text is a single line.
    const qsizetype lineEnd = text.indexOf(u'\r') >= 0 ? text.indexOf(u'\r') : text.indexOf(u'\n');
    if (lineEnd >= 0) text.truncate(lineEnd);
    text = text.trimmed();
    if (text.size() > kShown) text = text.left(kShown) + QStringLiteral("…");
    return text;
}

}  // namespace

// Both sides go through SearchForm, so the query "ЁЖ " becomes "еж" and is found in "Ежи". A query
// of blanks alone trims to nothing and matches every text.
bool TfrmQuestionList::MatchesSearch(const QString& text, const QString& query) {
    const QString wanted = SearchForm(query.trimmed());
    return wanted.isEmpty() || SearchForm(text).contains(wanted);
}

// Applies the query to the rows by hiding those that do not match. The nodes stay in the tree,
// because their child index is what leads back to the question.
void TfrmQuestionList::SearchEditChange() {
    QTreeWidgetItem* packageNode = treeQuestion->topLevelItem(0);
    if (!packageNode || !state_.CurrentPacket) return;
    const QString query = SearchEdit->text();
    const TPacketInfo& packet = *state_.CurrentPacket;
    // Rows and questions can differ in number while one of them is being changed; the smaller
    // count keeps both indexes in range.
    const int count = std::min(packageNode->childCount(), static_cast<int>(packet.Number));
    for (int i = 0; i < count; ++i) {
        const bool shown = MatchesSearch(FromModel(packet.Questions[i].Question), query);
        packageNode->child(i)->setHidden(!shown);
    }
}

// Writes one row from Questions[index], with index counting from 0. A row whose question does not
// exist gets its number and a substitute image, and its text column is not touched.
void TfrmQuestionList::FillQuestionNode(QTreeWidgetItem* node, int index) const {
    node->setText(0, QString::number(index + 1));
    if (!state_.CurrentPacket || index >= state_.CurrentPacket->Questions.Length()) {
        node->setIcon(0, TreeImage(1));
        return;
    }
    const TQuestProperties& question = state_.CurrentPacket->Questions[index];
    node->setIcon(0, QuestionTypeImage(question.Type));
    node->setText(1, RowText(question.Question));
}

// Sizes the first column for the largest number: two indents, the icon, the digits and 12 pixels
// to spare. With 120 questions that is 2 * 19 + 16 + 12 = 66 pixels plus the width of "000". The
// digit count comes from the package's Number, so that must be up to date before the call.
void TfrmQuestionList::FitNumberColumn() {
    const int count = state_.CurrentPacket ? state_.CurrentPacket->Number : 0;
    const int digits = static_cast<int>(QString::number(std::max(count, 1)).size());
    const QFontMetrics metrics(treeQuestion->font());
    const int width = 2 * treeQuestion->indentation() + treeQuestion->iconSize().width() +
                      metrics.horizontalAdvance(QString(digits, u'0')) + 12;
    treeQuestion->header()->resizeSection(0, width);
}

// Brings the panel in line with the package after a change. Existing rows are reused and
// rewritten, surplus ones are dropped from the end and missing ones appended, so the tree is not
// rebuilt. A selected index outside the package's questions selects the package node.
void TfrmQuestionList::ShowPackageChange(int selected) {
    if (!state_.CurrentPacket) return;
    const TPacketInfo& packet = *state_.CurrentPacket;
    QTreeWidgetItem* packageNode = treeQuestion->topLevelItem(0);
    if (!packageNode) packageNode = AddPackageNode(FromModel(packet.Title));
    packageNode->setText(0, FromModel(packet.Title));
    const int wanted = packet.Number;
    // takeChild hands over ownership, so the node must be deleted here. With 5 rows and 3
    // questions, the rows at 4 and then 3 go.
    while (packageNode->childCount() > wanted)
        delete packageNode->takeChild(packageNode->childCount() - 1);
    // The arguments are question numbers counted from 1: 3 rows and 5 questions give numbers 4 to
    // 5.
    if (packageNode->childCount() < wanted) AddQuestionNodes(packageNode->childCount() + 1, wanted);
    // A move or removal shifts what later rows stand for, so all of them are written again.
    for (int i = 0; i < wanted; ++i) FillQuestionNode(packageNode->child(i), i);
    packageNode->setExpanded(true);
    FitNumberColumn();
    // Hiding belongs to the node, not the question. As the rows may now stand for other questions,
    // the search has to be applied anew.
    SearchEditChange();

    QTreeWidgetItem* current =
        selected >= 0 && selected < wanted ? packageNode->child(selected) : packageNode;
    // A question the search hides is still the one acted on: it is shown.
    current->setHidden(false);
    SelectNode(current);

    // The commands that need a question follow the count, as the delete
    // command and the panel's showing set them, while the author works.
    if (IMainCommands* main = forms_.frmMain; main && IsPanelShown() && !state_.StudentSession &&
                                              !state_.SealedPackage && !IsEditorPageShown(forms_)) {
        // A hidden panel is passed over by the test above: FormHide has its commands off, and
        // FormShow sets them when it is next shown.
        if (wanted > 0) {
            for (const char* name : PackageCommandNames)
                main->SetCommandEnabled(QString::fromLatin1(name), true);
        } else {
            for (const char* name :
                 {"SpeedButton2", "SpeedButton3", "SpeedButton5", "SpeedButton13", "N11", "N13",
                  "N16", "N17", "N18", "N6", "N19", "SpeedButton11"})
                main->SetCommandEnabled(QString::fromLatin1(name), false);
            main->SetCommandEnabled(QStringLiteral("bttnAddQuestion"), true);
        }
    }
    // Selecting a node that was selected already sends no signal, so the status line is refreshed
    // explicitly.
    treeQuestionClick();
}

// This deletes the nodes, so node pointers taken earlier are no longer valid.
void TfrmQuestionList::ClearTree() { treeQuestion->clear(); }

// Adds the node at the end of the top level. The other methods look for the package node at
// top-level index 0, so the tree must be empty before the call.
QTreeWidgetItem* TfrmQuestionList::AddPackageNode(const QString& title) {
    auto* node = new QTreeWidgetItem(treeQuestion, QStringList{title});
    node->setIcon(0, TreeImage(0));
    // Lets the title run over both columns instead of being cut at the number column. Qt applies
    // this only to an item already in a tree, as this one is through its constructor.
    node->setFirstColumnSpanned(true);
    FitNumberColumn();
    return node;
}

// Appends a row for the question with this number, counted from 1, and returns null if there is no
// package node. The number must be one more than the present row count, or rows and questions no
// longer match. The column is refitted at 10 or 100, where the digit count grows, but not at 11.
QTreeWidgetItem* TfrmQuestionList::AddQuestionNode(int number) {
    QTreeWidgetItem* packageNode = treeQuestion->topLevelItem(0);
    if (!packageNode) return nullptr;
    auto* node = new QTreeWidgetItem(packageNode);
    FillQuestionNode(node, number - 1);
    packageNode->setExpanded(true);
    // One more digit needs a wider number column.
    if (QString::number(number).size() != QString::number(number - 1).size()) FitNumberColumn();
    return node;
}

void TfrmQuestionList::AddQuestionNodes(int first, int last) {
    QTreeWidgetItem* packageNode = treeQuestion->topLevelItem(0);
    if (!packageNode || last < first) return;
    // All at once: the view lays itself out once, not once per node.
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(last - first + 1);
    for (int number = first; number <= last; ++number) {
        // The nodes are filled before they belong to the tree, so the view hears nothing until
        // addChildren, which also hands their ownership to the package node.
        auto* node = new QTreeWidgetItem;
        FillQuestionNode(node, number - 1);
        nodes.append(node);
    }
    packageNode->addChildren(nodes);
    packageNode->setExpanded(true);
    FitNumberColumn();
}

// Counts nodes from the top, parents before children and hidden rows included. The package node is
// position 0 and question i is i + 1, unlike SelectedPosition, which gives i for that question. A
// position past the end returns null.
QTreeWidgetItem* TfrmQuestionList::NodeAt(int position) const {
    if (position < 0) return nullptr;
    QTreeWidgetItemIterator it(treeQuestion);
    for (int i = 0; *it; ++it, ++i)
        if (i == position) return *it;
    return nullptr;
}

// Single selection mode means the list holds at most one node.
QTreeWidgetItem* TfrmQuestionList::SelectedNode() const {
    const QList<QTreeWidgetItem*> selected = treeQuestion->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Gives the node's index among its siblings, or -1 without a selection. The result 0 can mean the
// package node or the first question; SelectedQuestion tells them apart.
int TfrmQuestionList::SelectedPosition() const {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return -1;
    if (QTreeWidgetItem* parent = node->parent()) return parent->indexOfChild(node);
    return treeQuestion->indexOfTopLevelItem(node);
}

// Moves the current node along with the selection, so the arrow keys continue from here. A changed
// selection also runs treeQuestionClick through its signal. Null clears the selection only.
void TfrmQuestionList::SelectNode(QTreeWidgetItem* node) {
    if (!node) {
        treeQuestion->clearSelection();
        return;
    }
    treeQuestion->setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect);
    treeQuestion->scrollToItem(node);
}

}  // namespace kvelta
