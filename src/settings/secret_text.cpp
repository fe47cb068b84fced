/*
 * Converts typed password text to the single-byte form used for checking, and sets up and empties
 * the field it is typed in.
 */
#include "settings/secret_text.h"

#include <sodium.h>

#include <QByteArray>
#include <QLineEdit>

#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {

std::optional<std::string> PasswordBytes(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    std::optional<std::string> bytes;
    try {
        bytes = Utf8ToCp1251(std::string_view(utf8.constData(), utf8.size()));
    } catch (const EEncodingError&) {
        bytes.reset();
    }
    // Both outcomes reach this line because the encoding error is caught above, so the UTF-8 copy
    // is overwritten before its buffer is freed.
    sodium_memzero(utf8.data(), utf8.size());
    return bytes;
}

void ShowTypedAsStars(QLineEdit* field) {
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void ClearPasswordField(QLineEdit* field) {
    // setText, unlike clear(), also drops the undo history that would keep the text.
    field->setText(QString());
}

}  // namespace kvelta
