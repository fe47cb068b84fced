#pragma once
// What an editing page asks of the question list beside it. The list's folder
// opens the pages and so is above them; the pages reach the list only through this.

namespace kvelta {

class IQuestionTree {
public:
    // While a page is shown its OK stores into CurrentQuestion: the tree may
    // not swap questions under it.
    virtual void SetNodeDragEnabled(bool enabled) = 0;
    // Where the author goes on once a page is closed.
    virtual void FocusTree() = 0;
    // The package's questions changed behind the list (a command done or
    // undone): show them again with question `selected` current (-1: the
    // package node).
    virtual void ShowPackageChange(int selected) = 0;

protected:
    // Never deleted through this: the application owns the question list.
    ~IQuestionTree() = default;
};

}  // namespace kvelta
