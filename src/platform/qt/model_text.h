#pragma once
// Between the model's Windows-1251 strings and the windows' Unicode text, and
// from a file name in a window to a path the core opens.

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

#include "platform/cp1251.h"

namespace kvelta {

inline QString FromModel(const std::string& cp1251) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

// Throws EEncodingError naming the first character Windows-1251 cannot hold.
inline std::string ToModel(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

inline std::filesystem::path ToPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

}  // namespace kvelta
