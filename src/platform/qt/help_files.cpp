/*
 * Finds the help file meant by a name, tests whether a path lies in a folder, and reads a file
 * under a size limit. A package's name is joined to its folder by HelpFileInFolder, and
 * ResolveHelpFile then looks for a matching file on disk. The folder test and the read are
 * separate steps: ReadRegularFile knows nothing of folders, so a caller that needs both must call
 * IsInsideFolder first. The functions share no state and report failure by an empty result or
 * false.
 */
#include "platform/qt/help_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace kvelta {

namespace {

// Only a whole part counts: "a\..\b.htm" climbs, "a..b.htm" does not.
bool Climbs(const QString& name) {
    QString normal = name;
    normal.replace(u'\\', u'/');
    return normal.split(u'/').contains(QStringLiteral(".."));
}

// A name in `dir` that matches `name` when letter case is ignored: help files
// brought from other systems often differ from their references in case.
std::optional<QString> FindInDirectory(const QDir& dir, const QString& name) {
    // The exact name goes first, so where "Help.htm" and "help.htm" both exist the one asked for
    // wins.
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return std::nullopt;
}

}  // namespace

std::optional<QString> ResolveHelpFile(const QString& file) {
    if (file.isEmpty() || Climbs(file)) return std::nullopt;
    const QFileInfo info(file);
    const QDir dir = info.dir();
    const bool isHlp = info.suffix().compare(QStringLiteral("hlp"), Qt::CaseInsensitive) == 0;
    if (!isHlp) {
        if (info.isFile()) return info.filePath();
        return FindInDirectory(dir, info.fileName());
    }
    // Only the last extension is dropped: "topic.v2.HLP" looks for "topic.v2.html", then
    // "topic.v2.htm".
    const QString base = info.completeBaseName();
    for (const char* extension : {".html", ".htm"})
        if (auto found = FindInDirectory(dir, base + QString::fromLatin1(extension))) return found;
    return std::nullopt;
}

QString HelpFileInFolder(const QString& folder, const QString& name) {
    QString normal = name;
    normal.replace(u'\\', u'/');
    const QString joined = folder + u'/' + normal;
    // cleanPath would fold "a/../b.htm" into "b.htm" and hide the ".." from ResolveHelpFile, so a
    // climbing name is returned uncleaned.
    return Climbs(normal) ? joined : QDir::cleanPath(joined);
}

bool IsInsideFolder(const QString& file, const QString& canonicalFolder) {
    if (canonicalFolder.isEmpty()) return false;
    // The canonical path of a file that does not exist is empty, so a missing file counts as
    // outside.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    // Without the closing slash "/help2/a.htm" would pass as inside "/help".
    const QString prefix =
        canonicalFolder.endsWith(u'/') ? canonicalFolder : canonicalFolder + u'/';
    return canonical.startsWith(prefix);
}

std::optional<QByteArray> ReadRegularFile(const QString& file, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(file);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct TCloser {
        int fd;
        ~TCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asked of the open descriptor, not of the name, so the file checked is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) return std::nullopt;
    // Read up to one byte beyond the limit: a file that grew meanwhile is refused too.
    QByteArray bytes;
    // The spare byte leaves room for the read that returns 0: a file of 100 bytes fills 100 of 101
    // and ends without growing the buffer.
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) return std::nullopt;
            bytes.resize(qMin<qint64>(bytes.size() + 65536, maxBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        have += n;
    }
    if (have > maxBytes) return std::nullopt;
    bytes.resize(have);
    return bytes;
}

}  // namespace kvelta
