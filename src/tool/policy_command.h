#pragma once
// `kvelta-tool policy show|set`: the machine's options store, for the
// administrator of a classroom. Kept apart from the tool's main file and free
// of the terminal, so that tests run it on a file of their own.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kvelta {

struct TPolicyIo {
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    // Asks for a secret without showing it; nothing when there is no terminal.
    std::function<std::optional<std::string>(const std::string& prompt)> AskSecret;
};

// `args` are the words after "policy". `mayWrite`: whether this account may
// change the machine's store (root). Returns the tool's exit status: 0 done,
// 1 refused or failed, 2 wrong usage.
int RunPolicyCommand(const std::vector<std::string>& args, const std::filesystem::path& file,
                     bool mayWrite, TPolicyIo& io);

// Reads a line from the terminal with echo off (UTF-8 as typed).
std::optional<std::string> AskSecretOnTerminal(const std::string& prompt);

}  // namespace kvelta
