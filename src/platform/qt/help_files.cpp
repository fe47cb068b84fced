#include "platform/qt/help_files.h"

#include <QDir>
#include <QFileInfo>

namespace kvelta {

namespace {

// A name in `dir` that matches `name` when letter case is ignored: help files
// brought from other systems often differ from their references in case.
std::optional<QString> FindInDirectory(const QDir& dir, const QString& name) {
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return std::nullopt;
}

}  // namespace

std::optional<QString> ResolveHelpFile(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    const QFileInfo info(file);
    const QDir dir = info.dir();
    const bool isHlp = info.suffix().compare(QStringLiteral("hlp"), Qt::CaseInsensitive) == 0;
    if (!isHlp) {
        if (info.isFile()) return info.filePath();
        return FindInDirectory(dir, info.fileName());
    }
    const QString base = info.completeBaseName();
    for (const char* extension : {".html", ".htm"})
        if (auto found = FindInDirectory(dir, base + QString::fromLatin1(extension))) return found;
    return std::nullopt;
}

}  // namespace kvelta
