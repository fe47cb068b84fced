#pragma once
// kvelta-tool's commands on a results store: store init|sync|import|export
// and report --store.

#include <string>
#include <vector>

namespace kvelta {

// args[0] is "store".
int StoreCommand(const std::vector<std::string>& args);
// args[0] is "report"; called when --store is among them.
int ReportFromStore(const std::vector<std::string>& args);

}  // namespace kvelta
