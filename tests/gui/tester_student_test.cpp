// Taking a test as a student does: keys typed before a click, the close box,
// long texts, larger type, the time left, and the score of fractional weights.
// Keys go to the tester's window as the platform delivers them, to whatever
// has the focus there; closing goes through the window's close request.

#include <QAccessible>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// The close box or Alt+F4: the platform asks the window to close.
bool CloseRequest(QWidget* window) {
    QCloseEvent event;
    QApplication::sendEvent(window->windowHandle(), &event);
    return event.isAccepted();
}

QWidget* Focused(QWidget* window) { return window->focusWidget(); }

QString Repeat(const QString& text, int times) {
    QString result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// A text of `length` characters: words of five letters, numbered so each
// item reads differently.
QString LongText(int number, int length) {
    QString text = QString::number(number) + u' ';
    while (text.size() < length) text += QStringLiteral("слово ");
    return text.left(length).trimmed();
}

class TesterStudentTest : public TTesterFixture {
protected:
    void SetUp() override {
        TTesterFixture::SetUp();
        WritePicture(TempPath("red.png"), Qt::red);
        WritePicture(TempPath("blue.png"), Qt::blue);
    }

    // Starts a test and hands the tester window to `drive`; whatever the
    // driver leaves open (a tester, the results) is closed afterwards.
    void WithTester(const std::function<void(QWidget*)>& drive, bool results = false) {
        TModalScript script;
        script.Then(LogIn("Иван", "Петров")).Then([&](QWidget* tester) {
            ASSERT_EQ(tester, &Tester());
            QApplication::processEvents();
            drive(tester);
            if (tester->isVisible()) {
                Scripted().Messages->PushAnswer(TModalResult::Yes);
                EXPECT_TRUE(CloseRequest(tester));
            }
        });
        if (results) script.Then(ReadResults());
        script.Run([this] { Click("SpeedButton13"); });
    }
};

// Each shown question puts the focus in its first answer control; stray
// Spaces go there and never press "Далее".
TEST_F(TesterStudentTest, StraySpacesLandInTheAnswerAndNeverPressNext) {
    Load(Packet({Completion("Да"), SelectText({"Раз", "Два"}, "2"),
                 SelectPicture({"", "red.png", "blue.png"}, "2"), Matching("а;б", "x;y", "a;b"),
                 Sequence({"а", "б"}, "12")}));
    const char* const firstControl[] = {"AnswerEdit", "OptionRadio1", "PictureRadio2",
                                        "AnswerChoice1", "Answer"};
    WithTester(
        [&](QWidget* tester) {
            for (int index = 0; index < 5; ++index) {
                ASSERT_EQ(State().Test.TestQuestionIndex, index);
                QWidget* focused = Focused(tester);
                ASSERT_NE(focused, nullptr) << "question " << index + 1;
                EXPECT_EQ(focused->objectName(), firstControl[index]) << "question " << index + 1;
                for (int i = 0; i < 20; ++i) Key(tester, Qt::Key_Space);
                EXPECT_TRUE(tester->isVisible());
                EXPECT_EQ(State().Test.TestQuestionIndex, index) << "a Space pressed a button";
                if (auto* field = qobject_cast<QLineEdit*>(focused)) {
                    EXPECT_EQ(field->text(), Repeat(" ", 20));
                }
                // Space opens a drop-down's list and chooses nothing in it.
                if (auto* choice = qobject_cast<TLetterCombo*>(focused)) {
                    EXPECT_EQ(choice->Letter(), "");
                    choice->hidePopup();
                }
                // Now "Далее" on purpose, with the mouse: it keeps the focus no longer
                // than its question.
                QTest::mouseClick(Tester().NextButton, Qt::LeftButton);
            }
        },
        true);
    // Only the Space on the picture question's first radio button chose a
    // right answer; every other stray key left a wrong one, none was skipped.
    EXPECT_EQ(State().Test.WrongAnswers, " 1 2 4 5");
}

// The close box asks first; "Нет" goes on with the timer running, "Да"
// abandons the test without results or log.
TEST_F(TesterStudentTest, CloseBoxAsksBeforeTheAnswersAreLost) {
    Load(Packet({Completion("Да"), Completion("Да")}));
    State().ProgramOptions.AddToLog = true;
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 5;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            Type(tester, "AnswerEdit", "да");
            Press(tester, "NextButton");
            Scripted().Messages->PushAnswer(TModalResult::No);
            EXPECT_FALSE(CloseRequest(tester));
            const TShownMessage& asked = Scripted().Messages->Last();
            EXPECT_EQ(asked.Caption, "Квелта - Внимание!");
            EXPECT_EQ(asked.Text, "Прервать тестирование? Ответы не будут учтены.");
            EXPECT_EQ(asked.Buttons, unsigned(mbYes | mbNo));
            EXPECT_TRUE(tester->isVisible());
            EXPECT_TRUE(Main().Timer1->isActive());
            EXPECT_EQ(State().Test.TestQuestionIndex, 1);
            EXPECT_EQ(State().Test.RightCount, 1.0);

            // Esc abandons nothing either.
            Key(tester, Qt::Key_Escape);
            EXPECT_TRUE(tester->isVisible());

            Scripted().Messages->PushAnswer(TModalResult::Yes);
            EXPECT_TRUE(CloseRequest(tester));
            EXPECT_FALSE(tester->isVisible());
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_FALSE(Main().Timer1->isActive());
    EXPECT_FALSE(Results().isVisible());
    EXPECT_FALSE(QFile::exists(State().LogFileName));
}

// Weights typed as 1, 0,1, 0,1, 0,1, 1, 1: the score is 3,3 everywhere.
TEST_F(TesterStudentTest, FractionalWeightsAddUpAsTyped) {
    std::vector<TQuestProperties> questions;
    for (float weight : {1.0f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f})
        questions.push_back(Completion("Да", weight));
    questions.push_back(Completion("Да", 0.7f));  // answered wrong: not in the score
    Load(Packet(std::move(questions)));
    State().ProgramOptions.AddToLog = true;
    TakeTest(
        [](QWidget* tester, int index) { Type(tester, "AnswerEdit", index < 6 ? "да" : "нет"); },
        [](TfrmResult& results) {
            EXPECT_EQ(results.TotalEdit->text(), "3,3");
            EXPECT_EQ(results.NRightEdit->text(), "6");
            // 6 of 7 by count (0.857), not by weight (3.3 of 4).
            EXPECT_EQ(results.OcenkaEdit->text(), "5");
        });
    const QByteArray log = ReadFile(State().LogFileName);
    EXPECT_TRUE(log.contains(QByteArray::fromStdString(W("Баллов 3,3.")))) << log.toStdString();
    const QByteArray journal = ReadFile(DataPath("test-results.csv"));
    EXPECT_TRUE(journal.contains("\"6\";\"3.3\";\"5\";\"7\"")) << journal.toStdString();
}

// Eight left items of sixty characters, a long question, a long option and
// long sequence elements: every text shows whole, nothing overlaps, the
// window stays on the screen and the keyboard reaches what lies below.
TEST_F(TesterStudentTest, LongTextsShowWholeAndScrollByKeyboard) {
    QStringList lefts, rights;
    for (int i = 1; i <= 8; ++i) {
        lefts << LongText(i, 60);
        rights << LongText(i, 50);
    }
    TQuestProperties matching = Matching("", "", "a;b;c;d;e;f;g;h");
    matching.Answers[0] = W(lefts.join(u';').toUtf8().constData());
    matching.Answers[1] = W(rights.join(u';').toUtf8().constData());
    matching.Question = W(LongText(0, 2000).toUtf8().constData());
    const QString option = LongText(9, 300);
    Load(Packet({matching, SelectText({option.toUtf8().constData(), "Коротко"}, "2"),
                 Sequence({LongText(10, 120).toUtf8().constData(), "б"}, "12")}));

    WithTester([&](QWidget* tester) {
        TfrmTester& window = Tester();
        const QRect screen = tester->screen()->availableGeometry();
        EXPECT_LE(tester->height(), screen.height());
        EXPECT_LE(tester->width(), screen.width());

        // The question memo shows all its lines; the answers start below it.
        EXPECT_EQ(window.QuestionMemo->verticalScrollBar()->maximum(), 0);
        auto* group = ChildOf<QGroupBox>(tester, "AnswerGroupBox");
        EXPECT_GE(group->y(), window.QuestionMemo->geometry().bottom());

        QRect previous;
        for (int i = 1; i <= 8; ++i) {
            auto* left = ChildOf<TWrappedText>(tester, "LeftText" + QString::number(i));
            auto* right = ChildOf<TWrappedText>(tester, "RightText" + QString::number(i));
            auto* letter = ChildOf<QLabel>(tester, "LetterLabel" + QString::number(i));
            EXPECT_EQ(left->text(), lefts[i - 1]);  // not elided
            EXPECT_TRUE(left->toolTip().isEmpty());
            EXPECT_LE(left->HeightFor(left->width()), left->height()) << i;
            EXPECT_LT(left->geometry().right(), letter->x()) << i;
            EXPECT_LE(right->HeightFor(right->width()), right->height()) << i;
            EXPECT_LE(right->geometry().right(), group->width()) << i;
            if (i > 1) {
                EXPECT_GT(left->y(), previous.bottom()) << i;
            }
            previous = left->geometry();
        }
        auto* firstAnswer = ChildOf<TLetterCombo>(tester, "AnswerChoice1");
        EXPECT_GT(firstAnswer->y(), previous.bottom());
        EXPECT_LE(group->geometry().bottom(), window.QuestionPage->height());

        // Taller than the screen: the page scrolls, and moving through the
        // answer fields by keyboard brings each into view.
        QScrollBar* scroll = window.QuestionArea->verticalScrollBar();
        ASSERT_GT(scroll->maximum(), 0)
            << "page " << window.QuestionPage->height() << " area " << window.QuestionArea->height()
            << " window " << tester->height() << " screen " << screen.height();
        for (int i = 1; i <= 8; ++i) {
            QWidget* field = Focused(tester);
            ASSERT_EQ(field->objectName(), "AnswerChoice" + QString::number(i));
            const QRect shown(field->mapTo(window.QuestionArea->viewport(), QPoint(0, 0)),
                              field->size());
            EXPECT_TRUE(window.QuestionArea->viewport()->rect().contains(shown)) << i;
            QTest::keyClicks(field, QString(QChar(u'a' + i - 1)));
            Key(tester, Qt::Key_Return);
        }
        EXPECT_EQ(Focused(tester), window.NextButton);
        scroll->setValue(0);
        Key(tester, Qt::Key_PageDown);
        EXPECT_GT(scroll->value(), 0);
        Key(tester, Qt::Key_Return);  // "Далее", reached on purpose
        ASSERT_EQ(State().Test.TestQuestionIndex, 1);
        EXPECT_EQ(State().Test.RightCount, 1.0);

        // A long option: its memo shows every line, the next option below it.
        auto* memo = ChildOf<QPlainTextEdit>(tester, "OptionMemo1");
        EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
        EXPECT_GT(memo->height(), 45);
        EXPECT_GT(ChildOf<QRadioButton>(tester, "OptionRadio2")->y(), memo->geometry().bottom());
        QTest::mouseClick(window.NextButton, Qt::LeftButton);

        // Sequence elements use the width of the box and show whole, the
        // long one on several lines, none hidden below the list's edge.
        auto* list = ChildOf<TSequenceList>(tester, "Answer");
        EXPECT_GT(list->width(), 500);
        EXPECT_GT(list->item(0)->sizeHint().height(), 2 * list->fontMetrics().height());
        EXPECT_GE(list->height(), list->ContentHeight());
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    });
}

// Enter moves from field to field and on to "Далее" without pressing it.
TEST_F(TesterStudentTest, EnterMovesThroughTheFieldsAndStopsAtNext) {
    Load(Packet({Matching("а;б;в", "x;y;z", "a;b;c"), Completion("Да")}));
    WithTester([&](QWidget* tester) {
        for (const char* letter : {"a", "b", "c"}) {
            QTest::keyClicks(Focused(tester), letter);
            Key(tester, Qt::Key_Enter);
        }
        EXPECT_EQ(Focused(tester), Tester().NextButton);
        EXPECT_EQ(State().Test.TestQuestionIndex, 0);
        Key(tester, Qt::Key_Return);
        ASSERT_EQ(State().Test.TestQuestionIndex, 1);
        EXPECT_EQ(State().Test.RightCount, 1.0);
        // The only field: Enter goes straight to "Далее".
        EXPECT_EQ(Focused(tester)->objectName(), "AnswerEdit");
        Key(tester, Qt::Key_Return);
        EXPECT_EQ(Focused(tester), Tester().NextButton);
        EXPECT_EQ(State().Test.TestQuestionIndex, 1);
    });
}

// A screen reader names a picture option by the author's description, and
// by the file's name where there is none; the tip sighted pupils see is the
// number alone, since either could give the answer away.
TEST_F(TesterStudentTest, PictureOptionsAreNamedByTheirDescription) {
    TQuestProperties pictures = SelectPicture({"red.png", "blue.png"}, "1");
    SetPictureText(pictures, 0, W("Красный круг"));
    SetPictureText(pictures, 1, "   ");  // blanks say nothing: the file name is read
    Load(Packet({pictures}));
    WithTester([&](QWidget* tester) {
        const QString expected[] = {"Рисунок 1: Красный круг", "Рисунок 2: blue"};
        for (int j = 1; j <= 2; ++j) {
            auto* radio = ChildOf<QRadioButton>(tester, QStringLiteral("PictureRadio%1").arg(j));
            auto* image = ChildOf<QLabel>(tester, QStringLiteral("PictureImage%1").arg(j));
            EXPECT_EQ(radio->accessibleName(), expected[j - 1]);
            EXPECT_EQ(radio->toolTip(), QStringLiteral("Рисунок %1").arg(j));
            EXPECT_EQ(image->accessibleName(), expected[j - 1]);
            EXPECT_EQ(image->toolTip(), QStringLiteral("Рисунок %1").arg(j));
        }
    });
}

// A click on an option's text or on a picture chooses it; every answer
// control has a name a screen reader can say.
TEST_F(TesterStudentTest, TextsAndPicturesChooseTheirOptionAndControlsHaveNames) {
    Load(Packet({SelectText({"Москва", "Париж"}, "2"), SelectPicture({"red.png", "blue.png"}, "2"),
                 Matching("Франция;Италия", "Рим;Париж", "b;a"), Completion("Да"),
                 Sequence({"а", "б"}, "12")}));
    WithTester(
        [&](QWidget* tester) {
            QTest::mouseClick(ChildOf<QPlainTextEdit>(tester, "OptionMemo2")->viewport(),
                              Qt::LeftButton);
            auto* paris = ChildOf<QRadioButton>(tester, "OptionRadio2");
            EXPECT_TRUE(paris->isChecked());
            EXPECT_EQ(Focused(tester), paris);
            EXPECT_EQ(paris->accessibleName(), "Париж");
            QTest::mouseClick(Tester().NextButton, Qt::LeftButton);

            QTest::mouseClick(ChildOf<QLabel>(tester, "PictureImage2"), Qt::LeftButton);
            auto* blue = ChildOf<QRadioButton>(tester, "PictureRadio2");
            EXPECT_TRUE(blue->isChecked());
            EXPECT_EQ(blue->accessibleName(), "Рисунок 2: blue");
            QTest::mouseClick(Tester().NextButton, Qt::LeftButton);
            EXPECT_EQ(State().Test.RightCount, 2.0);

            const QStringList names[] = {{"Ответ к пункту 1) Франция", "Ответ к пункту 2) Италия"},
                                         {"Ответ"},
                                         {"Порядок элементов"}};
            for (const QStringList& expected : names) {
                QStringList named;
                for (QWidget* field : Tester().QuestionPage->findChildren<QWidget*>()) {
                    if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QComboBox*>(field) &&
                        !qobject_cast<QListWidget*>(field))
                        continue;
                    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
                    ASSERT_NE(accessible, nullptr);
                    // A drop-down is named by its label, as a screen reader finds it.
                    const auto labels = accessible->relations(QAccessible::Label);
                    named << (qobject_cast<QComboBox*>(field) && !labels.isEmpty()
                                  ? labels.first().first->text(QAccessible::Name)
                                  : accessible->text(QAccessible::Name));
                }
                EXPECT_EQ(named, expected);
                QTest::mouseClick(Tester().NextButton, Qt::LeftButton);
            }
        },
        true);
}

