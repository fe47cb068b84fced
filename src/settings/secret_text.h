#pragma once
// Passwords between a password field and the store. The plain text is kept
// only as long as the hash or the comparison needs it and is wiped after.

#include <QString>
#include <optional>
#include <string>

#include "platform/secret_string.h"

class QLineEdit;

namespace kvelta {

// The 8-bit bytes of a typed password, or nothing when it holds a character
// Windows-1251 cannot store (no stored password can contain one).
std::optional<std::string> PasswordBytes(const QString& text);

// Each typed character of a password field is shown as "*".
void ShowTypedAsStars(QLineEdit* field);

// Empties a password field, its undo history included.
void ClearPasswordField(QLineEdit* field);

}  // namespace kvelta
