// The help viewer: which file a help name stands for, what it shows, and
// that it loads nothing from outside the machine.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include "platform/errors.h"
#include "platform/qt/help_files.h"
#include "platform/qt/help_viewer.h"
#include "support/qt_printers.h"

namespace kvelta::test {
namespace {

class HelpViewer : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(HelpViewer, AHlpNameStandsForItsHtmlSibling) {
    EXPECT_EQ(ResolveHelpFile(dir_.filePath("Test.hlp")), std::nullopt);
    const QString htm = Write("test.HTM", "<p>x</p>");
    EXPECT_EQ(ResolveHelpFile(dir_.filePath("Test.hlp")), htm);
    const QString html = Write("Test.html", "<p>y</p>");
    EXPECT_EQ(ResolveHelpFile(dir_.filePath("Test.hlp")), html);  // .html before .htm
    const QString text = Write("notes.txt", "plain");
    EXPECT_EQ(ResolveHelpFile(text), text);
    EXPECT_EQ(ResolveHelpFile(dir_.filePath("NOTES.TXT")), text);
    EXPECT_EQ(ResolveHelpFile(dir_.filePath("missing.txt")), std::nullopt);
    EXPECT_EQ(ResolveHelpFile(QString()), std::nullopt);
}

TEST_F(HelpViewer, AContextNumberOpensItsAnchor) {
    QByteArray page = "<html><body><p>top</p>";
    for (int i = 0; i < 300; ++i) page += "<p>line " + QByteArray::number(i) + "</p>";
    page += "<p><a name=\"12\"></a>Раздел 12</p>";
    for (int i = 0; i < 300; ++i) page += "<p>tail " + QByteArray::number(i) + "</p>";
    page += "</body></html>";
    const QString file = Write("topics.html", page);

    THelpViewer viewer;
    viewer.resize(400, 300);
    viewer.ShowDocument(file);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.Browser()->verticalScrollBar()->value(), 0);
    viewer.ShowDocument(file, "12");
    EXPECT_GT(viewer.Browser()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(viewer.CurrentDocument(), QFileInfo(file).absoluteFilePath());
    viewer.close();
}

TEST_F(HelpViewer, PlainTextIsShownAsItIs) {
    const QString file = Write("readme.txt", "<b>не разметка</b>");
    THelpViewer viewer;
    viewer.ShowDocument(file);
    EXPECT_EQ(viewer.Browser()->toPlainText(), QStringLiteral("<b>не разметка</b>"));
    viewer.close();
}

TEST_F(HelpViewer, OldHelpTextsInWindows1251AreDecoded) {
    // "Привет" in Windows-1251.
    const QByteArray cp1251("\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(DecodeHelpDocument(cp1251, false), QStringLiteral("Привет"));
    EXPECT_EQ(DecodeHelpDocument(QStringLiteral("Привет").toUtf8(), false),
              QStringLiteral("Привет"));
    const QByteArray declared =
        "<html><head><meta "
        "charset=\"windows-1251\"></head><body>\xCF\xF0\xE8\xE2\xE5\xF2</body></html>";
    EXPECT_TRUE(DecodeHelpDocument(declared, true).contains(QStringLiteral("Привет")));
}

TEST_F(HelpViewer, NothingIsLoadedFromOutsideTheMachine) {
    const QString image =
        Write("dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    TLocalTextBrowser browser;
    browser.document()->setBaseUrl(QUrl::fromLocalFile(dir_.filePath("page.html")));
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::ImageResource, QUrl("http://example.invalid/x.png"))
            .isValid());
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::ImageResource, QUrl("https://example.invalid/x.png"))
            .isValid());
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::StyleSheetResource, QUrl("ftp://example.invalid/a.css"))
            .isValid());
    EXPECT_TRUE(browser.loadResource(QTextDocument::ImageResource, QUrl("dot.svg")).isValid());
    EXPECT_TRUE(
        browser.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(image)).isValid());
    EXPECT_FALSE(browser.openExternalLinks());
    EXPECT_FALSE(browser.openLinks());
}

TEST_F(HelpViewer, RemoteLinksAreNotFollowedAndLocalOnesAre) {
    const QString second = Write("second.html", "<html><body>второй</body></html>");
    const QString first = Write("first.html",
                                "<html><body><a href='http://example.invalid/'>сеть</a> "
                                "<a href='second.html'>дальше</a></body></html>");
    THelpViewer viewer;
    viewer.ShowDocument(first);
    emit viewer.Browser()->anchorClicked(QUrl("http://example.invalid/"));
    EXPECT_EQ(viewer.CurrentDocument(), QFileInfo(first).absoluteFilePath());
    emit viewer.Browser()->anchorClicked(QUrl("second.html"));
    EXPECT_EQ(viewer.CurrentDocument(), QFileInfo(second).absoluteFilePath());
    viewer.close();
}

TEST_F(HelpViewer, TheBuiltInGuideCoversTheUsersWork) {
    THelpViewer viewer;
    viewer.ShowBuiltInGuide();
    const QString text = viewer.Browser()->toPlainText();
    for (const char* topic :
         {"Создание тестового пакета", "Пять типов вопросов", "Выбор из текста",
          "Выбор из картинок", "Дополнение", "Соответствие", "Последовательность",
          "Проведение тестирования", "Настройки", "Пароль и режим ученика"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
    // Its table of contents jumps inside it.
    emit viewer.Browser()->anchorClicked(QUrl("#types"));
    EXPECT_EQ(viewer.CurrentDocument(), QStringLiteral(":/help/guide.html"));
    viewer.close();
}

TEST_F(HelpViewer, AMissingFileIsAnError) {
    THelpViewer viewer;
    EXPECT_THROW(viewer.ShowDocument(dir_.filePath("none.html")), EKveltaError);
}

}  // namespace
}  // namespace kvelta::test
