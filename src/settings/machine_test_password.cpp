#include "settings/machine_test_password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/secret_string.h"
#include "settings/registry.h"

namespace kvelta {

namespace {

// Longer than any password a person types; a bigger file is not one.
constexpr off_t MostBytes = 1024;

struct TOpenedFile {
    int Fd = -1;
    struct stat Stat {};
    ~TOpenedFile() {
        if (Fd >= 0) ::close(Fd);
    }
};

// Opens `file` and classifies it; `opened.Fd` is valid only when Usable.
THeldPasswordState Classify(const std::filesystem::path& file, TOpenedFile& opened) {
    opened.Fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened.Fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return THeldPasswordState::Absent;
        struct stat st {};
        if (errno == EACCES && ::stat(file.c_str(), &st) == 0) {
            opened.Stat = st;
            return THeldPasswordState::Unreadable;
        }
        return THeldPasswordState::Damaged;
    }
    if (::fstat(opened.Fd, &opened.Stat) != 0 || !S_ISREG(opened.Stat.st_mode) ||
        opened.Stat.st_size <= 0 || opened.Stat.st_size > MostBytes)
        return THeldPasswordState::Damaged;
    // Others may do nothing with it, the group may only read, and only root
    // (or this account, which could hold the password anyway) may own it.
    const mode_t mode = opened.Stat.st_mode;
    const uid_t owner = opened.Stat.st_uid;
    if ((mode & 0007) != 0 || (mode & 0020) != 0 || (owner != 0 && owner != ::geteuid()))
        return THeldPasswordState::Exposed;
    return THeldPasswordState::Usable;
}

// The password: the first line, as `policy set --password-stdin` reads it.
std::optional<std::string> ReadPassword(int fd) {
    std::string bytes(static_cast<std::size_t>(MostBytes) + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    std::size_t end = 0;
    while (end < have && bytes[end] != '\n') ++end;
    std::string password(bytes.data(), end > 0 && bytes[end - 1] == '\r' ? end - 1 : end);
    Wipe(bytes);
    if (have > static_cast<std::size_t>(MostBytes) || password.empty()) {
        Wipe(password);
        return std::nullopt;
    }
    return password;
}

}  // namespace

std::filesystem::path TestPasswordFileBeside(const std::filesystem::path& policyFile) {
    return policyFile.parent_path() / "test-password";
}

std::filesystem::path MachineTestPasswordFile() {
    return TestPasswordFileBeside(MachineRegistryFile());
}

THeldPasswordInfo DescribeHeldTestPassword(const std::filesystem::path& file) {
    TOpenedFile opened;
    THeldPasswordInfo info;
    info.State = Classify(file, opened);
    info.Mode = opened.Stat.st_mode & 07777;
    info.Group = opened.Stat.st_gid;
    // A file of the right size may still hold no password.
    if (info.State == THeldPasswordState::Usable) {
        std::optional<std::string> held = ReadPassword(opened.Fd);
        if (!held) info.State = THeldPasswordState::Damaged;
        Wipe(held);
    }
    return info;
}

std::optional<std::string> ReadHeldTestPassword(const std::filesystem::path& file) {
    TOpenedFile opened;
    if (Classify(file, opened) != THeldPasswordState::Usable) return std::nullopt;
    return ReadPassword(opened.Fd);
}

void WriteHeldTestPassword(const std::filesystem::path& file, const std::string& password,
                           gid_t group) {
    TSecretString line;
    line.Text = password + "\n";
    WriteFileAtomically(file, line.Text, 0640, true, group);
}

bool RemoveHeldTestPassword(const std::filesystem::path& file) {
    std::error_code error;
    const bool removed = std::filesystem::remove(file, error);
    if (error) throw EWriteError("Unable to remove " + file.string());
    return removed;
}

}  // namespace kvelta
