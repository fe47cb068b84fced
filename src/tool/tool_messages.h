#pragma once
// What every kvelta-tool command writes to standard error the same way.

#include <exception>
#include <string>

#include "exchange/exchange_text.h"

namespace kvelta {

// The error as the application's message box shows it: its own text with the
// closing full stop that the default error display adds.
std::string AsShown(const std::exception& e);

// An exchange's notes, one "NAME: warning: ..." line each.
void PrintReport(const std::string& name, const TExchangeReport& report);

}  // namespace kvelta
