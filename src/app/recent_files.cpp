/*
 * Keeps a short list of file names in memory and mirrors it to a text file: the constructor reads
 * it once, and each change rewrites it whole.
 */
#include "app/recent_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kvelta {

TRecentFiles::TRecentFiles(QString storeFile) : storeFile_(std::move(storeFile)) {
    QFile file(storeFile_);
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        // Repeats and surplus lines are skipped: of ten different names in the file, the first
        // eight are kept.
        if (!name.isEmpty() && !names_.contains(name) && names_.size() < MaxRecentFiles)
            names_.push_back(name);
    }
}

void TRecentFiles::Add(const QString& fileName) {
    const QString name = QFileInfo(fileName).absoluteFilePath();
    names_.removeAll(name);
    names_.prepend(name);
    while (names_.size() > MaxRecentFiles) names_.removeLast();
    Write();
}

void TRecentFiles::Remove(const QString& fileName) {
    // Matches the name exactly as stored, without making it absolute as Add does; an unknown name
    // causes no write.
    if (names_.removeAll(fileName) > 0) Write();
}

QString TRecentFiles::LastFolder() const {
    return names_.isEmpty() ? QString() : QFileInfo(names_.front()).path();
}

void TRecentFiles::Write() const {
    // The list is a convenience: a folder that takes no file loses it, nothing else.
    QDir().mkpath(QFileInfo(storeFile_).path());
    QSaveFile file(storeFile_);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (const QString& name : names_) file.write(name.toUtf8() + '\n');
    // Only commit replaces the old list.
    file.commit();
}

}  // namespace kvelta
