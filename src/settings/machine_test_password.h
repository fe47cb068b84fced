#pragma once
// The test password a machine may hold for its sealed packages, so that a
// class's computers open the day's test without a proctor typing it on each.
//
// It is a secret in the clear (a key is derived from it), so it does not go
// into the machine policy, which every account reads. It has a file of its
// own beside the policy, written only by root, readable only by root and one
// group: the exam account's. The trade-off, said in the documentation: anyone
// who gets a shell as a member of that group can read it; the kiosk session
// gives none.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kvelta {

// "test-password" beside the machine policy (beside `policyFile` for the
// tool, which is told where the policy is).
std::filesystem::path MachineTestPasswordFile();
std::filesystem::path TestPasswordFileBeside(const std::filesystem::path& policyFile);

// What `file` holds, for `policy show`, never the password itself.
enum class THeldPasswordState {
    Absent,      // no file: the proctor types the password
    Usable,      // the program uses it
    Exposed,     // others may read it, or others than root change it: not used
    Unreadable,  // this account may not read it (not a member of its group)
    Damaged,     // not a regular file, empty, or too long for a password
};
struct THeldPasswordInfo {
    THeldPasswordState State = THeldPasswordState::Absent;
    unsigned Mode = 0;
    gid_t Group = 0;
};
THeldPasswordInfo DescribeHeldTestPassword(const std::filesystem::path& file);

// The held password when the file is there and safe to use (see Usable);
// otherwise none, and the program asks as it would without one.
std::optional<std::string> ReadHeldTestPassword(const std::filesystem::path& file);

// Replaces the file atomically: mode 0640, owner root, group `group`.
// Throws EWriteError when it cannot; the old file then stays.
void WriteHeldTestPassword(const std::filesystem::path& file, const std::string& password,
                           gid_t group);

// Removes the file; true when it was there.
bool RemoveHeldTestPassword(const std::filesystem::path& file);

}  // namespace kvelta
