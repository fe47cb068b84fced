/*
 * Shows help pages in a text browser and holds their links and pictures to one folder or to the
 * program's resources. ShowDocument and ShowBuiltInGuide fetch the bytes; ShowText decodes them,
 * updates the history, hands the browser its base address and folder, sets the text and ends in
 * Present, which places and shows the window. Base and folder must come before the text, because
 * the browser asks loadResource for what the page names. navigation_ tells how a page was reached:
 * the link and Back handlers set it around their call, and both the folder and the history depend
 * on it.
 */
#include "platform/qt/help_viewer.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringDecoder>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/qt/help_files.h"

namespace kvelta {

namespace {

// The leading ":" marks a resource: ShowText turns it into a "qrc" address, and the Back button
// compares with this name to choose the loader.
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
        // Without a declared charset Qt gives a UTF-8 decoder here, so an undeclared page in
        // another encoding fails with an error and goes on to the steps below. Latin-1 is passed
        // over because it accepts every byte: it could never fail, and the later steps would not
        // be reached.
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
    // UTF-8 must be tried before Windows-1251, since it can tell that it does not fit: the bytes
    // CF F0, "Пр" in Windows-1251, are no valid UTF-8 because CF needs a byte from 80 to BF behind
    // it. Plain ASCII reads the same either way.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromStdString(Cp1251ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

// ---- TLocalTextBrowser --------------------------------------------------------

TLocalTextBrowser::TLocalTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
    // A click then only emits anchorClicked. If the browser followed links itself, it would change
    // pages without OpenLink, and current_ and history_ would no longer match what is shown.
    setOpenLinks(false);
}

bool TLocalTextBrowser::IsLocal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme.isEmpty() || scheme == QStringLiteral("file") || scheme == QStringLiteral("qrc");
}

QVariant TLocalTextBrowser::loadResource(int type, const QUrl& name) {
    // Refused is an empty value, not a null one: for a null value the
    // document would open the file itself, FIFOs and devices included.
    const QVariant missing = QByteArray();
    QUrl resolved = name;
    if (resolved.isRelative()) resolved = document()->baseUrl().resolved(name);
    if (!IsLocal(resolved)) return missing;
    if (resolved.scheme().compare(QStringLiteral("qrc"), Qt::CaseInsensitive) == 0) {
        const QVariant own = QTextBrowser::loadResource(type, resolved);
        return own.isNull() ? missing : own;
    }
    // Only "file" addresses and ones without a scheme get this far; the latter have no local file
    // form, so their path is taken as it is.
    const QString file = resolved.isLocalFile() ? resolved.toLocalFile() : resolved.path();
    QString folder = folder_;
    // With no folder set, the page's own folder is the limit. A page from the resources has none
    // on disk, so it gets no disk files at all.
    if (folder.isEmpty()) {
        const QUrl base = document()->baseUrl();
        if (!base.isLocalFile()) return missing;
        folder = QFileInfo(QFileInfo(base.toLocalFile()).absolutePath()).canonicalFilePath();
        if (allowance_ <= 0 && !folder.isEmpty()) allowance_ = kMaxHelpResourceBytes;
    }
    if (!IsInsideFolder(file, folder) || allowance_ <= 0) return missing;
    // What is left of the allowance is the limit for this file: after 60 MiB of the 64, a picture
    // of 5 MiB is refused and one of 4 MiB still loads. A refused file costs nothing.
    const std::optional<QByteArray> bytes = ReadRegularFile(file, allowance_);
    if (!bytes) return missing;
    allowance_ -= bytes->size();
    // Returned as text, so that the charset rules of DecodeHelpDocument apply rather than the
    // browser's own guess.
    if (type == QTextDocument::HtmlResource) return DecodeHelpDocument(*bytes, true);
    return *bytes;
}

// ShowText calls this for each page it shows, so the allowance is counted per page, not per
// window.
void TLocalTextBrowser::SetFolder(const QString& canonicalFolder) {
    folder_ = canonicalFolder;
    allowance_ = kMaxHelpResourceBytes;
}

// ---- THelpViewer ---------------------------------------------------------------

namespace {

// An owned viewer is a dialog-typed window: only such a window is marked as
// belonging to its owner for the window system (X11's WM_TRANSIENT_FOR), and
// so stands in front of it, also of a full-screen exam screen kept on top.
// The buttons of an ordinary window stay.
Qt::WindowFlags ViewerFlags(const QWidget* owner) {
    if (!owner) return Qt::Window;
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
}

}  // namespace

