/*
 * Carries questions between the current package and files in Moodle XML, GIFT or Aiken. Export
 * takes the format from the chosen filter and builds the whole text before writing it. Import
 * takes it from the file's name and content, parses on a worker thread into a separate package
 * while a progress window polls shared flags, then joins the worker and adds the questions as one
 * undoable command. Both collect what could not be carried over in a report and show it at the
 * end.
 */
#include "shell/exchange_commands.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <climits>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "exchange/aiken.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "shell/question_list_panel.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/package_commands.h"

namespace kvelta {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A message box holds only so many lines; the rest are counted.
constexpr std::size_t kMaxListedNotes = 30;

QString Filter(const char16_t* text) { return QString::fromUtf16(text); }

QString Caption(const char* what) {
    return QString::fromUtf16(ApplicationTitle) + QStringLiteral(" - ") + QString::fromUtf8(what);
}

QString Shown(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// `heading` and the report's lines, question by question.
QString NotesText(const QString& heading, const TExchangeReport& report) {
    QString text = heading;
    // With 45 notes, 30 are listed and the closing line counts the other 15.
    const std::size_t listed = std::min(report.size(), kMaxListedNotes);
    for (std::size_t i = 0; i < listed; ++i) text += u'\n' + QString::fromStdString(report[i]);
    if (report.size() > listed)
        text += QStringLiteral("\n… и ещё замечаний: %1.").arg(report.size() - listed);
    return text;
}

void ShowError(TAppState& state, QWidget* parent, const char* caption, const QString& text) {
    state.Services.Messages->Show(parent, Caption(caption), text, TMsgIcon::Error, mbOK);
}

std::filesystem::path DirectoryOf(const QString& fileName) {
    return ToPath(QFileInfo(fileName).absolutePath());
}

bool IsUtf8(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would keep it and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is taken as a string.
    const QString decoded =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

std::string_view WithoutBom(std::string_view bytes) {
    if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
    return bytes;
}

}  // namespace

// The suffixes xml and gift decide alone, whatever the content. For other names the first
// non-blank character is tried, then the Aiken test, and GIFT is what remains. A file "quiz.dat"
// that starts with a blank line and "<quiz>" is read as Moodle XML; the same bytes in "quiz.txt"
// skip the '<' test and go to LooksLikeAiken.
TExchangeFormat ImportFormat(const QString& fileName, std::string_view bytes) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QStringLiteral("xml")) return TExchangeFormat::MoodleXml;
    if (suffix == QStringLiteral("gift")) return TExchangeFormat::Gift;
    // With the byte order mark left in, it would be the first non-blank byte and hide a '<' behind
    // it.
    const std::string_view text = WithoutBom(bytes);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (suffix != QStringLiteral("txt") && first != std::string_view::npos && text[first] == '<')
        return TExchangeFormat::MoodleXml;
    return LooksLikeAiken(text) ? TExchangeFormat::Aiken : TExchangeFormat::Gift;
}

// ---- export ----------------------------------------------------------------

