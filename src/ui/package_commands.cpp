/*
 * Changes the current package through undo commands. The Push functions drop requests that would
 * change nothing and hand the rest to the history as new commands; its push() takes ownership and
 * calls redo() at once, so pushing is what makes the change. Commands that touch questions then
 * have the list show the result. They keep plain indexes, which stay right because the stack
 * undoes and redoes in strict order: questions added, removed or moved outside the stack would
 * make those indexes point at the wrong place.
 */
#include "ui/package_commands.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

#include "ui/app_state.h"
#include "ui/forms.h"
#include "ui/question_tree.h"

namespace kvelta {

namespace {

// Copies the items in, so the calling command still has them for a later redo. Number is kept
// equal to the length of Questions here and in RemoveAt.
void InsertAt(TPacketInfo& packet, std::int32_t index, const std::vector<TQuestProperties>& items) {
    TSequence<TQuestProperties>& questions = packet.Questions;
    const std::int32_t count = static_cast<std::int32_t>(items.size());
    const std::int32_t oldLength = questions.Length();
    questions.Resize(static_cast<std::int64_t>(oldLength) + count);
    // Goes from the end down so that no question is overwritten before it has moved: with 5
    // questions and 2 items for index 1, question 4 goes to 6 first and question 1 to 3 last,
    // leaving 1 and 2 for the items.
    for (std::int32_t k = oldLength - 1; k >= index; --k)
        questions[k + count] = std::move(questions[k]);
    for (std::int32_t k = 0; k < count; ++k) questions[index + k] = items[k];
    packet.Number = questions.Length();
}

// Gives back the removed questions in their order. The caller sees to it that index + count is
// within the length.
std::vector<TQuestProperties> RemoveAt(TPacketInfo& packet, std::int32_t index,
                                       std::int32_t count) {
    TSequence<TQuestProperties>& questions = packet.Questions;
    std::vector<TQuestProperties> removed;
    removed.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) removed.push_back(std::move(questions[index + k]));
    // Closes the gap from the front: taking 2 out of 5 at index 1 moves 3 to 1 and 4 to 2, then
    // the length becomes 3.
    for (std::int32_t k = index; k + count < questions.Length(); ++k)
        questions[k] = std::move(questions[k + count]);
    questions.Resize(static_cast<std::int64_t>(questions.Length()) - count);
    packet.Number = questions.Length();
    return removed;
}

// Rotates just the stretch between the two places. In A B C D E, moving 1 to 3 gives A C D B E,
// and moving 3 to 1 gives A D B C E; calling it with the places swapped therefore undoes a move.
void MoveWithin(TPacketInfo& packet, std::int32_t from, std::int32_t to) {
    auto first = packet.Questions.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

// What every command shares: the state it changes and the list that shows it.
class TPackageCommand : public QUndoCommand {
public:
    TPackageCommand(TAppState& state, TForms& forms, const QString& text)
        : QUndoCommand(text), state_(state), forms_(forms) {}

protected:
    // Looks the package up at each use, so a command acts on whichever package is current;
    // StartPackageHistory keeps old commands away from a new one.
    TPacketInfo& Packet() { return *state_.CurrentPacket; }
    void Show(std::int32_t selected) {
        // Without a question list the package still changes, just unseen.
        if (forms_.QuestionTree) forms_.QuestionTree->ShowPackageChange(selected);
    }

    TAppState& state_;
    TForms& forms_;
};

class TInsertQuestions final : public TPackageCommand {
public:
    TInsertQuestions(TAppState& state, TForms& forms, std::int32_t index,
                     std::vector<TQuestProperties> questions, const QString& text)
        : TPackageCommand(state, forms, text), index_(index), questions_(std::move(questions)) {}

    void redo() override {
        InsertAt(Packet(), index_, questions_);
        Show(index_);
    }
    void undo() override {
        RemoveAt(Packet(), index_, static_cast<std::int32_t>(questions_.size()));
        // Undoing an insertion at the end leaves no question at index_, so the last one is
        // selected; for a package empty again this is -1, the package node.
        Show(std::min(index_, Packet().Number - 1));
    }

private:
    std::int32_t index_;
    std::vector<TQuestProperties> questions_;
};

// The question is held here only while it is out of the package. redo() has to run before undo()
// to fill removed_, which the stack's push() sees to.
class TRemoveQuestion final : public TPackageCommand {
public:
    TRemoveQuestion(TAppState& state, TForms& forms, std::int32_t index)
        : TPackageCommand(state, forms, QStringLiteral("удаление вопроса")), index_(index) {}

    void redo() override {
        removed_ = RemoveAt(Packet(), index_, 1);
        // The selection stays in place, on the question that moved up, or
        // on the new last one (the package node when none is left).
        Show(std::min(index_, Packet().Number - 1));
    }
    void undo() override {
        InsertAt(Packet(), index_, removed_);
        removed_.clear();
        Show(index_);
    }

private:
    std::int32_t index_;
    std::vector<TQuestProperties> removed_;
};

class TMoveQuestion final : public TPackageCommand {
public:
    TMoveQuestion(TAppState& state, TForms& forms, std::int32_t from, std::int32_t to)
        : TPackageCommand(state, forms, QStringLiteral("перемещение вопроса")),
          from_(from),
          to_(to) {}

    void redo() override {
        MoveWithin(Packet(), from_, to_);
        Show(to_);
    }
    void undo() override {
        MoveWithin(Packet(), to_, from_);
        Show(from_);
    }

private:
    std::int32_t from_;
    std::int32_t to_;
};

// Keeps whole copies of both versions and assigns them rather than moving, so undo and redo can
// alternate any number of times.
class TReplaceQuestion final : public TPackageCommand {
public:
    TReplaceQuestion(TAppState& state, TForms& forms, std::int32_t index, TQuestProperties before,
                     TQuestProperties after)
        : TPackageCommand(state, forms, QStringLiteral("изменение вопроса")),
          index_(index),
          before_(std::move(before)),
          after_(std::move(after)) {}

    void redo() override {
        Packet().Questions[index_] = after_;
        Show(index_);
    }
    void undo() override {
        Packet().Questions[index_] = before_;
        Show(index_);
    }

private:
    std::int32_t index_;
    TQuestProperties before_;
    TQuestProperties after_;
};

// There is no Show call, since neither the questions nor their order change.
class TChangeTestSettings final : public TPackageCommand {
public:
    TChangeTestSettings(TAppState& state, TForms& forms, TTestSettings before, TTestSettings after)
        : TPackageCommand(state, forms, QStringLiteral("изменение параметров теста")),
          before_(std::move(before)),
          after_(std::move(after)) {}

    void redo() override { Packet().Settings = after_; }
    void undo() override { Packet().Settings = before_; }

private:
    TTestSettings before_;
    TTestSettings after_;
};

bool HasPacket(const TAppState& state) { return state.CurrentPacket != nullptr; }

}  // namespace

void PushInsertQuestions(TAppState& state, TForms& forms, std::int32_t index,
                         std::vector<TQuestProperties> questions, const QString& actionText) {
    if (!HasPacket(state) || questions.empty()) return;
    // Number itself is allowed and appends; an index past either end is brought to the nearest
    // valid place.
    index = std::clamp(index, 0, state.CurrentPacket->Number);
    state.History->push(
        new TInsertQuestions(state, forms, index, std::move(questions), actionText));
}

void PushRemoveQuestion(TAppState& state, TForms& forms, std::int32_t index) {
    if (!HasPacket(state) || index < 0 || index >= state.CurrentPacket->Number) return;
    state.History->push(new TRemoveQuestion(state, forms, index));
}

void PushMoveQuestion(TAppState& state, TForms& forms, std::int32_t from, std::int32_t to) {
    if (!HasPacket(state)) return;
    const std::int32_t number = state.CurrentPacket->Number;
    if (from == to || from < 0 || to < 0 || from >= number || to >= number) return;
    state.History->push(new TMoveQuestion(state, forms, from, to));
}

void PushReplaceQuestion(TAppState& state, TForms& forms, std::int32_t index,
                         TQuestProperties after) {
    if (!HasPacket(state)) return;
    // The caller gives the index of an existing question. This reference points into the package,
    // so the command takes its own copy before redo() overwrites the question.
    const TQuestProperties& before = state.CurrentPacket->Questions[index];
    if (before == after) return;
    state.History->push(new TReplaceQuestion(state, forms, index, before, std::move(after)));
}

void PushChangeTestSettings(TAppState& state, TForms& forms, TTestSettings after) {
    if (!HasPacket(state) || state.CurrentPacket->Settings == after) return;
    state.History->push(
        new TChangeTestSettings(state, forms, state.CurrentPacket->Settings, std::move(after)));
}

void PushDuplicateQuestion(TAppState& state, TForms& forms, std::int32_t index) {
    if (!HasPacket(state) || index < 0 || index >= state.CurrentPacket->Number) return;
    // For the last question index + 1 equals Number, so the copy is appended. The braces copy the
    // question before the insertion resizes the sequence.
    PushInsertQuestions(state, forms, index + 1, {state.CurrentPacket->Questions[index]},
                        QStringLiteral("дублирование вопроса"));
}

void MarkPackageSaved(TAppState& state) {
    state.History->setClean();
    // setClean() signals only when the clean state changes. On a stack that is already clean the
    // handler in TAppState does not run, so the flag is reset here as well.
    state.Modified = false;
}

void StartPackageHistory(TAppState& state) {
    // Deletes the commands, whose indexes and copies belong to the package before, and leaves the
    // stack clean.
    state.History->clear();
    state.Modified = false;
}

}  // namespace kvelta
