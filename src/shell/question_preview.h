#pragma once
// "Просмотр": one question of the open package as a pupil sees it on the
// tester window, its answer controls built by the tester's own factories,
// and "Проверить" judging the answer given as the tester would. Nothing is
// recorded: no results store, no log, no journal row.

#include <QDialog>

#include "model/packet.h"
#include "tester/question_controls.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmQuestionPreview : public QDialog {
    Q_OBJECT

public:
    // `index` is the question's place in `packet`, which must outlive the window.
    TfrmQuestionPreview(const TPacketInfo& packet, std::int32_t index, QWidget* parent = nullptr);

    QScrollArea* QuestionArea = nullptr;
    QWidget* QuestionPage = nullptr;
    QLabel* QuestNumberLabel = nullptr;
    QPlainTextEdit* QuestionMemo = nullptr;
    // Why some answer controls are missing (a picture that cannot be read).
    QLabel* NoticeLabel = nullptr;
    QLabel* VerdictLabel = nullptr;
    QPushButton* CheckButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // Judges what the controls hold and says it; true when it is right.
    bool CheckButtonClick();

private:
    void BuildQuestion();

    const TQuestProperties& question_;
    TAnswerControls controls_;
};

// Shows the question selected in the question list, when there is one.
void PreviewSelectedQuestion(TAppState& state, TForms& forms, QWidget* parent);

// Keeps `item` enabled exactly when a question is selected in a package the
// teacher works on (being edited, or sealed and opened by the teacher), never
// in testing mode or under a shown editing page.
void FollowPreviewConditions(QAction* item, TAppState& state, TForms& forms);

}  // namespace kvelta
