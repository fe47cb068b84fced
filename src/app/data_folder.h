#pragma once
// Where the program keeps the files it writes for itself: test.log,
// test-results.csv and results.sqlite in one fixed folder per computer (the
// folder the machine policy names in "DataFolder", else the application's
// data folder, ~/.local/share/kvelta), and the recovery copies in the
// user's own data folder. Not the folder the program happened to be started
// from, where every start from another folder began a new log.

#include <QString>
#include <QStringList>

class QWidget;

namespace kvelta {

struct TAppState;
struct TOptions;

// The user's own data folder (QStandardPaths::AppDataLocation).
QString UserDataFolder();
// The folder of the results files, as the options name it.
QString ResultsFolder(const TOptions& options);
// The recovery copies: always the user's own, never a shared policy folder.
QString RecoveryFolder();

// The results files that are moved along: the log, the journal and the
// results store with SQLite's companions.
QStringList ResultsFileNames();

struct TMovedFiles {
    QStringList Moved;  // file names now in the new folder
    QStringList Left;   // names the new folder already had: left where they were
};
// Moves the results files found in `from` into `to` (creating it), never
// over a file `to` already has. Nothing happens when both are one folder.
TMovedFiles MoveResultsFiles(const QString& from, const QString& to);

// Points LogFileName (and with it the journal and the store) into the
// results folder, moving the files a run before left in the start folder,
// and tells the author once when it moved any.
void UseResultsFolder(TAppState& state, QWidget* parent);

}  // namespace kvelta
