/*
 * Implements the interfaces through which windows reach the system, mostly over Qt, and gathers
 * them into one TServices. The message boxes and file dialogs share one rule for language: when
 * Qt's own texts are not translated, Russian labels are set by hand. InstallQtTranslations
 * therefore has to run before the first dialog is shown, because each dialog asks
 * QtTranslationsInstalled anew. The classes stay private to this file and are handed out through
 * the Make functions as pointers to their interfaces.
 */
#include "platform/qt/ui_services.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <chrono>
#include <memory>
#include <random>

#include "platform/errors.h"
#include "platform/qt/help_files.h"
#include "platform/qt/help_viewer.h"

namespace kvelta {

// With no translator for it, translate returns the source text itself, so an unchanged "Cancel"
// means no translation. A translation that keeps the English word counts as none too, and the
// dialogs then get their Russian labels.
bool QtTranslationsInstalled() {
    // Qt's own standard-button text, as its message boxes and dialogs ask for it.
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel");
}

bool InstallQtTranslations(QCoreApplication& application) {
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The user's language first; the windows themselves speak Russian, so
    // Russian when Qt has nothing for it.
    for (const QLocale& locale : {QLocale(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        // The unique_ptr frees a translator whose file did not load. installTranslator takes no
        // ownership, so after release the application, as the parent, keeps the object alive and
        // deletes it.
        auto translator = std::make_unique<QTranslator>(&application);
        // Qt tries the more specific file names first: for Russian in Russia, qtbase_ru_RU before
        // qtbase_ru.
        if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), directory))
            continue;
        application.installTranslator(translator.release());
        return true;
    }
    return false;
}

// Line breaks are counted, not lines: 11 breaks make 12 lines and stay whole, 12 breaks make 13
// lines and are split. For example, a 3-line opening, a blank line and 10 more lines hold 2 + 2 +
// 9 = 13 breaks, so the 3 lines become the summary and the 10 lines the details.
std::pair<QString, QString> SplitLongMessage(const QString& text) {
    if (text.count(u'\n') < kMaxMessageLines) return {text, QString()};
    // The opening paragraph says what happened; the list after it scrolls.
    qsizetype cut = text.indexOf(QStringLiteral("\n\n"));
    // Without a blank line, or with an opening that is itself too long, only the first line stays
    // as the summary. This search cannot fail, since the text has at least kMaxMessageLines breaks
    // by now.
    if (cut < 0 || text.left(cut).count(u'\n') >= kMaxMessageLines) cut = text.indexOf(u'\n');
    return {text.left(cut).trimmed(), text.mid(cut).trimmed()};
}

