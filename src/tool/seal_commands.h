#pragma once
// kvelta-tool seal / unseal / dump of a sealed package (.tstx).

#include <filesystem>
#include <string>
#include <vector>

namespace kvelta {

// True for the commands this file runs: seal, unseal, and dump of a file that
// is a sealed package.
bool IsSealCommand(const std::vector<std::string>& args);

// Runs one of them; `args` starts with the command name. Returns the exit status.
int RunSealCommand(const std::vector<std::string>& args);

}  // namespace kvelta