void ExportQuestions(TAppState& state, QWidget* parent) {
    if (!state.CurrentPacket) return;
    const TPacketInfo& packet = *state.CurrentPacket;

    // Goes in as the filter to preselect and is read afterwards as the user's choice; empty means
    // the dialog could not tell.
    QString selected = Filter(MoodleXmlFilter);
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Экспорт вопросов");
    // A file name in Directory is offered as the name to save under.
    if (!state.PacketFileName.isEmpty()) {
        const QFileInfo package(state.PacketFileName);
        // Only the last suffix is replaced: "/home/a/test.v2.dat" is offered as
        // "/home/a/test.v2.xml".
        request.Directory =
            package.absolutePath() + u'/' + package.completeBaseName() + QStringLiteral(".xml");
    }
    request.Filter = QStringList{Filter(MoodleXmlFilter), Filter(MoodleXmlMatchingFilter),
                                 Filter(GiftFilter), Filter(AikenFilter)}
                         .join(QStringLiteral(";;"));
    request.SelectedFilter = &selected;
    const std::optional<QString> chosen = state.Services.Files->GetSaveFileName(parent, request);
    if (!chosen) return;

    // The filter decides; a dialog that could not say falls back on the name.
    const QString suffix = QFileInfo(*chosen).suffix().toLower();
    const bool aiken = selected == Filter(AikenFilter);
    // The suffix counts only when no filter came back, and then "txt" means GIFT, not Aiken.
    // Anything that is neither Aiken nor GIFT is written as Moodle XML.
    const bool gift = selected == Filter(GiftFilter) ||
                      (selected.isEmpty() && (suffix == u"gift" || suffix == u"txt"));
    TMoodleOptions options;
    // Two filters lead to the same XML exporter and differ only in this option.
    options.SequenceAsMatching = selected == Filter(MoodleXmlMatchingFilter);
    QString fileName = *chosen;
    // A suffix the user typed is kept even when it differs from the chosen format; only a bare
    // name gets one.
    if (suffix.isEmpty())
        fileName += aiken  ? QStringLiteral(".txt")
                    : gift ? QStringLiteral(".gift")
                           : QStringLiteral(".xml");

    // Pictures are taken as the tester shows them once the package is saved:
    // by bare name from the package's folder (before the first save there is
    // none, and the notes ask for a save).
    const std::filesystem::path packageDir = state.PacketFileName.isEmpty()
                                                 ? ToPath(QDir::currentPath())
                                                 : DirectoryOf(state.PacketFileName);
    TExchangeReport report;
    std::string text;
    try {
        // The text is complete before the file is touched, so an export with nothing to write
        // leaves any existing file alone.
        text = aiken  ? ExportAiken(packet, report)
               : gift ? ExportGift(packet, report)
                      : ExportMoodleXml(packet, packageDir, options, report);
    } catch (const ENothingToExport& e) {
        QString why = DefaultErrorText(QString::fromUtf8(e.what()));
        // The notes gathered before the exporter gave up can explain why no question was left, so
        // they follow the error after a blank line.
        if (!report.empty()) why = NotesText(why + u'\n', report);
        ShowError(state, parent, "Экспорт вопросов", why);
        return;
    }
    try {
        WriteFileAtomically(ToPath(fileName), text);
    } catch (const EWriteError& e) {
        ShowError(state, parent, "Экспорт вопросов", WriteErrorText(e));
        return;
    } catch (const EEncodingError& e) {
        ShowError(state, parent, "Экспорт вопросов",
                  QStringLiteral("Файл «%1» не записан: %2")
                      .arg(Shown(fileName), DefaultErrorText(QString::fromUtf8(e.what()))));
        return;
    }
    // A complete export ends silently; the message appears only when something was left out.
    if (report.empty()) return;
    state.Services.Messages->Show(
        parent, Caption("Экспорт вопросов"),
        QStringLiteral("Вопросы записаны в файл «%1».\n\n").arg(Shown(fileName)) +
            NotesText(QStringLiteral("Не перенесено:"), report),
        TMsgIcon::Warning, mbOK);
}

// ---- import ----------------------------------------------------------------

