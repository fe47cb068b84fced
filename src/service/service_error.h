#pragma once
// A refused request: a stable code for programs, a Russian message for
// people, and the HTTP status it is answered with. Nothing was changed.

#include <stdexcept>
#include <string>

namespace kvelta::service {

class TServiceError : public std::runtime_error {
public:
    TServiceError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), Status(status), Code(std::move(code)) {}
    int Status;
    std::string Code;
};

}  // namespace kvelta::service
