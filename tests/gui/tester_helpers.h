#pragma once
// Helpers of the testing-session GUI tests: packages built in memory, a
// script that drives the chain of modal windows of one test (login, tester,
// results, picture viewer), and answering through the real controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "support/app_fixture.h"
#include "tester/answer_widgets.h"
#include "tester/login_window.h"
#include "tester/picture_viewer.h"
#include "tester/question_strip.h"
#include "tester/result_window.h"
#include "tester/tester_window.h"
#include "ui/forms.h"

namespace kvelta::test {

// Windows-1251 bytes of a UTF-8 literal, for model fields.
inline std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

inline TQuestProperties SelectText(std::vector<const char*> options, const char* right,
                                   float weight = 1.0f) {
    TQuestProperties q;
    q.Type = qtSelectText;
    q.Question = W("Выберите вариант");
    q.RightAnswer = W(right);
    q.Count = static_cast<std::int32_t>(options.size());
    for (const char* option : options) q.Answers.Append(W(option));
    q.Weight = weight;
    return q;
}

// Six picture slots; an empty name leaves the slot empty.
inline TQuestProperties SelectPicture(std::vector<std::string> files, const char* right,
                                      float weight = 1.0f) {
    TQuestProperties q;
    q.Type = qtSelectPicture;
    q.Question = W("Выберите рисунок");
    q.RightAnswer = W(right);
    q.Count = static_cast<std::int32_t>(files.size());
    for (const std::string& file : files) q.Answers.Append(file);
    q.Weight = weight;
    return q;
}

inline TQuestProperties Completion(const char* right, float weight = 1.0f) {
    TQuestProperties q;
    q.Type = qtCompletion;
    q.Question = W("Столица России - это ...");
    q.RightAnswer = W(right);
    q.Weight = weight;
    return q;
}

inline TQuestProperties Matching(const char* left, const char* right, const char* answer,
                                 float weight = 1.0f) {
    TQuestProperties q;
    q.Type = qtMatching;
    q.Question = W("Сопоставьте");
    q.Count = 2;
    q.Answers.Append(W(left));
    q.Answers.Append(W(right));
    q.RightAnswer = W(answer);
    q.Weight = weight;
    return q;
}

inline TQuestProperties Sequence(std::vector<const char*> elements, const char* answer,
                                 float weight = 1.0f) {
    TQuestProperties q;
    q.Type = qtSequence;
    q.Question = W("Расставьте по порядку");
    q.Count = static_cast<std::int32_t>(elements.size());
    for (const char* element : elements) q.Answers.Append(W(element));
    q.RightAnswer = W(answer);
    q.Weight = weight;
    return q;
}

inline TPacketInfo Packet(std::vector<TQuestProperties> questions, const char* title = "География",
                          const char* theme = "Столицы") {
    TPacketInfo packet;
    packet.Title = W(title);
    packet.Theme = W(theme);
    packet.Number = static_cast<std::int32_t>(questions.size());
    for (TQuestProperties& q : questions) packet.Questions.Append(std::move(q));
    return packet;
}

// A small picture file of one colour.
inline void WritePicture(const QString& fileName, Qt::GlobalColor colour, QSize size = {60, 40}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(fileName));
}

// Hands each modal window that opens, in order, to the next driver, also when
// windows open inside one another (the results window opens from within the
// tester's last "Далее"). A window no driver is left for, or one a driver
// leaves open, fails the test and is closed, so a test cannot hang.
class TModalScript {
public:
    TModalScript& Then(std::function<void(QWidget*)> driver) {
        state_->steps.push_back(std::move(driver));
        return *this;
    }

    void Run(const std::function<void()>& trigger, int timeoutMs = 20000) {
        state_->timeoutMs = timeoutMs;
        state_->clock.start();
        Schedule(state_);
        trigger();
        state_->finished = true;
        EXPECT_TRUE(state_->steps.empty())
            << state_->steps.size() << " modal window(s) never appeared";
    }

private:
    struct TState {
        std::deque<std::function<void(QWidget*)>> steps;
        std::set<QWidget*> busy;
        bool finished = false;
        int timeoutMs = 20000;
        QElapsedTimer clock;
    };