THelpViewer::THelpViewer(QWidget* owner) : QWidget(owner, ViewerFlags(owner)) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Квелта - Помощь"));
    resize(720, 600);
    // The test (or the dialog) it was opened from has ended: so has its hint.
    if (owner) owner->installEventFilter(this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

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
        // Taken off the list before loading: a page that can no longer be read is dropped, the
        // present one stays, and the next click tries the one before it.
        const QString previous = history_.takeLast();
        back_->setEnabled(!history_.isEmpty());
        // Back keeps ShowText from touching the history: with [A, B] behind C, a click shows B and
        // leaves [A]. It also makes ShowDocument keep the present folder.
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
    // Goes to the top of the page shown, not to the first page opened.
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
    // A document opened afresh sets the folder; links followed from it stay inside.
    const QString folder =
        navigation_ == TNavigation::Fresh ? QFileInfo(fileName).canonicalPath() : folder_;
    std::optional<QByteArray> bytes;
    // For a fresh document that is missing the canonical folder is empty, and for a followed link
    // folder_ is empty while the built-in guide is shown. IsInsideFolder says no to both, so they
    // end in the exception.
    if (IsInsideFolder(fileName, folder)) bytes = ReadRegularFile(fileName, kMaxHelpPageBytes);
    if (!bytes)
        throw EKveltaError(
            QStringLiteral("Не удалось открыть файл справки «%1»").arg(fileName).toStdString());
    // Set only once the bytes are there: after a failure the page still on screen keeps the folder
    // its links and pictures rely on.
    folder_ = folder;
    ShowText(QFileInfo(fileName).absoluteFilePath(), *bytes, IsHtmlName(fileName), anchor);
}

void THelpViewer::ShowBuiltInGuide(const QString& anchor) {
    QFile file(kBuiltInGuide);
    if (!file.open(QIODevice::ReadOnly)) throw EKveltaError("Встроенное руководство недоступно");
    // Drops the folder of an earlier document, so that the guide cannot reach its files.
    folder_.clear();
    ShowText(kBuiltInGuide, file.readAll(), true, anchor);
}

void THelpViewer::ShowText(const QString& document, const QByteArray& bytes, bool html,
                           const QString& anchor) {
    const QString text = DecodeHelpDocument(bytes, html);
    // Runs while current_ still names the page being left. Following a link from A to B gives [A];
    // opening C afresh then empties the list; a page is not recorded behind itself.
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
    // Pictures from the document's folder; the built-in guide has none and
    // loads only the program's own resources.
    browser_->SetFolder(folder_);
    if (html)
        browser_->setHtml(text);
    else
        browser_->setPlainText(text);
    current_ = document;
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Квелта - Помощь")
                                   : QStringLiteral("Квелта - ") + title);
    // Before the anchor, so that a page whose anchor does not exist opens at its top.
    browser_->verticalScrollBar()->setValue(0);
    if (!anchor.isEmpty()) browser_->scrollToAnchor(anchor);
    Present();
}

void THelpViewer::OpenLink(const QUrl& link) {
    if (!TLocalTextBrowser::IsLocal(link)) return;  // never leaves the program
    const QUrl resolved = browser_->document()->baseUrl().resolved(link);
    // Written the same way as current_, with ":" for resources and a plain path for files, or the
    // comparison below would miss links into the page already shown.
    const QString target = resolved.scheme() == QStringLiteral("qrc")
                               ? QStringLiteral(":") + resolved.path()
                               : resolved.toLocalFile();
    // A link such as "#part" resolves to the present page, which is only scrolled: no reload and
    // no entry in the history.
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
    // Must be reset after a failure too, or the next document opened from outside would be held to
    // the old folder.
    navigation_ = TNavigation::Fresh;
}

bool THelpViewer::eventFilter(QObject* watched, QEvent* event) {
    // The owner itself is not affected: the event is passed on after the viewer hides.
    if (watched == parentWidget() && event->type() == QEvent::Hide) hide();
    return QWidget::eventFilter(watched, event);
}

