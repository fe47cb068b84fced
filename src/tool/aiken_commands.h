#pragma once
// kvelta-tool import-aiken / export-aiken: single-choice questions to and
// from Aiken files, Moodle's simplest question format.

#include <string>
#include <vector>

namespace kvelta {

// `args` as given to kvelta-tool, the command first. Returns the exit status.
int AikenCommand(const std::vector<std::string>& args);

}  // namespace kvelta