    static void Close(QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }

    // A chain of single-shot timers rather than one repeating timer: a timer
    // does not fire again inside its own handler, and a driver may be inside
    // a nested modal loop for a long time.
    static void Schedule(const std::shared_ptr<TState>& state) {
        QTimer::singleShot(2, [state] { Poll(state); });
    }

    static void Poll(const std::shared_ptr<TState>& state) {
        if (state->finished) return;
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && !state->busy.count(modal.data())) {
            if (state->steps.empty()) {
                ADD_FAILURE() << "Unexpected modal window " << modal->objectName().toStdString();
                Close(modal);
                Schedule(state);
                return;
            }
            auto driver = std::move(state->steps.front());
            state->steps.pop_front();
            state->busy.insert(modal.data());
            Schedule(state);  // keeps polling while the driver is inside nested windows
            driver(modal);
            state->busy.erase(modal.data());
            if (modal && modal->isVisible()) {
                ADD_FAILURE() << "The driver left " << modal->objectName().toStdString() << " open";
                Close(modal);
            }
            return;
        }
        if (state->clock.elapsed() > state->timeoutMs) {
            ADD_FAILURE() << "Timed out waiting for a modal window";
            if (modal) Close(modal);
            return;
        }
        Schedule(state);
    }

    std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

template <typename T>
T* ChildOf(QWidget* window, const QString& name) {
    T* child = window->findChild<T*>(name);
    if (!child) {
        ADD_FAILURE() << "No control " << name.toStdString() << " on "
                      << window->objectName().toStdString();
        throw TTestAbort("missing " + name.toStdString());
    }
    return child;
}

inline void Type(QWidget* window, const QString& editName, const QString& text) {
    ChildOf<QLineEdit>(window, editName)->setText(text);
}

// Clicks an option or a letter of a matching row.
inline void Choose(QWidget* window, const QString& buttonName) {
    QAbstractButton* button = ChildOf<QAbstractButton>(window, buttonName);
    EXPECT_TRUE(button->isVisibleTo(window)) << buttonName.toStdString();
    button->click();
}

// Picks the entry of `letter` ("" for "— не выбрано —") in a matching drop-down.
inline void ChooseLetter(QWidget* window, const QString& comboName, const QString& letter) {
    auto* combo = ChildOf<TLetterCombo>(window, comboName);
    const int at = combo->findData(letter);
    ASSERT_GE(at, 0) << comboName.toStdString() << " has no " << letter.toStdString();
    combo->setCurrentIndex(at);
}

// Puts the sequence list in `order` (the elements' numbers in the package)
// with its "Выше" button, as a student does without a mouse drag.
inline void Arrange(QWidget* window, const std::vector<int>& order) {
    auto* list = ChildOf<TSequenceList>(window, "Answer");
    auto* up = ChildOf<QPushButton>(window, "MoveUpButton");
    for (int target = 0; target < static_cast<int>(order.size()); ++target) {
        int row =
            static_cast<int>(list->Numbers().indexOf(order[static_cast<std::size_t>(target)]));
        ASSERT_GE(row, target) << "no element " << order[static_cast<std::size_t>(target)];
        list->setCurrentRow(row);
        for (; row > target; --row) up->click();
    }
}

inline void Press(QWidget* window, const QString& buttonName) {
    QPushButton* button = ChildOf<QPushButton>(window, buttonName);
    ASSERT_TRUE(button->isEnabled()) << buttonName.toStdString();
    button->click();
}

