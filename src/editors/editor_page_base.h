#pragma once
// What the five editing pages share: the question text, weight and help
// fields, the OK button's flow with its required-field check, the locking of
// the main window's commands while a page is shown, and the page geometry
// (a bevelled upper area over a strip with the parameter and help groups).

#include <QList>
#include <QWidget>

#include "model/packet.h"

class QFrame;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kvelta {

class TQuestionMarksRow;
struct TAppState;
struct TForms;

class TEditorPage : public QWidget {
    Q_OBJECT

public:
    // The fifteen main-window commands a shown page switches off.
    static const QList<QString>& LockedCommands();

    // Puts every control back to its initial state.
    virtual void ResetPage() = 0;

    // The page's part of LoadQuestionToEditor: sets only the fields the
    // question fills. On an error the page is reset before the error goes on,
    // so a hidden page is always clean.
    void LoadQuestion(const TQuestProperties& question);
    // The page's part of StoreEditorToQuestion. Everything is converted first
    // and the question changes only when all of it converted, so a weight that
    // is not a number or a character Windows-1251 cannot hold stores nothing.
    void StoreQuestion(TQuestProperties& question);

    // The OK button: required fields, store into CurrentQuestion, reset, hide,
    // focus to the question tree. Errors end in the default error display.
    void Button1Click();

    // While the page is shown: whether a field differs from what the page
    // showed when it appeared (typed text, a picture loaded or cleared).
    bool IsChanged() const;
    // Leaves the page without storing anything: reset, hide, focus to the tree.
    // A question the page was opened for as new goes with it (NewQuestionAbandoned).
    void DropPage();
    // Shown for a question just added and not yet confirmed by OK.
    void SetNewQuestion(bool newQuestion) { newQuestion_ = newQuestion; }
    // Before the page opens for a question the type dialog has just made.
    virtual void PrepareNewQuestion() {}
    bool HoldsNewQuestion() const { return newQuestion_ && !isHidden(); }
    // Esc: a changed page asks whether its changes may go; then it closes
    // without storing.
    void EscapePressed();
    // The built-in guide's section on this page's question type (F1).
    QString GuideSection() const;

    // Chooses the hint file in a dialog: a file beside the package by its
    // bare name (hints are looked up there), any other by its full name.
    void HelpBrowseButtonClick();

    void FormCreate();
    void FormShow();
    void FormHide();
    void FormResize();

    // Showing and hiding the page is what runs FormShow and FormHide, whether
    // or not the main window is on screen.
    void setVisible(bool visible) override;

signals:
    // The page of a new question was left without OK: whoever added the
    // question takes it out of the package again.
    void NewQuestionAbandoned();

public:
    QPlainTextEdit* QuestionMemo = nullptr;
    QLineEdit* WeightEdit = nullptr;
    QLineEdit* HelpEdit = nullptr;
    QLineEdit* ContextEdit = nullptr;
    QPushButton* HelpBrowseButton = nullptr;  // "Обзор..." beside HelpEdit
    QPushButton* Button1 = nullptr;
    TQuestionMarksRow* MarksRow = nullptr;  // the group and near-duplicate set, under QuestionMemo
    QScrollArea* UpperScroll = nullptr;     // holds Bevel1
    QFrame* Bevel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;  // "Параметры вопроса"
    QGroupBox* GroupBox2 = nullptr;  // "Помощь"

protected:
    // `stripHeight`: the height of the strip below the bevel.
    TEditorPage(TAppState& state, TForms& forms, QWidget* parent, const QString& name,
                int stripHeight);

    // Resets the fields every page has.
    void ResetCommonFields();

    virtual void LoadAnswers(const TQuestProperties& question) = 0;
    // Writes the page's own fields into `question` (a copy the caller commits).
    virtual void StoreAnswers(TQuestProperties& question) = 0;
    virtual QList<QLineEdit*> RequiredFields() const = 0;
    // After the "not all parameters" message.
    virtual void RequiredFieldMissing() {}
    // A field whose text cannot be stored as typed; the message names it.
    virtual QString FieldProblem(QWidget*& /*field*/) const { return {}; }
    // A right answer in `question` (the page as it would be stored) that no
    // student could ever give; the message names the field to correct.
    virtual QString AnswerProblem(const TQuestProperties& /*question*/, QWidget*& /*field*/) const {
        return {};
    }
    // Page state beyond its text fields that counts as a change.
    virtual QStringList ExtraState() const { return {}; }
    // Places the strip's controls; `top` is the strip's top edge.
    virtual void ArrangeStrip(int top) = 0;

    // Text of a control for the model; on a character Windows-1251 cannot
    // hold, remembers the control (it gets the focus) and throws.
    std::string ModelText(QWidget* control, const QString& text);
    std::string ModelMemoText(QPlainTextEdit* memo);
    static void ShowMemoText(QPlainTextEdit* memo, const std::string& cp1251);

    // A row "label [edit]" in a group box's grid.
    static QLineEdit* AddLabelledEdit(QGridLayout* grid, int row, int column,
                                      const QString& objectName, const QString& label);
    // Standard heights and margins of the strip.
    static constexpr int Margin = 6;
    static constexpr int ShortEditWidth = 90;
    static constexpr int MaxHelpBoxWidth = 360;

    // GroupBox1 at the strip's left, GroupBox2 beside it and Button1 to their
    // right (its top is each page's own); `inset` above and below the boxes.
    // With `panel`, the panel fills the strip right of GroupBox1 and holds
    // GroupBox2 and Button1.
    void PlaceGroupBoxes(int top, int inset, QWidget* panel = nullptr);

    // The upper area's layout; QuestionMemo is its first item.
    QVBoxLayout* UpperLayout = nullptr;
    // Grids of the two group boxes; row 0 of GroupBox1 is free for a page's
    // RightAnswerEdit, the weight is in row 1.
    QGridLayout* GroupBox1Grid = nullptr;
    QGridLayout* GroupBox2Grid = nullptr;

    TAppState& state_;
    TForms& forms_;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList FieldTexts() const;
    // Shows `message` in the page's plain message box; `field` gets the focus.
    void Refuse(const QString& message, QWidget* field);
    void FocusTree();

    QStringList loadedFields_;
    int stripHeight_;
    QWidget* failedControl_ = nullptr;
    bool newQuestion_ = false;
};

// Whether `rightAnswer` reads, as the tester reads it, as a number from 1 to `count`.
bool NamesSlot(const std::string& rightAnswer, std::int32_t count);

// Frameless one-line edit on a white ground, the look of the page's item fields.
QLineEdit* NewItemEdit(QWidget* parent, const QString& objectName);
// Frameless multi-line box on a white ground.
QPlainTextEdit* NewItemMemo(QWidget* parent, const QString& objectName);

}  // namespace kvelta