void THelpViewer::Present() {
    // Placed when it opens; once open, it stays where the user moved it.
    if (!isVisible() && parentWidget()) {
        const QWidget* owner = parentWidget();
        const QScreen* screen =
            owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // The viewer's frame is not known before it is shown; the owner's is alike.
            const QMargins frame(owner->geometry().left() - owner->frameGeometry().left(),
                                 owner->geometry().top() - owner->frameGeometry().top(),
                                 owner->frameGeometry().right() - owner->geometry().right(),
                                 owner->frameGeometry().bottom() - owner->geometry().bottom());
            // PlaceBeside works with whole frames while resize takes the inside only, so the frame
            // is added before and taken off after. With borders of 4 and a title of 30 the
            // decoration is 8 by 34: 728 by 634 is asked for, and 720 by 600 is set if it fits.
            const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
            const QRect place =
                PlaceBeside(owner->frameGeometry(), screen->availableGeometry(),
                            QSize(720, 600) + decoration, QSize(280, 300) + decoration);
            resize(place.size() - decoration);
            move(place.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
    browser_->setFocus();
}

QRect PlaceBeside(const QRect& owner, const QRect& screen, const QSize& preferred,
                  const QSize& minimum) {
    struct TStrip {
        QRect Free;
        bool Horizontal;  // beside (left or right) rather than below or above
        bool After;       // right of or below the owner
    };
    // QRect's right and bottom are the last pixels inside, hence the steps of 1. The order
    // matters: on equal areas the earlier strip wins.
    const TStrip strips[] = {
        {QRect(QPoint(owner.right() + 1, screen.top()), screen.bottomRight()), true, true},
        {QRect(screen.topLeft(), QPoint(owner.left() - 1, screen.bottom())), true, false},
        {QRect(QPoint(screen.left(), owner.bottom() + 1), screen.bottomRight()), false, true},
        {QRect(screen.topLeft(), QPoint(screen.right(), owner.top() - 1)), false, false},
    };
    const TStrip* best = nullptr;
    qint64 bestArea = -1;
    for (const TStrip& strip : strips) {
        // An owner that reaches the screen's edge or beyond leaves an empty strip there, which the
        // minimum rules out.
        const QRect free = strip.Free.intersected(screen);
        if (free.width() < minimum.width() || free.height() < minimum.height()) continue;
        const QSize size = preferred.boundedTo(free.size());
        // Strips are compared by the window they would hold, not by their own area, so space
        // beyond the preferred size earns nothing. On a screen of 1920 by 1080, an owner at 560 to
        // 1359 over the full height leaves 560 on both sides; 728 by 634 shrinks to 560 by 634 in
        // each, and the right one is kept.
        const qint64 area = qint64(size.width()) * size.height();
        if (area > bestArea) {
            best = &strip;
            bestArea = area;
        }
    }
    QSize size;
    QRect free;
    bool horizontal = true;
    bool after = true;
    if (best) {
        free = best->Free.intersected(screen);
        size = preferred.boundedTo(free.size());
        horizontal = best->Horizontal;
        after = best->After;
    } else {
        // No strip is wide enough: the viewer keeps its smallest width at the
        // edge of the roomier side and covers the owner's edge there.
        after = screen.right() - owner.right() >= owner.left() - screen.left();
        size = QSize(minimum.width(), qMin(preferred.height(), screen.height()))
                   .boundedTo(screen.size());
        free = screen;
    }
    QPoint at;
    if (horizontal) {
        // Touches the owner where there is room, otherwise is pushed back to the screen's edge. An
        // owner filling a screen 1920 wide, with a smallest width of 288, puts the viewer at 1632,
        // over the owner's last 288 pixels.
        at.setX(after
                    ? qMax(free.left(), qMin(owner.right() + 1, screen.right() - size.width() + 1))
                    : qMin(free.right() - size.width() + 1,
                           qMax(owner.left() - size.width(), screen.left())));
        // Level with the owner's top, as far as the screen allows.
        at.setY(qBound(free.top(), owner.top(), free.bottom() - size.height() + 1));
    } else {
        // Below, the viewer starts at the strip's top; above, it ends at the strip's bottom, so it
        // touches the owner both ways. Its left edge follows the owner's until the screen ends: an
        // owner at 1500 with a viewer 728 wide on 1920 gives 1192. The bounds cannot cross, as the
        // size was cut to the strip.
        at.setY(after ? free.top() : free.bottom() - size.height() + 1);
        at.setX(qBound(free.left(), owner.left(), free.right() - size.width() + 1));
    }
    return QRect(at, size);
}

}  // namespace kvelta