void ImportQuestions(TAppState& state, TForms& forms, QWidget* parent) {
    if (!state.CurrentPacket) return;
    if (state.PacketFileName.isEmpty()) {
        state.Services.Messages->Show(
            parent, Caption("Импорт вопросов"),
            QStringLiteral("Сначала сохраните пакет: рисунки импортируемых вопросов "
                           "записываются в папку пакета."),
            TMsgIcon::Information, mbOK);
        return;
    }

    TFileDialogRequest request;
    request.Caption = QStringLiteral("Импорт вопросов");
    request.Directory = QFileInfo(state.PacketFileName).absolutePath();
    request.Filter = QStringList{Filter(MoodleXmlFilter), Filter(GiftFilter), Filter(AikenFilter),
                                 Filter(AllFilesFilter)}
                         .join(QStringLiteral(";;"));
    const std::optional<QString> chosen = state.Services.Files->GetOpenFileName(parent, request);
    if (!chosen) return;

    const QString refused =
        QStringLiteral("Не удалось импортировать вопросы из файла «%1».\n").arg(Shown(*chosen));
    std::string bytes;
    try {
        bytes = ReadWholeFile(ToPath(*chosen));
    } catch (const EKveltaError& e) {
        ShowError(state, parent, "Импорт вопросов",
                  refused + DefaultErrorText(QString::fromUtf8(e.what())));
        return;
    }
    const TExchangeFormat format = ImportFormat(*chosen, bytes);
    // Teachers save Aiken files from Windows editors too; GIFT comes from
    // the platforms, which write UTF-8, as Moodle XML does (its reader says so).
    if (format == TExchangeFormat::Gift && !IsUtf8(bytes)) {
        ShowError(state, parent, "Импорт вопросов",
                  refused + QStringLiteral("Файл не в кодировке UTF-8; учебные платформы "
                                           "записывают вопросы в UTF-8."));
        return;
    }

    // Everything is read into a package of its own first, on a worker
    // thread, so a file that fails or is cancelled leaves the current
    // package as it was, and a large one does not freeze the window.
    struct TJob {
        // While the worker runs, the two threads share only these atomics. Imported, Report and
        // Error are plain members: the worker writes them, and this thread may read them only
        // after join().
        std::atomic<bool> Cancel{false}, Finished{false};
        std::atomic<std::size_t> Done{0}, Total{0};
        TPacketInfo Imported;
        TExchangeReport Report;
        std::exception_ptr Error;
    } job;
    const std::filesystem::path pictureDir = DirectoryOf(state.PacketFileName);
    const std::filesystem::path packageFile = ToPath(state.PacketFileName);
    // The job and the bytes are captured by reference and must outlive the thread, which the
    // join() below ensures. The paths are copied.
    std::thread worker([&job, &bytes, format, pictureDir, packageFile] {
        // Called on the worker thread, so it only stores numbers and touches no widget. Returning
        // false asks the importer to stop, which comes back as EImportCancelled.
        const TImportProgress progress = [&job](std::size_t done, std::size_t total) {
            job.Done = done;
            job.Total = total;
            return !job.Cancel.load();
        };
        try {
            switch (format) {
                case TExchangeFormat::MoodleXml:
                    job.Imported =
                        ImportMoodleXml(bytes, pictureDir, job.Report, {{packageFile}, progress});
                    break;
                case TExchangeFormat::Gift:
                    job.Imported = ImportGift(GiftText(bytes, job.Report), job.Report, progress);
                    break;
                case TExchangeFormat::Aiken: {
                    std::string encoding;
                    job.Imported = ImportAiken(AikenText(bytes, encoding), job.Report, progress);
                    break;
                }
            }
        } catch (...) {
            // An exception that left the thread function would end the program, so it is kept here
            // and rethrown on the window's thread.
            job.Error = std::current_exception();
        }
        // Set last, after success and failure alike, because the polling timer closes the wait on
        // it.
        job.Finished = true;
    });
    {
        // The block's scope removes the progress window before any message box opens. The range 0
        // to 0 shows a busy bar until the importer reports a total.
        QProgressDialog progress(
            QStringLiteral("Импорт вопросов из файла «%1»...").arg(QFileInfo(*chosen).fileName()),
            QStringLiteral("Отмена"), 0, 0, parent);
        progress.setWindowTitle(Caption("Импорт вопросов"));
        progress.setWindowModality(Qt::WindowModal);
        // An import that ends within 400 ms shows no progress window.
        progress.setMinimumDuration(400);
        // With automatic closing and reset left on, reaching the maximum would hide the window
        // while the worker may still be finishing.
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumWidth(420);
        // Cancelling only raises the flag; the loop goes on until the worker has noticed it and
        // set Finished.
        QObject::connect(&progress, &QProgressDialog::canceled, [&job] { job.Cancel = true; });
        QEventLoop loop;
        QTimer poll;
        bool activated = false;
        // Runs on the window's thread, so it may update the dialog from the worker's counters.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (job.Finished) {
                loop.quit();
                return;
            }
            // Once shown, the window takes the keyboard, so Esc cancels.
            if (progress.isVisible() && !activated) {
                activated = true;
                progress.raise();
                progress.activateWindow();
            }
            // Read once, so the test and the maximum use the same value even if the worker changes
            // it meanwhile. Counts above INT_MAX are capped, since the progress bar takes int.
            const std::size_t total = job.Total;
            if (total > 0 &&
                progress.maximum() != static_cast<int>(std::min<std::size_t>(total, INT_MAX)))
                progress.setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
            if (total > 0)
                progress.setValue(static_cast<int>(std::min<std::size_t>(job.Done, INT_MAX)));
        });
        poll.start(30);
        // Skipped when the worker is already done; otherwise the timer ends the loop within about
        // 30 ms of the finish.
        if (!job.Finished) loop.exec();
    }
    // Must come before Error, Imported and Report are read: the join makes the worker's writes
    // visible here.
    worker.join();
    if (job.Error) {
        // Rethrown only to sort it by type: a cancel returns quietly, any other standard exception
        // is shown. The current package has not been touched at this point.
        try {
            std::rethrow_exception(job.Error);
        } catch (const EImportCancelled&) {
            return;  // the author asked for it: nothing changed, nothing to say
        } catch (const std::exception& e) {
            ShowError(state, parent, "Импорт вопросов",
                      refused + DefaultErrorText(QString::fromUtf8(e.what())));
            return;
        }
    }
    const TPacketInfo& imported = job.Imported;
    const TExchangeReport& report = job.Report;

    TPacketInfo& packet = *state.CurrentPacket;
    // The old count is both the place to insert, after the last question, and the base for the
    // total reported. With 12 questions and 5 in the file, they go in at 12 and the message gives
    // 17 - 12 = 5.
    const std::int32_t before = packet.Number;
    std::vector<TQuestProperties> added(imported.Questions.begin(), imported.Questions.end());
    // A file without usable questions adds no empty step to the undo history; the message then
    // reports 0 along with any notes.
    if (!added.empty()) {
        // One command for the whole file: one undo takes the import back.
        // The list selects the first new question and switches the commands
        // that need questions.
        PushInsertQuestions(state, forms, before, std::move(added),
                            QStringLiteral("импорт вопросов"));
        forms.frmQuestionList->treeQuestion->setFocus();
    }

    QString text = QStringLiteral("Импортировано вопросов: %1.").arg(packet.Number - before);
    // The report numbers questions as the file has them, not as the package will.
    if (!report.empty())
        text += QStringLiteral("\n\n") +
                NotesText(QStringLiteral("Не перенесено (номера вопросов — по файлу):"), report);
    state.Services.Messages->Show(parent, Caption("Импорт вопросов"), text,
                                  report.empty() ? TMsgIcon::Information : TMsgIcon::Warning, mbOK);
}

}  // namespace kvelta
