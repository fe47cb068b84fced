/*
 * Passes text through UTF-8 on its way between Windows-1251 model strings and QString, and judges
 * typed input by that same UTF-8 form.
 */
#include "tester/ui_text.h"

#include "platform/cp1251.h"

namespace kvelta {

QString UiText(const std::string& cp1251) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

std::string ModelText(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

QValidator::State TCp1251Validator::validate(QString& input, int& /*pos*/) const {
    return FirstUnencodable(input.toStdString()) ? Invalid : Acceptable;
}

}  // namespace kvelta
