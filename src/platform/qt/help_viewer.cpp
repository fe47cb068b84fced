#include "platform/qt/help_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {

namespace {

const QString kBuiltInGuide = QStringLiteral(":/help/guide.html");

bool IsHtmlName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QStringLiteral("html") || suffix == QStringLiteral("htm");
}

QIcon Themed(const char* name, QStyle::StandardPixmap fallback, const QWidget* widget) {
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

}  // namespace

QString DecodeHelpDocument(const QByteArray& bytes, bool html) {
    if (html) {
        QStringDecoder declared = QStringDecoder::decoderForHtml(bytes);
        if (declared.isValid()) {
            const QString name = QString::fromLatin1(declared.name()).toLower();
            // Qt's own decoders cover the UTF encodings and Latin-1; a page
            // that declares windows-1251 is decoded below.
            if (!name.contains(QStringLiteral("1251")) && name != QStringLiteral("iso-8859-1")) {
                QString text = declared.decode(bytes);
                if (!declared.hasError()) return text;
            }
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromStdString(Cp1251ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

// ---- TLocalTextBrowser --------------------------------------------------------

TLocalTextBrowser::TLocalTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
    setOpenLinks(false);
}

bool TLocalTextBrowser::IsLocal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme.isEmpty() || scheme == QStringLiteral("file") || scheme == QStringLiteral("qrc");
}

QVariant TLocalTextBrowser::loadResource(int type, const QUrl& name) {
    QUrl resolved = name;
    if (resolved.isRelative()) resolved = document()->baseUrl().resolved(name);
    if (!IsLocal(resolved)) return {};
    return QTextBrowser::loadResource(type, resolved);
}

// ---- THelpViewer ---------------------------------------------------------------

THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Квелта - Помощь"));
    resize(720, 600);

    browser_ = new TLocalTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpViewer::OpenLink);

    auto makeButton = [this](const char* name, const QString& tip, const QIcon& icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        button->setIcon(icon);
        button->setAutoRaise(true);
        return button;
    };
    back_ = makeButton("HelpBack", QStringLiteral("Назад"),
                       Themed("go-previous", QStyle::SP_ArrowBack, this));
    home_ = makeButton("HelpHome", QStringLiteral("В начало"),
                       Themed("go-home", QStyle::SP_DirHomeIcon, this));
    back_->setEnabled(false);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (history_.isEmpty()) return;
        const QString previous = history_.takeLast();
        back_->setEnabled(!history_.isEmpty());
        navigation_ = TNavigation::Back;
        try {
            if (previous == kBuiltInGuide)
                ShowBuiltInGuide();
            else
                ShowDocument(previous);
        } catch (const EKveltaError&) {
        }
        navigation_ = TNavigation::Fresh;
    });
    connect(home_, &QToolButton::clicked, this,
            [this] { browser_->verticalScrollBar()->setValue(0); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(back_);
    bar->addWidget(home_);
    bar->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);
}

void THelpViewer::ShowDocument(const QString& fileName, const QString& anchor) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EKveltaError(
            QStringLiteral("Не удалось открыть файл справки «%1»").arg(fileName).toStdString());
    const QByteArray bytes = file.readAll();
    ShowText(QFileInfo(fileName).absoluteFilePath(), bytes, IsHtmlName(fileName), anchor);
}

void THelpViewer::ShowBuiltInGuide() {
    QFile file(kBuiltInGuide);
    if (!file.open(QIODevice::ReadOnly)) throw EKveltaError("Встроенное руководство недоступно");
    ShowText(kBuiltInGuide, file.readAll(), true, QString());
}

void THelpViewer::ShowText(const QString& document, const QByteArray& bytes, bool html,
                           const QString& anchor) {
    const QString text = DecodeHelpDocument(bytes, html);
    if (navigation_ == TNavigation::Follow && !current_.isEmpty() && current_ != document) {
        history_.append(current_);
        back_->setEnabled(true);
    } else if (navigation_ == TNavigation::Fresh) {
        history_.clear();
        back_->setEnabled(false);
    }
    const QUrl base = document.startsWith(u':') ? QUrl(QStringLiteral("qrc") + document)
                                                : QUrl::fromLocalFile(document);
    browser_->document()->setBaseUrl(base);
    if (html)
        browser_->setHtml(text);
    else
        browser_->setPlainText(text);
    current_ = document;
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Квелта - Помощь")
                                   : QStringLiteral("Квелта - ") + title);
    browser_->verticalScrollBar()->setValue(0);
    if (!anchor.isEmpty()) browser_->scrollToAnchor(anchor);
    Present();
}

void THelpViewer::OpenLink(const QUrl& link) {
    if (!TLocalTextBrowser::IsLocal(link)) return;  // never leaves the program
    const QUrl resolved = browser_->document()->baseUrl().resolved(link);
    const QString target = resolved.scheme() == QStringLiteral("qrc")
                               ? QStringLiteral(":") + resolved.path()
                               : resolved.toLocalFile();
    if (target == current_ || resolved.path().isEmpty()) {
        browser_->scrollToAnchor(link.fragment());
        return;
    }
    navigation_ = TNavigation::Follow;
    try {
        ShowDocument(target, resolved.fragment());
    } catch (const EKveltaError&) {
        // A broken link inside a help document is not an error of the program.
    }
    navigation_ = TNavigation::Fresh;
}

void THelpViewer::Present() {
    show();
    raise();
    activateWindow();
}

}  // namespace kvelta
