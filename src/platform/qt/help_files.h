#pragma once
// Where a help file named by the program is found on this system, and how
// its bytes are read: help pages come with packages from strangers.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kvelta {

// The largest help page and the most a page may load besides (pictures,
// style sheets): far above any real hint, far below what hurts.
inline constexpr qint64 kMaxHelpPageBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxHelpResourceBytes = 64 * 1024 * 1024;

// The document to show for `file`: the file itself when it exists and is not
// a ".hlp" file, otherwise its ".html" or ".htm" sibling (the extension in
// any letter case). Nothing when there is none, and nothing for a name with
// a ".." part: a hint names a file in its folder or below, never above.
std::optional<QString> ResolveHelpFile(const QString& file);

// A help file `name` (as a package writes it, "\" or "/" between folders)
// looked up in `folder`. A name that climbs out with ".." keeps it, so that
// ResolveHelpFile reports it missing; an absolute name is taken inside `folder`.
QString HelpFileInFolder(const QString& folder, const QString& name);

// Whether `file` lies inside the folder `canonicalFolder` (or below), with
// symbolic links followed: a link inside that points outside is outside.
bool IsInsideFolder(const QString& file, const QString& canonicalFolder);

// The bytes of a regular file of at most `maxBytes`, opened without waiting
// (a FIFO or a device in its place must not hang the program); nothing for
// anything else.
std::optional<QByteArray> ReadRegularFile(const QString& file, qint64 maxBytes);

}  // namespace kvelta
