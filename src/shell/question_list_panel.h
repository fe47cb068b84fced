#pragma once
// The question list: the current package as a two-level tree docked along the
// left edge of the main window. The package node is on top; question k is the
// k-th child, its text the number k. The tree is a view of CurrentPacket that
// the package commands build and change; the panel itself holds no data.

#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "ui/question_tree.h"

class QLineEdit;

namespace kvelta {

struct TAppState;
struct TForms;

// The main window's package commands that the panel switches, in the order
// they are switched.
inline constexpr std::array<const char*, 13> PackageCommandNames = {"N6",
                                                                    "N11",
                                                                    "N13",
                                                                    "N16",
                                                                    "N17",
                                                                    "N18",
                                                                    "bttnAddQuestion",
                                                                    "SpeedButton2",
                                                                    "SpeedButton5",
                                                                    "SpeedButton13",
                                                                    "SpeedButton3",
                                                                    "N19",
                                                                    "SpeedButton11"};

// The tree view: accepts a drop anywhere over it and reports it instead of
// moving items, since the numbers of the nodes must stay in order.
class TQuestionTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit TQuestionTree(QWidget* parent = nullptr);

    // The text of a node's tool tip, asked for when the pointer rests on it.
    std::function<QString(QTreeWidgetItem*)> ToolTipText;

signals:
    void NodeDropped(QTreeWidgetItem* target);
    // Enter and Delete on the current node.
    void OpenRequested();
    void DeleteRequested();
    // F1 with the focus in the tree.
    void HelpRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QTreeWidgetItem* dropTarget_ = nullptr;
};

class TfrmQuestionList : public QWidget, public IQuestionTree {
    Q_OBJECT

public:
    TfrmQuestionList(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    TQuestionTree* treeQuestion = nullptr;

    // What the editing pages ask of the list.
    void SetNodeDragEnabled(bool enabled) override { treeQuestion->setDragEnabled(enabled); }
    void FocusTree() override { treeQuestion->setFocus(); }
    void ShowPackageChange(int selected) override;

    // Filters the question rows: a row stays when its text holds what is
    // typed, letter case and ё/е aside.
    QLineEdit* SearchEdit = nullptr;
    void SearchEditChange();
    // Whether `text` holds `query` as the search field compares them.
    static bool MatchesSearch(const QString& text, const QString& query);

    // The list's own commands on the selected question, each one undoable:
    // move it one place up (-1) or down (+1), copy it below itself.
    void MoveSelectedQuestion(int step);
    void DuplicateSelectedQuestion();
    // The index of the selected question; -1 for the package node or none.
    std::int32_t SelectedQuestion() const;

    // Shows the panel; FormShow runs only when it was hidden.
    void ShowPanel();
    // Hides the panel; FormHide runs only when it was shown.
    void HidePanel();
    bool IsPanelShown() const { return !isHidden(); }

    // Handlers, named after their controls.
    void treeQuestionClick();
    void treeQuestionDblClick();
    // The drop of the selected node onto `target` (nullptr: no target node).
    void treeQuestionDragDrop(QTreeWidgetItem* target);
    void treeQuestionEndDrag() {}
    void FormShow();
    void FormHide();

    // The tool tip of a node: a question's text (its first 200 characters),
    // or the package's title and theme.
    QString NodeToolTip(QTreeWidgetItem* node) const;

    // Tree operations the commands use.
    void ClearTree();
    // A top-level node with image 0.
    QTreeWidgetItem* AddPackageNode(const QString& title);
    // A child of the package node with the text of `number`, the image of its
    // question's type and the start of its text; expands the package node.
    QTreeWidgetItem* AddQuestionNode(int number);
    // Nodes for questions `first` to `last` (numbers from 1) in one step.
    void AddQuestionNodes(int first, int last);
    // The node at `position` in display order (0 is the package node), or nullptr.
    QTreeWidgetItem* NodeAt(int position) const;
    QTreeWidgetItem* SelectedNode() const;
    // The selected node's position among its siblings; -1 when none is selected.
    int SelectedPosition() const;
    void SelectNode(QTreeWidgetItem* node);

private:
    void RunHandler(void (TfrmQuestionList::*handler)());
    // The row of question `index`: number, type image, start of its text.
    void FillQuestionNode(QTreeWidgetItem* node, int index) const;
    // Column 0 wide enough for the largest number.
    void FitNumberColumn();

    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
