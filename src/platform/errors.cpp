/*
 * Builds the texts of the application's errors in UTF-8, ready to show. Values that come from the
 * model are converted from Windows-1251 on the way in, while a file name is taken as UTF-8
 * already.
 */
#include "platform/errors.h"

#include "platform/cp1251.h"

namespace kvelta {

EIndexError::EIndexError(std::int64_t index, std::int64_t length)
    : EKveltaError("Индекс списка вне допустимых пределов (" + std::to_string(index) + "), длина " +
                   std::to_string(length)),
      index_(index),
      length_(length) {}

namespace {

// Built by appending: GCC 12 warns falsely about "'" + std::string.
std::string Quoted(const std::string& cp1251Value, const char* tail) {
    // Only the opening quote is added here; `tail` must begin with the closing one.
    std::string message = "'";
    message += Cp1251ToUtf8(cp1251Value);
    message += tail;
    return message;
}

}  // namespace

std::string InvalidIntegerMessage(const std::string& cp1251Value) {
    return Quoted(cp1251Value, "' is not a valid integer value");
}

std::string InvalidFloatMessage(const std::string& cp1251Value) {
    return Quoted(cp1251Value, "' is not a valid floating point value");
}

std::string UnableToWriteMessage(const std::string& utf8FileName) {
    return "Unable to write to " + utf8FileName;
}

}  // namespace kvelta
