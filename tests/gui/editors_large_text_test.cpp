// Large text on a school screen: registered twice more by CMake, at scale 1.5
// on a 1366x768 screen and at scale 2 on 1920x1080 (and as every GUI test on
// the default screen). Whatever the scale, the main window stands on its
// screen and every editing page shows its weight field and OK whole: the
// question's fields scroll instead of pushing them off.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "editors/editor_page_base.h"
#include "editors_helpers.h"

namespace kvelta::test {
namespace {

class LargeText : public TEditorsFixture {};

// `control` lies wholly inside every widget up to the main window and on the screen.
void ExpectInView(QWidget* control, QWidget* top, const QRect& screen) {
    ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString();
    for (QWidget* up = control->parentWidget(); up && up != top->parentWidget();
         up = up->parentWidget()) {
        const QRect inside(control->mapTo(up, QPoint(0, 0)), control->size());
        EXPECT_TRUE(up->rect().contains(inside))
            << control->objectName().toStdString() << " is cut off by "
            << up->objectName().toStdString() << " (" << up->metaObject()->className() << ")";
    }
    const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
    EXPECT_TRUE(screen.contains(global))
        << control->objectName().toStdString() << " is off the screen";
}

TEST_F(LargeText, EveryPageShowsItsWeightAndOKOnTheScreen) {
    std::vector<TQuestProperties> questions;
    for (std::int8_t type : {qtSelectText, qtSelectPicture, qtCompletion, qtMatching, qtSequence})
        questions.push_back(Answerable(type));
    UsePacket(questions);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Main().showMaximized();
    ProcessEvents();
    EXPECT_TRUE(screen.contains(Main().frameGeometry()))
        << "main window " << Main().frameGeometry().width() << "x"
        << Main().frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
    for (int i = 0; i < static_cast<int>(questions.size()); ++i) {
        SCOPED_TRACE(i);
        TEditorPage* page = Edit(i);
        ProcessEvents();
        ASSERT_TRUE(page->isVisible());
        ExpectInView(On<QPushButton>(page, QStringLiteral("Button1")), &Main(), screen);
        ExpectInView(On<QLineEdit>(page, QStringLiteral("WeightEdit")), &Main(), screen);
        // What does not fit above them scrolls rather than overlapping.
        auto* scroll = On<QScrollArea>(page, QStringLiteral("UpperScroll"));
        auto* upper = On<QWidget>(page, QStringLiteral("Bevel1"));
        EXPECT_GE(upper->height(), upper->minimumSizeHint().height());
        EXPECT_LE(scroll->geometry().bottom(),
                  On<QWidget>(page, QStringLiteral("GroupBox1"))->mapTo(page, QPoint(0, 0)).y());
        PressOK(page);
        ProcessEvents();
    }
}

// The options window: on the screen, every button whole, nothing scrolled sideways.
TEST_F(LargeText, TheOptionsWindowFitsTheScreenWithoutScrollingSideways) {
    App();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bool seen = false;
    RunModal([this] { Click("SpeedButton8"); },
             [&](QWidget* window) {
                 ProcessEvents();
                 seen = true;
                 EXPECT_TRUE(screen.contains(window->frameGeometry()))
                     << "options window " << window->frameGeometry().width() << "x"
                     << window->frameGeometry().height() << " on " << screen.width() << "x"
                     << screen.height();
                 for (QPushButton* button : window->findChildren<QPushButton*>())
                     if (button->isVisible()) ExpectInView(button, window, screen);
                 for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
                     if (!scroll->isVisible()) continue;
                     EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
                         << scroll->objectName().toStdString() << " scrolls sideways";
                 }
                 if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
             });
    EXPECT_TRUE(seen);
}

// The print preview: on the screen, and the page as wide as the window shows.
TEST_F(LargeText, ThePrintPreviewFitsTheScreenWithoutScrollingSideways) {
    std::vector<TQuestProperties> questions;
    for (std::int8_t type : {qtSelectText, qtCompletion, qtMatching, qtSequence})
        questions.push_back(Answerable(type));
    UsePacket(questions);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bool seen = false;
    std::function<void()> check = [&] {
        QPrintPreviewDialog* preview = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QPrintPreviewDialog*>(window);
                found && found->isVisible())
                preview = found;
        if (!preview) {
            QTimer::singleShot(10, check);
            return;
        }
        ProcessEvents();
        seen = true;
        EXPECT_TRUE(screen.contains(preview->frameGeometry()))
            << "preview " << preview->frameGeometry().width() << "x"
            << preview->frameGeometry().height() << " on " << screen.width() << "x"
            << screen.height();
        for (QAbstractScrollArea* view : preview->findChildren<QAbstractScrollArea*>()) {
            if (!view->isVisible()) continue;
            EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0)
                << view->metaObject()->className() << " scrolls sideways";
        }
        preview->reject();
    };
    QTimer::singleShot(0, check);
    Scripted().Messages->PushAnswer(TModalResult::No);  // the sheet alone, no key
    Main().showMaximized();
    ProcessEvents();
    Click("PrintTest");
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kvelta::test
