#pragma once
// The select-from-pictures editing page: a question, six picture slots and
// the number of the right picture. Pictures go into the question at once,
// through the slots' popup menu; OK stores only the texts.

#include <QList>
#include <memory>
#include <string>
#include <vector>

#include "editors/editor_page_base.h"

class QAction;
class QLabel;
class QMenu;

namespace kvelta {

class TCaptionPanel;
class TImageControl;

class TfrmSelectPicture : public TEditorPage {
    Q_OBJECT

public:
    static constexpr int SlotCount = 6;

    TfrmSelectPicture(TAppState& state, TForms& forms, QWidget* parent = nullptr);

    void ResetPage() override;

    // Mouse-up on slot `slot` (1 to 6), as Image1MouseUp..Image6MouseUp:
    // selects the slot; the right button pops up the menu at the pointer.
    void ImageMouseUp(int slot, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      QPoint point);
    void Image1MouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        ImageMouseUp(1, b, m, p);
    }
    void Image2MouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        ImageMouseUp(2, b, m, p);
    }
    void Image3MouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        ImageMouseUp(3, b, m, p);
    }
    void Image4MouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        ImageMouseUp(4, b, m, p);
    }
    void Image5MouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        ImageMouseUp(5, b, m, p);
    }
    void Image6MouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        ImageMouseUp(6, b, m, p);
    }
    void N1Click();  // "Загрузить"
    void N2Click();  // "Очистить"

    // The slot the mouse was last released on, 1 to 6; 0 before any.
    int SelectedPictureSlot = 0;

    QLabel* Label10 = nullptr;
    QList<TCaptionPanel*> Panels;  // Panel1..Panel6
    QList<TImageControl*> Images;  // Image1..Image6
    QList<QLabel*> Labels;         // Label1..Label6
    // What each picture shows, for pupils with a screen reader.
    QList<QLineEdit*> TextEdits;  // PictureTextEdit1..PictureTextEdit6
    QLineEdit* RightAnswerEdit = nullptr;
    // Its items N1 to N8 are PicturePopupMenu->actions().
    QMenu* PicturePopupMenu = nullptr;

protected:
    void LoadAnswers(const TQuestProperties& question) override;
    void StoreAnswers(TQuestProperties& question) override;
    QList<QLineEdit*> RequiredFields() const override;
    QString AnswerProblem(const TQuestProperties& question, QWidget*& field) const override;
    QStringList ExtraState() const override;
    void ArrangeStrip(int top) override;

private:
    // A picture entry as a file to read: a bare name lies beside the package
    // (or, before its first save, in the directory it was opened from).
    QString PictureFile(const std::string& entry) const;
    // Slot n (1 to 6) shows `entry`'s picture, a "missing" mark, or nothing.
    void ShowSlot(int slot);

    // The slots' entries as OK will store them; the question itself changes
    // only at OK, so Esc and "Нет" can still drop what was loaded or cleared.
    std::vector<std::string> entries_;
    // Entries beyond the sixth slot of a question read from a file.
    std::vector<std::string> extraEntries_;
    std::unique_ptr<QObject> menuItems_;  // owns the menu's items
};

}  // namespace kvelta
