#pragma once
// Keeps the student from typing a character that Windows-1251 cannot hold,
// so whatever is typed can be judged and written to the log unchanged.

#include <QValidator>

namespace kvelta {

class TCp1251Validator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace kvelta
