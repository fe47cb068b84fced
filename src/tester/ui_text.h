#pragma once
// Model texts are Windows-1251 bytes, the windows show Unicode. These helpers
// move texts between the two for the testing windows, and keep the student
// from typing a character the log file and the answer check could not hold.

#include <QString>
#include <QValidator>
#include <string>

namespace kvelta {

// Every Windows-1251 byte has a Unicode character, so this never fails.
QString UiText(const std::string& cp1251);

// Throws EEncodingError for a character Windows-1251 cannot hold.
std::string ModelText(const QString& text);

// Refuses input holding a character Windows-1251 cannot hold, so whatever
// the student types can be judged and written to the log unchanged.
class TCp1251Validator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace kvelta
