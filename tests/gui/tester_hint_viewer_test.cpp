// The hint in the real help viewer while the tester is modal, driven through
// the window system's input path (where a modal window blocks the others):
// keys, mouse clicks on a link and on "Назад", Esc, and the end of the test.
// The options window's "Помощь" opens the same viewer over a modal window.

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QWindow>

#include "platform/qt/help_viewer.h"
#include "platform/qt/ui_services.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

class HintViewerTest : public TTesterFixture {
protected:
    void SetUp() override {
        TTesterFixture::SetUp();
        State().Services.Help = MakeQtHelp();
        State().ProgramOptions.UseHelp = true;
        State().StartDir = TempDir();
        QByteArray page =
            "<html><body><p><a name=\"12\"></a>Столица России - "
            "<a href=\"more.html\">дальше</a></p>";
        for (int i = 0; i < 400; ++i) page += "<p>строка " + QByteArray::number(i) + "</p>";
        page += "</body></html>";
        Write("geo.html", page);
        Write("more.html", "<html><body><p>Москва</p></body></html>");
    }

    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(TempPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static TQuestProperties WithHint() {
        TQuestProperties q = Completion("Москва");
        q.HelpFile = "geo.hlp";
        q.HelpContext = "12";
        return q;
    }

    static THelpViewer* Viewer() {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* viewer = qobject_cast<THelpViewer*>(widget)) return viewer;
        return nullptr;
    }

    // A left click at `at` (viewer coordinates) through the window system.
    static void ClickAt(THelpViewer* viewer, QPoint at) {
        QTest::mouseClick(viewer->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        ProcessEvents();
    }
    static void Key(THelpViewer* viewer, Qt::Key key) {
        QTest::keyClick(viewer->windowHandle(), key);
        ProcessEvents();
    }
};

TEST_F(HintViewerTest, TakesInputWhileTheTestRunsAndGoesWithIt) {
    Load(Packet({WithHint()}));
    QPointer<THelpViewer> seen;
    TakeTest([&](QWidget* tester, int) {
        Scripted().Messages->PushAnswer(TModalResult::Yes);  // the hint's price, asked first
        Press(tester, "HelpButton");
        ProcessEvents();
        THelpViewer* viewer = Viewer();
        ASSERT_NE(viewer, nullptr);
        seen = viewer;
        ASSERT_TRUE(viewer->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), tester);
        // A window of the tester's own, which the tester's modality lets through.
        EXPECT_EQ(viewer->parentWidget(), tester);
        EXPECT_TRUE(viewer->isWindow());
        ASSERT_NE(viewer->windowHandle(), nullptr);
        EXPECT_EQ(viewer->windowHandle()->transientParent(), tester->windowHandle());
        EXPECT_TRUE(viewer->CurrentDocument().endsWith(QStringLiteral("geo.html")));

        // The mouse follows the link inside the topic, and "Назад" comes back.
        QTextBrowser* browser = viewer->Browser();
        const QTextCursor link = browser->document()->find(QStringLiteral("дальше"));
        ASSERT_FALSE(link.isNull());
        QTextCursor inside = link;
        inside.setPosition(link.selectionStart() + 2);
        const QPoint onLink =
            browser->viewport()->mapTo(viewer, browser->cursorRect(inside).center());
        ClickAt(viewer, onLink);
        EXPECT_TRUE(viewer->CurrentDocument().endsWith(QStringLiteral("more.html")))
            << viewer->CurrentDocument().toStdString();
        auto* back = viewer->findChild<QToolButton*>(QStringLiteral("HelpBack"));
        ASSERT_NE(back, nullptr);
        ClickAt(viewer, back->mapTo(viewer, back->rect().center()));
        EXPECT_TRUE(viewer->CurrentDocument().endsWith(QStringLiteral("geo.html")));

        // Keys scroll the topic.
        browser->setFocus();
        const int before = browser->verticalScrollBar()->value();
        Key(viewer, Qt::Key_PageDown);
        EXPECT_GT(browser->verticalScrollBar()->value(), before);

        // Esc closes the viewer and leaves the test going.
        Key(viewer, Qt::Key_Escape);
        EXPECT_FALSE(viewer->isVisible());
        EXPECT_TRUE(tester->isVisible());

        // Opened again without asking again, it stays until the test ends.
        const std::size_t asked = Scripted().Messages->Shown().size();
        Press(tester, "HelpButton");
        EXPECT_EQ(Scripted().Messages->Shown().size(), asked);
        ProcessEvents();
        EXPECT_TRUE(viewer->isVisible());
        Type(tester, "AnswerEdit", "Москва");
    });
    // Gone with the test: hidden with the tester, or removed with the
    // question's controls.
    EXPECT_TRUE(!seen || !seen->isVisible());
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
}

TEST_F(HintViewerTest, TheOptionsWindowsHelpTakesInputOverTheModalWindow) {
    State().ApplicationHelpFile = TempPath("geo.hlp");
    QPointer<THelpViewer> seen;
    TModalScript()
        .Then([&](QWidget* options) {
            ASSERT_EQ(options->objectName(), "frmOptions");
            Press(options, "Button1");
            ProcessEvents();
            THelpViewer* viewer = Viewer();
            ASSERT_NE(viewer, nullptr);
            seen = viewer;
            EXPECT_TRUE(viewer->isVisible());
            EXPECT_EQ(viewer->parentWidget(), options);
            viewer->Browser()->setFocus();
            Key(viewer, Qt::Key_Escape);
            EXPECT_FALSE(viewer->isVisible());
            EXPECT_TRUE(options->isVisible());
            Press(options, "Button1");
            ProcessEvents();
            EXPECT_TRUE(viewer->isVisible());
            Press(options, "Button2");
        })
        .Run([this] { Click("SpeedButton8"); });
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->isVisible());
}

}  // namespace
}  // namespace kvelta::test
