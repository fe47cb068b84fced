#include "ui/error_display.h"

#include "platform/qt/ui_services.h"

namespace kvelta {

QString DefaultErrorText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void ShowDefaultError(TServices& services, QWidget* parent, const QString& message) {
    services.Messages->Show(parent, QStringLiteral("Квелта"), DefaultErrorText(message),
                            TMsgIcon::Error, mbOK);
}

void ShowDefaultError(TServices& services, QWidget* parent, const std::exception& error) {
    ShowDefaultError(services, parent, QString::fromUtf8(error.what()));
}

}  // namespace kvelta
