/*
 * Makes icons from the pictures under ":/icons", with the desktop theme's own icon preferred where
 * one is asked for by name. The tree and question type images are built at the first call that
 * needs them and handed out as shared copies.
 */
#include "ui/icons.h"

#include <QFile>
#include <QString>
#include <iterator>

namespace kvelta {

QIcon ThemedIcon(const char* themeName) {
    const QString name = QString::fromLatin1(themeName);
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    // With no bundled file the fallback has to be a null icon, which a QIcon made from a missing
    // path need not be.
    QIcon fallback = QFile::exists(bundled) ? QIcon(bundled) : QIcon();
    return QIcon::fromTheme(name, fallback);
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/icons/kvelta.svg")); }

QIcon TreeImage(int index) {
    // Our own pictures here: the tree reads better when they match each other.
    static const QIcon package(QStringLiteral(":/icons/package.svg"));
    static const QIcon question(QStringLiteral(":/icons/question.svg"));
    return index == 0 ? package : question;
}

QIcon QuestionTypeImage(int type) {
    static const QIcon images[] = {
        QIcon(QStringLiteral(":/icons/type-select-text.svg")),
        QIcon(QStringLiteral(":/icons/type-select-picture.svg")),
        QIcon(QStringLiteral(":/icons/type-completion.svg")),
        QIcon(QStringLiteral(":/icons/type-matching.svg")),
        QIcon(QStringLiteral(":/icons/type-sequence.svg")),
        QIcon(QStringLiteral(":/icons/type-several-right.svg")),
    };
    // The array position is the type's number: 2 gives the completion image, while -1 or 6 falls
    // back to the question image.
    if (type < 0 || type >= static_cast<int>(std::size(images))) return TreeImage(1);
    return images[type];
}

}  // namespace kvelta
