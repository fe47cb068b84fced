#pragma once
// The application's own help window: HTML or plain text in a text browser.
// It shows local documents only: no scripts (the browser has none), no
// remote content, and no link is ever handed to another program.

#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <optional>

class QToolButton;

namespace kvelta {

// A text browser that loads nothing from outside the machine, and on it only
// regular files of bounded size from the page's folder and below (a page
// naming /dev/zero or a FIFO gets a missing picture, not a hang).
class TLocalTextBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit TLocalTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

    // The folder (canonical) whose files the page may load, and a fresh
    // allowance of bytes for them. Without one, the folder of the page itself.
    void SetFolder(const QString& canonicalFolder);

    // Local files and the program's own resources; relative names count as local.
    static bool IsLocal(const QUrl& url);

private:
    QString folder_;
    qint64 allowance_ = 0;
};

// Shown from a modal window (the tester, the options window), the viewer is a
// window of that window's own: a modal window blocks every other window, so
// a viewer of its own would take no mouse, wheel or keys until the modal one
// closed. It opens beside its owner, not over it, and goes when it goes.
class THelpViewer : public QWidget {
    Q_OBJECT

public:
    // `owner`: the window the viewer belongs to; none for a window of its own.
    explicit THelpViewer(QWidget* owner = nullptr);

    // Shows a document: a ".html"/".htm" file as HTML, anything else as plain
    // text. `anchor` scrolls to the anchor of that name. Throws EKveltaError
    // when the file cannot be read, is no regular file, is too large, or (for a
    // link followed) lies outside the folder of the document first shown.
    void ShowDocument(const QString& fileName, const QString& anchor = QString());
    // The guide built into the program, at `anchor` when given.
    void ShowBuiltInGuide(const QString& anchor = QString());

    TLocalTextBrowser* Browser() const { return browser_; }
    // The document shown, as a local file name or a resource path.
    QString CurrentDocument() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenLink(const QUrl& link);
    void ShowText(const QString& document, const QByteArray& bytes, bool html,
                  const QString& anchor);
    void Present();

    TLocalTextBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* home_ = nullptr;
    QString current_;
    QString folder_;       // canonical folder of the document first opened: links stay in it
    QStringList history_;  // documents left by following a link, for "Назад"
    enum class TNavigation { Fresh, Follow, Back } navigation_ = TNavigation::Fresh;
};

// Where a window of `preferred` size goes beside a window whose frame is
// `owner`, on a screen's available area: into the largest free strip right,
// left, below or above the owner; when none holds `minimum`, at the screen's
// edge on the side with the most room, covering as little of the owner as
// that allows.
QRect PlaceBeside(const QRect& owner, const QRect& screen, const QSize& preferred,
                  const QSize& minimum);

// Decodes a help document: the charset an HTML document declares, else UTF-8
// when the bytes are valid UTF-8, else Windows-1251 (the help files of this
// program's past).
QString DecodeHelpDocument(const QByteArray& bytes, bool html);

}  // namespace kvelta
