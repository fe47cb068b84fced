#pragma once
// `kvelta-server teacher add|remove|list`: the console side of teachers'
// own accounts on a school server.

#include <filesystem>
#include <string>
#include <vector>

namespace kvelta::server {

// `args` are what follows "teacher"; `data` the service's folder unless
// --data names another. Returns the exit status (0 done, 1 failed, 2 usage).
int RunTeacherCommand(const std::vector<std::string>& args, std::filesystem::path data);

}  // namespace kvelta::server
