// The help viewer: which file a help name stands for, what it shows, and
// that it loads nothing from outside the machine.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include "platform/errors.h"
#include "platform/qt/help_files.h"
#include "platform/qt/help_viewer.h"
#include "support/qt_printers.h"

namespace kvelta::test {
namespace {

// What the document the browser shows gets for `url`, loaded the way a page's
// picture is: a refused resource comes back empty.
bool Loads(QTextBrowser& browser, const QString& url, int type = QTextDocument::ImageResource) {
    // Going through the document resolves a relative url against its base url. A picture may come
    // back already decoded as a pixmap or an image, so each form has its own test for emptiness,
    // and anything else is judged by its bytes.
    const QVariant value = browser.document()->resource(type, QUrl(url));
    if (value.userType() == QMetaType::QPixmap) return !value.value<QPixmap>().isNull();
    if (value.userType() == QMetaType::QImage) return !value.value<QImage>().isNull();
    return !value.toByteArray().isEmpty();
}

// What the browser itself hands the document for `url`.
bool Reads(TLocalTextBrowser& browser, const QString& url) {
    // Looks at the raw bytes, so the file does not have to be a valid picture; the allowance test
    // depends on that, as its file holds only zeros.
    return !browser.loadResource(QTextDocument::ImageResource, QUrl(url)).toByteArray().isEmpty();
}

class HelpViewer : public ::testing::Test {
protected:
    // Folders in the name must exist already. The file is closed when the function returns, so its
    // bytes are on disk before the caller uses the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(HelpViewer, AHlpNameStandsForItsHtmlSibling) {
    EXPECT_EQ(ResolveHelpFile(dir_.filePath("Test.hlp")), std::nullopt);
    // The different case of name and extension is deliberate: the lookup has to find "test.HTM"
    // for "Test.hlp" even on a file system that tells cases apart, and return the name as it is on
    // disk.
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
    // 300 paragraphs put the anchor far below a window 300 pixels high, so a scroll position above
    // 0 can only come from the jump. Those after it leave room to scroll the anchor up to the top.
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
    // The anchor is not part of the current document's name, which stays the plain absolute path.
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
    // The same word has to come out of both encodings. The Windows-1251 bytes are not valid UTF-8,
    // since 0xCF would need a continuation byte after it and 0xF0 is none, so the two can be told
    // apart without a declaration.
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
    // Without a base url the relative "dot.svg" below would have no folder to be resolved against.
    browser.document()->setBaseUrl(QUrl::fromLocalFile(dir_.filePath("page.html")));
    EXPECT_FALSE(Loads(browser, "http://example.invalid/x.png"));
    EXPECT_FALSE(Loads(browser, "https://example.invalid/x.png"));
    EXPECT_FALSE(Loads(browser, "ftp://example.invalid/a.css", QTextDocument::StyleSheetResource));
    EXPECT_TRUE(Loads(browser, "dot.svg"));
    EXPECT_TRUE(Loads(browser, QUrl::fromLocalFile(image).toString()));
    EXPECT_FALSE(browser.openExternalLinks());
    // With openLinks off, QTextBrowser does not navigate by itself and only emits anchorClicked,
    // which leaves the decision to the viewer.
    EXPECT_FALSE(browser.openLinks());
}

TEST_F(HelpViewer, RemoteLinksAreNotFollowedAndLocalOnesAre) {
    const QString second = Write("second.html", "<html><body>второй</body></html>");
    const QString first = Write("first.html",
                                "<html><body><a href='http://example.invalid/'>сеть</a> "
                                "<a href='second.html'>дальше</a></body></html>");
    THelpViewer viewer;
    viewer.ShowDocument(first);
    // Emitting the signal stands in for a mouse click, so the test does not depend on where the
    // link is laid out.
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
    // The jump to "#types" stays within the page, so the current document is still the resource
    // path without a fragment.
    EXPECT_EQ(viewer.CurrentDocument(), QStringLiteral(":/help/guide.html"));
    viewer.close();
}

// A hint page reads only regular files of its own folder and below, and
// never waits on one: what it may not read is a missing picture, at once.
TEST_F(HelpViewer, APageLoadsOnlyRegularFilesOfItsFolder) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("hints/sub"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("outside"));
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    Write("hints/dot.svg", svg);
    Write("hints/sub/dot.svg", svg);
    Write("outside/dot.svg", svg);
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here:
    // a viewer that tried would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("hints/pipe.svg")).constData(), 0600), 0);
    // The link itself lies in the page's folder while its target does not, so a check of the name
    // alone would let it through.
    ASSERT_TRUE(QFile::link(dir_.filePath("outside/dot.svg"), dir_.filePath("hints/link.svg")));
    const QString page = Write("hints/page.html", "<html><body>x</body></html>");

    THelpViewer viewer;
    viewer.ShowDocument(page);
    TLocalTextBrowser& browser = *viewer.Browser();
    struct TCase {
        const char* Name;
        QString Url;
        bool Loads;
    };
    // The refused entries differ in kind: the FIFO and /dev/zero are not regular files and could
    // block or never end, the climbing and absolute paths and the link lead to a regular file
    // outside, and "." is a folder.
    const TCase cases[] = {
        {"beside the page", "dot.svg", true},
        {"below it", "sub/dot.svg", true},
        {"a FIFO", "pipe.svg", false},
        {"/dev/zero", "/dev/zero", false},
        {"file:///dev/zero", "file:///dev/zero", false},
        {"climbing out", "../outside/dot.svg", false},
        {"absolute, outside", dir_.filePath("outside/dot.svg"), false},
        {"a link inside to a file outside", "link.svg", false},
        {"the folder itself", ".", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Loads(browser, c.Url), c.Loads);
    }

