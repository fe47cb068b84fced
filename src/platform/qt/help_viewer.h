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

// A text browser that loads nothing from outside the machine.
class TLocalTextBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit TLocalTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

    // Local files and the program's own resources; relative names count as local.
    static bool IsLocal(const QUrl& url);
};

class THelpViewer : public QWidget {
    Q_OBJECT

public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // Shows a document: a ".html"/".htm" file as HTML, anything else as plain
    // text. `anchor` scrolls to the anchor of that name. Throws EKveltaError
    // when the file cannot be read.
    void ShowDocument(const QString& fileName, const QString& anchor = QString());
    // The guide built into the program.
    void ShowBuiltInGuide();

    TLocalTextBrowser* Browser() const { return browser_; }
    // The document shown, as a local file name or a resource path.
    QString CurrentDocument() const { return current_; }

private:
    void OpenLink(const QUrl& link);
    void ShowText(const QString& document, const QByteArray& bytes, bool html,
                  const QString& anchor);
    void Present();

    TLocalTextBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* home_ = nullptr;
    QString current_;
    QStringList history_;  // documents left by following a link, for "Назад"
    enum class TNavigation { Fresh, Follow, Back } navigation_ = TNavigation::Fresh;
};

// Decodes a help document: the charset an HTML document declares, else UTF-8
// when the bytes are valid UTF-8, else Windows-1251 (the help files of this
// program's past).
QString DecodeHelpDocument(const QByteArray& bytes, bool html);

}  // namespace kvelta