inline void DoubleClick(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The login's driver: types the names as given and presses "Ok".
inline std::function<void(QWidget*)> LogIn(const QString& name, const QString& lastName) {
    return [name, lastName](QWidget* window) {
        ASSERT_EQ(window->objectName(), "frmLogin");
        Type(window, "NameEdit", name);
        Type(window, "LastNameEdit", lastName);
        Press(window, "Button1");
    };
}

// Answers every question the tester shows with `answer` (given the window and
// the shown question's index), presses "Далее", and records the indices in
// the order they were shown. Returns when the tester has closed.
inline std::function<void(QWidget*)> AnswerAll(TAppState& state, std::vector<int>* shown,
                                               std::function<void(QWidget*, int)> answer) {
    return [&state, shown, answer](QWidget* window) {
        ASSERT_EQ(window->objectName(), "frmTester");
        for (int guard = 0; window->isVisible() && guard < 100; ++guard) {
            const int index = state.Test.TestQuestionIndex;
            if (shown) shown->push_back(index);
            if (answer) answer(window, index);
            Press(window, "NextButton");
        }
    };
}

// The results window's driver: hands it to `check`, then presses "Закрыть".
inline std::function<void(QWidget*)> ReadResults(std::function<void(TfrmResult&)> check = {}) {
    return [check](QWidget* window) {
        auto* results = qobject_cast<TfrmResult*>(window);
        ASSERT_NE(results, nullptr) << window->objectName().toStdString();
        if (check) check(*results);
        Press(window, "Button1");
    };
}

// The controls on the tester window, by objectName: its buttons and what
// stands on its question page (the page and its scroll area left out).
inline QStringList TesterChildren(TfrmTester& tester) {
    // The free flow's controls stand on the window only in that flow.
    const QList<QWidget*> freeFlow = {tester.QuestionStrip, tester.BackButton, tester.FlagCheckBox,
                                      tester.FinishTestButton};
    QStringList names;
    for (QWidget* child : tester.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != static_cast<QWidget*>(tester.QuestionArea) &&
            child != static_cast<QWidget*>(tester.TimeLeftLabel) &&
            child != static_cast<QWidget*>(tester.StoreNoticeLabel) &&
            (tester.FreeFlow() || !freeFlow.contains(child)))
            names << child->objectName();
    for (QWidget* child : tester.QuestionPage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        names << child->objectName();
    names.sort();
    return names;
}

// A fixture with the application started, its options set for a test and a
// package given to it as the open command would.
class TTesterFixture : public TAppFixture {
protected:
    void SetUp() override {
        TAppFixture::SetUp();
        App();
        TOptions& options = State().ProgramOptions;
        options.QuestionMode = 0;
        options.UseTime = false;
        options.TimeCount = 0;
        options.AddToLog = false;
        options.UseHelp = false;
        // These tests take the one-way flow, each "Далее" judging; the free
        // flow's tests choose it themselves.
        options.Navigation = 1;
    }

    void Load(TPacketInfo packet) {
        State().CurrentPacket = std::make_unique<TPacketInfo>(std::move(packet));
        Main().SetCommandEnabled("SpeedButton13", true);
    }

    TfrmTester& Tester() { return *Forms().frmTester; }
    TfrmResult& Results() { return *Forms().frmResult; }

    // `seconds` of a timed test pass as Timer1 sees them, one tick a second,
    // until the test is over.
    void PassSeconds(int seconds) {
        for (int i = 0; i < seconds && Tester().isVisible(); ++i) {
            Scripted().Clock->Advance(1);
            Main().Timer1Timer();
        }
    }

    // One whole test: login, every question answered by `answer`, results
    // read by `check`. Returns the indices in the order they were shown.
    std::vector<int> TakeTest(std::function<void(QWidget*, int)> answer,
                              std::function<void(TfrmResult&)> check = {},
                              const QString& name = QStringLiteral("Иван"),
                              const QString& lastName = QStringLiteral("Петров")) {
        std::vector<int> shown;
        TModalScript()
            .Then(LogIn(name, lastName))
            .Then(AnswerAll(State(), &shown, std::move(answer)))
            .Then(ReadResults(std::move(check)))
            .Run([this] { Click("SpeedButton13"); });
        return shown;
    }
};

}  // namespace kvelta::test
