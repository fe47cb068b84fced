#pragma once
// Things a package can hold that load fine but will trouble a test: a select
// question whose right answer names no variant (so no student can ever be
// right) and picture files that will not show.

#include <filesystem>
#include <string>
#include <vector>

#include "model/packet.h"

namespace kvelta {

// UTF-8 warnings, each beginning with "question N: ". Bare picture names are
// looked up in `packageDir`, as the application does once it has opened the
// package there.
std::vector<std::string> CheckPacket(const TPacketInfo& packet,
                                     const std::filesystem::path& packageDir);

}  // namespace kvelta