// Ctrl+Plus and Ctrl+Minus scale the texts without losing what was typed;
// the size stays for the next test of the session.
TEST_F(TesterStudentTest, CtrlPlusEnlargesTheTextsAndKeepsTheAnswers) {
    Load(Packet({Matching("а;б", "x;y", "a;b"), Completion("Да")}));
    WithTester([&](QWidget* tester) {
        QTest::keyClicks(Focused(tester), "a");
        Key(tester, Qt::Key_Return);
        QTest::keyClicks(Focused(tester), "b");
        const int memoSize = Tester().QuestionMemo->font().pixelSize();
        const QSize size = tester->size();

        Key(tester, Qt::Key_Plus, Qt::ControlModifier);
        Key(tester, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(Tester().TextScale(), 1.5);
        EXPECT_EQ(Tester().QuestionMemo->font().pixelSize(), memoSize * 3 / 2);
        EXPECT_GT(tester->width(), size.width());
        EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice1")->Letter(), "a");
        EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice2")->Letter(), "b");
        EXPECT_EQ(Focused(tester)->objectName(), "AnswerChoice2");
        EXPECT_GT(ChildOf<QLabel>(tester, "RowLabel1")->font().pointSizeF(), 12.0 * 1.4);

        Key(tester, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(Tester().TextScale(), 1.25);
        Key(tester, Qt::Key_Return);
        Key(tester, Qt::Key_Return);
        EXPECT_EQ(State().Test.RightCount, 1.0);
    });
    WithTester([&](QWidget*) { EXPECT_DOUBLE_EQ(Tester().TextScale(), 1.25); });
    for (int i = 0; i < 8; ++i) Tester().SetTextScale(Tester().TextScale() - 0.25);
    EXPECT_DOUBLE_EQ(Tester().TextScale(), 1.0);
}

// A timed test shows the minutes and seconds left, each second; the last
// minute is told on the window without a box and without moving the focus,
// and once to screen readers.
TEST_F(TesterStudentTest, TimeLeftAndTheLastMinuteWarning) {
    Load(Packet({Completion("Да"), Completion("Да")}));
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 3;
    WithTester(
        [&](QWidget* tester) {
            QLabel* left = Tester().TimeLeftLabel;
            EXPECT_TRUE(left->isVisible());
            EXPECT_EQ(left->text(), "Осталось 3:00");
            PassSeconds(1);
            EXPECT_EQ(left->text(), "Осталось 2:59");
            EXPECT_EQ(left->accessibleName(), left->text());
            PassSeconds(59);
            EXPECT_EQ(left->text(), "Осталось 2:00");
            QWidget* focused = Focused(tester);
            QTest::keyClicks(focused, "x");
            PassSeconds(59);
            EXPECT_EQ(left->text(), "Осталось 1:01");
            EXPECT_TRUE(Scripted().ScreenReader->Alerts().empty());
            PassSeconds(1);
            EXPECT_EQ(left->text(), "Осталось 1:00 Время на исходе!");
            PassSeconds(30);
            EXPECT_EQ(left->text(), "Осталось 0:30 Время на исходе!");
            // Told once, as the last minute began, with what the window says.
            ASSERT_EQ(Scripted().ScreenReader->Alerts().size(), 1u);
            EXPECT_EQ(Scripted().ScreenReader->Alerts()[0].Source, "TimeLeftLabel");
            EXPECT_EQ(Scripted().ScreenReader->Alerts()[0].Text, "Осталось 1:00 Время на исходе!");
            EXPECT_EQ(Focused(tester), focused);
            EXPECT_EQ(QApplication::activeModalWidget(), tester);
            EXPECT_TRUE(Scripted().Messages->Shown().empty());
            QTest::keyClicks(focused, "y");
            EXPECT_EQ(qobject_cast<QLineEdit*>(focused)->text(), "xy");
            PassSeconds(30);  // the limit
        },
        true);
    EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");

    // The next test is told again in its own last minute; an untimed one shows nothing.
    State().ProgramOptions.TimeCount = 1;
    WithTester([&](QWidget*) {
        EXPECT_EQ(Tester().TimeLeftLabel->text(), "Осталось 1:00 Время на исходе!");
        EXPECT_EQ(Scripted().ScreenReader->Alerts().size(), 2u);
    });
    State().ProgramOptions.UseTime = false;
    WithTester([&](QWidget*) { EXPECT_FALSE(Tester().TimeLeftLabel->isVisible()); });
}

}  // namespace
}  // namespace kvelta::test
