#pragma once
// Things a package can hold that load fine but will trouble a test: a
// question without text or with the weight 0 (a question added and never
// filled in), a select question whose right answer names no variant (so no
// student can ever be right) and picture files that will not show.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/packet.h"

namespace kvelta {

// UTF-8 warnings, each beginning with "question N: ". Bare picture names are
// looked up in `packageDir`, as the application does once it has opened the
// package there.
std::vector<std::string> CheckPacket(const TPacketInfo& packet,
                                     const std::filesystem::path& packageDir);
// The same warnings, each handed to `warn` as it is found, so that a package
// of many questions needs no list of them.
void CheckPacket(const TPacketInfo& packet, const std::filesystem::path& packageDir,
                 const std::function<void(const std::string&)>& warn);

}  // namespace kvelta