namespace {

class TQtMessageBoxes : public IMessageBoxes {
public:
    TModalResult Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
                      unsigned buttons) override {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        // Left to itself, Qt guesses whether a text is rich, and a message with something like a
        // tag in it would lose those characters.
        box.setTextFormat(Qt::PlainText);
        const auto [summary, details] = SplitLongMessage(text);
        box.setText(summary);
        if (!details.isEmpty()) box.setDetailedText(details);
        switch (icon) {
            case TMsgIcon::None:
                box.setIcon(QMessageBox::NoIcon);
                break;
            case TMsgIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case TMsgIcon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case TMsgIcon::Error:
                box.setIcon(QMessageBox::Critical);
                break;
            case TMsgIcon::Question:
                box.setIcon(QMessageBox::Question);
                break;
        }
        // Qt's own Russian texts when its translations are installed; these
        // otherwise, so the buttons never speak another language.
        struct TChoice {
            unsigned flag;
            QMessageBox::StandardButton button;
            const char16_t* text;
            TModalResult result;
        };
        // The order matters: the first entry whose flag is set becomes the default button. With
        // mbYes | mbNo (4 + 8 = 12) Enter means Yes; with mbOK | mbCancel it means OK.
        const TChoice choices[] = {
            {mbYes, QMessageBox::Yes, u"&Да", TModalResult::Yes},
            {mbNo, QMessageBox::No, u"&Нет", TModalResult::No},
            {mbOK, QMessageBox::Ok, u"OK", TModalResult::OK},
            {mbCancel, QMessageBox::Cancel, u"Отмена", TModalResult::Cancel},
        };
        // Keyed by the button itself, so the button Qt adds for the details, which is not in the
        // table, has no result of its own.
        QHash<QAbstractButton*, TModalResult> results;
        QAbstractButton* first = nullptr;
        for (const TChoice& choice : choices) {
            if (!(buttons & choice.flag)) continue;
            QPushButton* button = box.addButton(choice.button);
            if (!QtTranslationsInstalled()) button->setText(QString::fromUtf16(choice.text));
            results.insert(button, choice.result);
            if (!first) first = button;
        }
        // No known flag was set; the box still gets a button to close it with.
        if (!first) {
            first = box.addButton(QMessageBox::Ok);
            results.insert(first, TModalResult::OK);
        }
        box.setDefaultButton(qobject_cast<QPushButton*>(first));
        // Esc and the close box: Cancel, else No, else OK.
        if (buttons & mbCancel)
            box.setEscapeButton(QMessageBox::Cancel);
        else if (buttons & mbNo)
            box.setEscapeButton(QMessageBox::No);
        else
            box.setEscapeButton(first);
        // The details open at once: they are the notes the author is to read,
        // in Qt's scrolled text, not hidden behind a button.
        if (!details.isEmpty())
            for (QAbstractButton* button : box.buttons())
                if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Qt reports Esc and the close box as a click on the escape button, so they normally find
        // their result here. The lines below cover a box that ended with no known button, in the
        // same order of preference: Cancel, No, OK.
        if (clicked && results.contains(clicked)) return results.value(clicked);
        if (buttons & mbCancel) return TModalResult::Cancel;
        if (buttons & mbNo) return TModalResult::No;
        return TModalResult::OK;
    }
};

class TQtFileDialogs : public IFileDialogs {
public:
    std::optional<QString> GetOpenFileName(QWidget* parent,
                                           const TFileDialogRequest& request) override {
        return Run(parent, request, QFileDialog::AcceptOpen);
    }
    std::optional<QString> GetSaveFileName(QWidget* parent,
                                           const TFileDialogRequest& request) override {
        return Run(parent, request, QFileDialog::AcceptSave);
    }
    std::optional<QString> GetOpenPictureName(QWidget* parent,
                                              const TFileDialogRequest& request) override {
        return Run(parent, request, QFileDialog::AcceptOpen);
    }

private:
    // The one path behind the three public methods; opening a picture differs from opening a file
    // only in the request the caller fills in.
    static std::optional<QString> Run(QWidget* parent, const TFileDialogRequest& request,
                                      QFileDialog::AcceptMode mode) {
        QFileDialog dialog(parent, request.Caption,
                           request.Directory.isEmpty() ? QDir::currentPath() : request.Directory,
                           request.Filter);
        dialog.setAcceptMode(mode);
        // Opening accepts only a file that exists, while saving must also accept a name not yet
        // taken.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        if (!request.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.DefaultSuffix);
        if (request.SelectedFilter && !request.SelectedFilter->isEmpty())
            dialog.selectNameFilter(*request.SelectedFilter);
        if (!QtTranslationsInstalled()) SetRussianLabels(dialog, mode);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        // Written only after a file was chosen, so a cancelled dialog leaves the caller's filter
        // as it was. The request is const, but the string it points to is not.
        if (request.SelectedFilter) *request.SelectedFilter = dialog.selectedNameFilter();
        return files.first();
    }

