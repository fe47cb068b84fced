/*
 * Ends error texts as sentences and writes exchange notes to standard error.
 */
#include "tool/tool_messages.h"

#include <iostream>

namespace kvelta {

std::string AsShown(const std::exception& e) {
    std::string text = e.what();
    // An empty text becomes a lone ".", and back() is not called on it.
    if (text.empty() || (text.back() != '.' && text.back() != '!' && text.back() != '?'))
        text += '.';
    return text;
}

void PrintReport(const std::string& name, const TExchangeReport& report) {
    for (const std::string& note : report) std::cerr << name << ": warning: " << note << '\n';
}

}  // namespace kvelta
