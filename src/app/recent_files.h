#pragma once
// "Недавние файлы": the packages last opened or saved, newest first, kept in
// the user's data folder (recent-files.txt, UTF-8, one full name a line).

#include <QString>
#include <QStringList>

namespace kvelta {

inline constexpr int MaxRecentFiles = 8;

class TRecentFiles {
public:
    // The list kept in `storeFile`; an unreadable file is an empty list.
    explicit TRecentFiles(QString storeFile);

    const QStringList& Names() const { return names_; }
    // Puts `fileName` (made absolute) first, dropping its older place and
    // whatever falls beyond MaxRecentFiles, and writes the list.
    void Add(const QString& fileName);
    void Remove(const QString& fileName);
    // The folder of the newest entry ("" for an empty list).
    QString LastFolder() const;

private:
    void Write() const;

    QString storeFile_;
    QStringList names_;
};

}  // namespace kvelta