    static void SetRussianLabels(QFileDialog& dialog, QFileDialog::AcceptMode mode) {
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
        dialog.setLabelText(QFileDialog::Accept, mode == QFileDialog::AcceptOpen
                                                     ? QStringLiteral("Открыть")
                                                     : QStringLiteral("Сохранить"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    }
};

// Keeps at most one help window and reuses it while requests come from the same top-level window.
class TQtHelp : public IHelp {
public:
    // If the owner window has already deleted the viewer, the QPointer is null and the delete does
    // nothing.
    ~TQtHelp() override { delete viewer_.data(); }

    void ShowHelp(QWidget* parent, const QString& file, std::optional<int> context) override {
        // The file is resolved before Viewer is called, so a missing file throws without closing
        // or replacing a viewer that is already open.
        const std::optional<QString> document = ResolveHelpFile(file);
        if (!document)
            throw EKveltaError(
                QStringLiteral("Файл справки «%1» не найден").arg(file).toStdString());
        // The anchor is the context number in decimal, 120 becoming "120"; without a context it is
        // empty.
        Viewer(parent).ShowDocument(*document, context ? QString::number(*context) : QString());
    }
    void ShowBuiltInGuide(QWidget* parent) override { Viewer(parent).ShowBuiltInGuide(); }
    void ShowGuideSection(QWidget* parent, const QString& anchor) override {
        Viewer(parent).ShowBuiltInGuide(anchor);
    }

private:
    // One viewer at a time, belonging to the window that asked for it: the
    // window a modal window blocks is any window but its own.
    THelpViewer& Viewer(QWidget* parent) {
        QWidget* owner = parent ? parent->window() : nullptr;
        // Deleting the viewer clears the QPointer, which is what makes the next line create a new
        // one for the new owner. References returned earlier are invalid from then on, so callers
        // use the result at once and do not keep it.
        if (viewer_ && viewer_->parentWidget() != owner) delete viewer_.data();
        if (!viewer_) viewer_ = new THelpViewer(owner);
        return *viewer_;
    }
    // The owner deletes its viewer when it goes first.
    QPointer<THelpViewer> viewer_;
};

class TSystemBeep : public IBeep {
public:
    void Beep() override { QApplication::beep(); }
};

// Local wall-clock time, which jumps when the system's clock is set; elapsed time is to be taken
// from IMonotonicClock.
class TSystemClock : public IClock {
public:
    QDateTime Now() override { return QDateTime::currentDateTime(); }
};

class TSteadyClock : public IMonotonicClock {
public:
    std::int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - origin_)
            .count();
    }

private:
    // Each instance counts from its own construction, so compare only readings taken from the same
    // object. NowMs drops the fraction: 1999.9 ms reads as 1999.
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

class TQtScreenReader : public IScreenReader {
public:
    void Alert(QWidget* source) override {
        if (!source) return;
        // Orca speaks an alert event with the object's name.
        QAccessibleEvent event(source, QAccessible::Alert);
        // The event is used only during this call and Qt does not take it over, so it can live on
        // the stack.
        QAccessible::updateAccessibility(&event);
    }
};

class TSystemRandom : public IRandom {
public:
    TSystemRandom() : engine_(std::random_device{}()) {}
    std::uint32_t Next(std::uint32_t bound) override {
        // Without this check, bound - 1 would wrap round to 4294967295 and the result could be any
        // 32-bit value.
        if (bound == 0) return 0;
        // The distribution includes both ends, hence bound - 1: a bound of 6 gives 0 to 5, evenly,
        // which a plain remainder would not quite do. The engine carries the state from call to
        // call, so a new distribution each time costs no randomness.
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }

private:
    std::mt19937 engine_;
};

}  // namespace

std::unique_ptr<IHelp> MakeQtHelp() { return std::make_unique<TQtHelp>(); }

std::unique_ptr<IMonotonicClock> MakeMonotonicClock() { return std::make_unique<TSteadyClock>(); }

std::unique_ptr<IScreenReader> MakeScreenReader() { return std::make_unique<TQtScreenReader>(); }

// Monotonic and ScreenReader are not set here because TServices fills them by its default
// initialisers, through the two Make functions above.
TServices MakeQtServices() {
    TServices services;
    services.Messages = std::make_unique<TQtMessageBoxes>();
    services.Files = std::make_unique<TQtFileDialogs>();
    services.Help = MakeQtHelp();
    services.Beep = std::make_unique<TSystemBeep>();
    services.Clock = std::make_unique<TSystemClock>();
    services.Random = std::make_unique<TSystemRandom>();
    services.Registry = OpenOptionsStore();
    services.Regional = TRegionalSettings::FromEnvironment();
    return services;
}

// The current directory belongs to the whole process: after this call, relative names, such as
// those given to LoadPicture, are taken against the chosen file's directory. A relative `fileName`
// is itself resolved against the directory current before the call.
void ChangeToFileDirectory(const QString& fileName) {
    const QString directory = QFileInfo(fileName).absolutePath();
    if (!directory.isEmpty()) QDir::setCurrent(directory);
}

}  // namespace kvelta
