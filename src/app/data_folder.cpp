/*
 * Chooses the folder for the results files and brings along those left in the start folder.
 * UseResultsFolder() ties the steps together: it resolves the folder from the options, moves the
 * files, points the log's name there and reports a move. It needs the options read and StartDir
 * still naming the folder the program was started from.
 */
#include "app/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/qt/model_text.h"
#include "ui/app_state.h"
#include "ui/application_title.h"

namespace kvelta {

namespace {

// canonicalFilePath() resolves links and dots, so two spellings of one folder compare equal. It is
// empty for a path that does not exist, and such a path equals nothing.
bool SameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

QString UserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ResultsFolder(const TOptions& options) {
    if (!options.DataFolder.empty()) return QDir::cleanPath(FromModel(options.DataFolder));
    return UserDataFolder();
}

QString RecoveryFolder() { return UserDataFolder() + QStringLiteral("/recovery"); }

QStringList ResultsFileNames() {
    return {QStringLiteral("test.log"),           QStringLiteral("test-results.csv"),
            QStringLiteral("results.sqlite"),     QStringLiteral("results.sqlite-wal"),
            QStringLiteral("results.sqlite-shm"), QStringLiteral("results.sqlite-journal")};
}

TMovedFiles MoveResultsFiles(const QString& from, const QString& to) {
    TMovedFiles result;
    // Created before the comparison, since a missing folder has no canonical path. The folder is
    // thus made even when there is nothing to move.
    QDir().mkpath(to);
    if (from.isEmpty() || SameFolder(from, to)) return result;
    const QDir source(from), target(to);
    for (const QString& name : ResultsFileNames()) {
        const QString old = source.filePath(name);
        if (!QFileInfo(old).isFile()) continue;
        const QString moved = target.filePath(name);
        // With a test.log in both folders, the name goes to Left and both files stay untouched;
        // the other files are still tried.
        if (QFileInfo::exists(moved)) {
            result.Left.push_back(name);
            continue;
        }
        // A rename where it can, else a copy and the old one removed.
        if (QFile::rename(old, moved)) result.Moved.push_back(name);
    }
    return result;
}

void UseResultsFolder(TAppState& state, QWidget* parent) {
    const QString folder = ResultsFolder(state.ProgramOptions);
    const TMovedFiles files = MoveResultsFiles(state.StartDir, folder);
    state.LogFileName = QDir(folder).filePath(QStringLiteral("test.log"));
    // The log's name is already set above, so leaving here skips the message and nothing else. A
    // start that finds no files to move stays silent.
    if (files.Moved.isEmpty()) return;
    QString text =
        QStringLiteral(
            "Результаты тестов теперь хранятся в папке «%1». Из папки «%2» "
            "туда перенесены файлы: %3.")
            .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(state.StartDir),
                 files.Moved.join(QStringLiteral(", ")));
    if (!files.Left.isEmpty())
        text += QStringLiteral(
                    "\n\nФайлы %1 остались на старом месте: в новой папке такие уже "
                    "есть. Если они нужны, объедините их вручную.")
                    .arg(files.Left.join(QStringLiteral(", ")));
    state.Services.Messages->Show(parent, QString::fromUtf16(ApplicationTitle), text,
                                  TMsgIcon::Information, mbOK);
}

}  // namespace kvelta
