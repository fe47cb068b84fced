#pragma once
// Helpers of the editing-page tests: a package put in place as the open
// command leaves it, questions opened through the edit command, and the
// fields of one page reached by their names (several pages share names such
// as "Edit1" or "QuestionMemo", so lookups are scoped to the page).

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "editors/completion_page.h"
#include "editors/editor_binding.h"
#include "editors/matching_page.h"
#include "editors/select_picture_page.h"
#include "editors/select_text_page.h"
#include "editors/sequence_page.h"
#include "platform/cp1251.h"
#include "shell/question_list_panel.h"
#include "support/app_fixture.h"
#include "ui/forms.h"

namespace kvelta::test {

// Windows-1251 bytes of a UTF-8 literal, for model fields.
inline std::string W(const std::string& utf8) { return Utf8ToCp1251(utf8); }
// UTF-8 of model bytes, for readable expectations.
inline std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

inline std::vector<std::string> Entries(const TQuestProperties& q) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < q.Answers.Length(); ++i) out.push_back(U(q.Answers[i]));
    return out;
}

inline TQuestProperties Question(std::int8_t type, std::vector<std::string> answers = {},
                                 const std::string& right = "0") {
    TQuestProperties q = NewQuestion(type);
    q.Question = W("Вопрос");
    q.RightAnswer = W(right);
    if (type != qtSelectPicture || !answers.empty()) {
        q.Answers = {};
        for (const std::string& a : answers) q.Answers.Append(W(a));
        q.Count = q.Answers.Length();
    }
    q.Weight = 1.0f;
    return q;
}

// A key pressed and released on `target`, as the keyboard delivers it.
inline void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// `text` typed into `target`, one key at a time.
inline void TypeText(QWidget* target, const QString& text) {
    for (const QChar c : text) SendKey(target, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// A mouse button pressed and released at `at` on `target`.
inline void ClickMouse(QWidget* target, Qt::MouseButton button, QPoint at) {
    const QPointF point(at);
    QMouseEvent press(QEvent::MouseButtonPress, point, target->mapToGlobal(point), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, target->mapToGlobal(point), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A question of `type` that a student can answer right, as every page's OK
// demands of what it stores.
inline TQuestProperties Answerable(std::int8_t type) {
    switch (type) {
        case qtSelectText:
            return Question(type, {"a"}, "1");
        case qtSelectPicture:
            return Question(type,
                            {TestData(QStringLiteral("editors_pictures/picture.bmp")).toStdString(),
                             "", "", "", "", ""},
                            "1");
        case qtMatching:
            return Question(type, {"1;", "a;"}, "a");
        case qtSequence:
            return Question(type, {"x"}, "1");
        default:
            return Question(type, {}, "1");
    }
}

class TEditorsFixture : public TAppFixture {
protected:
    // `questions` become CurrentPacket, shown in the question list as the
    // open command leaves it.
    void UsePacket(const std::vector<TQuestProperties>& questions) {
        auto packet = std::make_unique<TPacketInfo>();
        packet->Title = W("Пакет");
        packet->Theme = W("Тема");
        for (const TQuestProperties& q : questions) packet->Questions.Append(q);
        packet->Number = packet->Questions.Length();
        State().CurrentPacket = std::move(packet);
        TfrmQuestionList* list = Forms().frmQuestionList;
        list->ClearTree();
        list->AddPackageNode(QStringLiteral("Пакет"));
        for (int k = 1; k <= State().CurrentPacket->Number; ++k) list->AddQuestionNode(k);
        list->ShowPanel();
    }

    TQuestProperties& Q(int index) { return State().CurrentPacket->Questions[index]; }

    // The page of a type.
    TEditorPage* PageOf(std::int8_t type) {
        switch (type) {
            case qtSelectText:
                return Forms().frmSelectText;
            case qtSelectPicture:
                return Forms().frmSelectPicture;
            case qtCompletion:
                return Forms().frmDopoln;
            case qtMatching:
                return Forms().frmSoot;
            default:
                return Forms().frmPosled;
        }
    }

    // Question `index` opened by the edit command, as a click on its node and
    // "Редактировать вопрос" do it.
    TEditorPage* Edit(int index) {
        TfrmQuestionList* list = Forms().frmQuestionList;
        list->SelectNode(list->NodeAt(index + 1));
        Click(QStringLiteral("SpeedButton5"));
        return PageOf(Q(index).Type);
    }

    template <typename T = QWidget>
    T* On(QWidget* page, const QString& name) {
        QObject* object = FindObject(page, name);
        T* typed = qobject_cast<T*>(object);
        if (!typed) {
            ADD_FAILURE() << "No " << name.toStdString() << " of the wanted type on "
                          << page->objectName().toStdString();
            throw TTestAbort("missing control " + name.toStdString());
        }
        return typed;
    }

    void Set(QWidget* page, const QString& name, const QString& text) {
        QObject* object = FindObject(page, name);
        if (auto* edit = qobject_cast<QLineEdit*>(object)) return edit->setText(text);
        On<QPlainTextEdit>(page, name)->setPlainText(text);
    }

    QString Text(QWidget* page, const QString& name) {
        QObject* object = FindObject(page, name);
        if (auto* edit = qobject_cast<QLineEdit*>(object)) return edit->text();
        return On<QPlainTextEdit>(page, name)->toPlainText();
    }

    void PressOK(QWidget* page) { On<QPushButton>(page, QStringLiteral("Button1"))->click(); }

    // Each case of a table test opens the question again from a fresh store.
    void StoreAndReload(QWidget* page, int index = 0) {
        PressOK(page);
        ASSERT_TRUE(page->isHidden()) << "OK did not close the page";
        Edit(index);
    }
};

}  // namespace kvelta::test
