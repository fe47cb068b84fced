/*
 * Turns errors into message box text and shows it through the services' Messages with one OK
 * button. The exception overload picks out EWriteError for the longer sentence about a file; other
 * errors pass to the string overload by their what() text, read as UTF-8.
 */
#include "ui/error_display.h"

#include "platform/errors.h"
#include "platform/qt/ui_services.h"

namespace kvelta {

QString DefaultErrorText(const QString& message) {
    // Compares code units: a letter or digit gets a stop, while "!" and ")" come before "." and
    // stay last.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void ShowDefaultError(TServices& services, QWidget* parent, const QString& message) {
    services.Messages->Show(parent, QStringLiteral("Квелта"), DefaultErrorText(message),
                            TMsgIcon::Error, mbOK);
}

QString WriteErrorText(const EWriteError& error) {
    const QString what = QString::fromUtf8(error.what());
    if (error.File().empty()) return DefaultErrorText(what);
    QString system = what;
    if (!error.SystemReason().empty())
        system += QStringLiteral(": ") + QString::fromUtf8(error.SystemReason());
    // Both values go into one arg call, so a "%2" within the file's name stays as it is.
    return QStringLiteral(
               "Не удалось записать файл «%1». Проверьте, что на диске есть свободное "
               "место и что в папку и в файл можно записывать (не только для чтения), "
               "затем повторите. Сообщение системы: %2")
        .arg(QString::fromUtf8(error.File()), DefaultErrorText(system));
}

void ShowDefaultError(TServices& services, QWidget* parent, const std::exception& error) {
    if (const auto* write = dynamic_cast<const EWriteError*>(&error)) {
        services.Messages->Show(parent, QStringLiteral("Квелта"), WriteErrorText(*write),
                                TMsgIcon::Error, mbOK);
        return;
    }
    ShowDefaultError(services, parent, QString::fromUtf8(error.what()));
}

}  // namespace kvelta