    // Links followed: the FIFO, the device and the file outside are not shown.
    for (const char* link : {"pipe.svg", "/dev/zero", "../outside/dot.svg", "link.svg"}) {
        // A link that is followed has to obey the same limits as a picture; a refusal leaves the
        // page that was open in place.
        emit browser.anchorClicked(QUrl(QString::fromLatin1(link)));
        EXPECT_EQ(viewer.CurrentDocument(), QFileInfo(page).absoluteFilePath()) << link;
    }
    // A page that is a FIFO is an error, not a hang.
    EXPECT_THROW(viewer.ShowDocument(dir_.filePath("hints/pipe.svg")), EKveltaError);
    viewer.close();
}

// A page that names more than its allowance gets the rest as missing.
TEST_F(HelpViewer, APagesPicturesHaveABoundedAllowance) {
    const QString page = Write("page.html", "<html><body>x</body></html>");
    QFile big(dir_.filePath("big.svg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Two files of half the allowance plus one byte exceed it together, while one alone fits.
    // Setting the size without writing anything keeps the big file cheap on disk.
    ASSERT_TRUE(big.resize(kMaxHelpResourceBytes / 2 + 1));  // sparse
    big.close();
    THelpViewer viewer;
    viewer.ShowDocument(page);
    TLocalTextBrowser& browser = *viewer.Browser();
    // The same file twice under two names: the second is over the allowance.
    ASSERT_TRUE(QFile::link(dir_.filePath("big.svg"), dir_.filePath("again.svg")));
    // This name is not asked for until the page has been shown again, so its success depends on
    // the renewed allowance and not on an earlier read. Both links are accepted because their
    // target lies in the page's folder.
    ASSERT_TRUE(QFile::link(dir_.filePath("big.svg"), dir_.filePath("third.svg")));
    EXPECT_TRUE(Reads(browser, "big.svg"));
    EXPECT_FALSE(Reads(browser, "again.svg"));
    // A fresh page has a fresh allowance.
    viewer.ShowDocument(page);
    EXPECT_TRUE(Reads(browser, "third.svg"));
    viewer.close();
}

// A question's hint name is looked up in the package's folder; one that
// climbs out of it, however written, is missing.
TEST_F(HelpViewer, HintNamesStayInTheirFolder) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("pkg/hints"));
    const QString folder = dir_.filePath("pkg");
    const QString inside = Write("pkg/hints/geo.html", "<p>x</p>");
    // The file really exists one level above the package, so a missing result below comes from the
    // refusal to leave the folder and not from a failed lookup.
    Write("secret.html", "<p>secret</p>");
    // Two rules meet here: the backslash counts as a folder separator, and the .hlp name stands
    // for its .html sibling.
    EXPECT_EQ(ResolveHelpFile(HelpFileInFolder(folder, "hints\\geo.hlp")), inside);
    EXPECT_EQ(ResolveHelpFile(HelpFileInFolder(folder, "hints/./geo.html")), inside);
    for (const char* name : {"..\\secret.html", "../secret.html", "hints/../../secret.html",
                             "..\\..\\..\\..\\etc\\passwd", "/etc/passwd", "C:\\secret.html"})
        EXPECT_EQ(ResolveHelpFile(HelpFileInFolder(folder, QString::fromLatin1(name))),
                  std::nullopt)
            << name;
}

TEST(HelpViewerPlacement, BesideTheOwnerWhereTheScreenHasRoom) {
    const QSize preferred(720, 600);
    const QSize minimum(280, 300);
    struct TCase {
        const char* Name;
        QRect Screen;
        QRect Owner;
        QRect Expected;
    };
    // In the first case the owner ends at 615 + 690 = 1305, leaving 1920 - 1305 = 615 pixels: less
    // than the preferred 720 but above the minimum of 280, so the width shrinks to 615. In the
    // third nothing is left on the right, and 1230 - 720 = 510 gives the place on the left. In the
    // last there are 100 pixels on the left, 234 on the right and 158 below, all too few, so the
    // smallest width goes to the right edge: 1024 - 280 = 744.
    const TCase cases[] = {
        {"wide screen: right, whole size", QRect(0, 0, 1920, 1080), QRect(615, 313, 690, 453),
         QRect(1305, 313, 615, 600)},
        {"1280 wide: the right strip", QRect(0, 0, 1280, 900), QRect(295, 223, 690, 453),
         QRect(985, 223, 295, 600)},
        {"owner at the right edge: left", QRect(0, 0, 1920, 1080), QRect(1230, 100, 690, 453),
         QRect(510, 100, 720, 600)},
        {"tall screen: below", QRect(0, 0, 800, 1600), QRect(55, 0, 690, 453),
         QRect(55, 453, 720, 600)},
        {"no room: the smallest width at the roomier edge", QRect(0, 0, 1024, 768),
         QRect(100, 157, 690, 453), QRect(744, 157, 280, 600)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect place = PlaceBeside(c.Owner, c.Screen, preferred, minimum);
        EXPECT_EQ(place, c.Expected);
        EXPECT_TRUE(c.Screen.contains(place));
        // Only the fallback uses the minimum width, and it may cover part of the owner: in the
        // last case it starts at 744 while the owner reaches to 790. Every other placement must
        // leave the owner uncovered.
        if (c.Expected.width() != minimum.width()) {
            EXPECT_FALSE(place.intersects(c.Owner));
        }
    }
}

TEST_F(HelpViewer, AMissingFileIsAnError) {
    THelpViewer viewer;
    // ShowDocument reports a missing file by throwing, so a caller has to be ready for
    // EKveltaError.
    EXPECT_THROW(viewer.ShowDocument(dir_.filePath("none.html")), EKveltaError);
}

}  // namespace
}  // namespace kvelta::test
