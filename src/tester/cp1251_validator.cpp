/*
 * Judges the whole text at each call: Acceptable or Invalid, without an Intermediate state.
 */
#include "tester/cp1251_validator.h"

#include "platform/cp1251.h"

namespace kvelta {

QValidator::State TCp1251Validator::validate(QString& input, int& /*pos*/) const {
    return FirstUnencodable(input.toStdString()) ? Invalid : Acceptable;
}

}  // namespace kvelta
