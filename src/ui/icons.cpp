#include "ui/icons.h"

#include <QFile>
#include <QString>

namespace kvelta {

QIcon ThemedIcon(const char* themeName) {
    const QString name = QString::fromLatin1(themeName);
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    QIcon fallback = QFile::exists(bundled) ? QIcon(bundled) : QIcon();
    return QIcon::fromTheme(name, fallback);
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/icons/kvelta.svg")); }

QIcon TreeImage(int index) {
    // Our own pictures here: the tree reads better when they match each other.
    return QIcon(index == 0 ? QStringLiteral(":/icons/package.svg")
                            : QStringLiteral(":/icons/question.svg"));
}

}  // namespace kvelta
