#pragma once
// Where a help file named by the program is found on this system.

#include <QString>
#include <optional>

namespace kvelta {

// The document to show for `file`: the file itself when it exists and is not
// a ".hlp" file, otherwise its ".html" or ".htm" sibling (the extension in
// any letter case). Nothing when there is none.
std::optional<QString> ResolveHelpFile(const QString& file);

}  // namespace kvelta
