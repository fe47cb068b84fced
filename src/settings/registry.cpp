#include "settings/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/errors.h"
#include "platform/file_ops.h"

#ifndef KVELTA_MACHINE_REGISTRY_FILE
#define KVELTA_MACHINE_REGISTRY_FILE "/etc/kvelta/registry.ini"
#endif

namespace kvelta {

namespace {

constexpr const char* RootKeyName = "HKEY_LOCAL_MACHINE";

std::filesystem::path& MachineFileOverride() {
    static std::filesystem::path file;
    return file;
}

// The nearest directory that exists at or above `path`: where a missing
// store and its folders would be created.
std::filesystem::path ExistingAncestor(std::filesystem::path path) {
    while (!path.empty()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return path;
        if (path == path.parent_path()) break;
        path = path.parent_path();
    }
    return ".";
}

std::string StoreMessage(const std::filesystem::path& file, const char* what) {
    return "Хранилище настроек " + file.string() + " " + what +
           ". Программа не может узнать, кому что разрешено, и не запускается. "
           "Обратитесь к администратору компьютера.";
}

std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return ".";
}

// A value the classic read would change (blanks at its ends, a pair of
// enclosing quotes) goes inside double quotes, which that read removes again.
std::string Quoted(const std::string& value) {
    if (value.empty()) return value;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front();
    return blank(value.front()) || blank(value.back()) || enclosed ? "\"" + value + "\"" : value;
}

}  // namespace

std::filesystem::path DefaultRegistryFile() {
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        std::filesystem::path candidate(config);
        if (candidate.is_absolute()) base = candidate;
    }
    if (base.empty()) base = HomeDirectory() / ".config";
    return base / "kvelta" / "registry.ini";
}

std::filesystem::path MachineRegistryFile() {
    const std::filesystem::path& override = MachineFileOverride();
    return override.empty() ? std::filesystem::path(KVELTA_MACHINE_REGISTRY_FILE) : override;
}

void SetMachineRegistryFileForTesting(std::filesystem::path file) {
    MachineFileOverride() = std::move(file);
}

bool MachineRegistryExists() {
    struct stat st {};
    // lstat: a link to nowhere in its place is there too, and is then an error.
    return ::lstat(MachineRegistryFile().c_str(), &st) == 0 ||
           (errno != ENOENT && errno != ENOTDIR);
}

std::unique_ptr<TIniRegistry> OpenOptionsStore() {
    if (MachineRegistryExists())
        return std::make_unique<TIniRegistry>(MachineRegistryFile(), TIniRegistry::TScope::Machine);
    return std::make_unique<TIniRegistry>(DefaultRegistryFile(), TIniRegistry::TScope::Account);
}

TIniRegistry::TIniRegistry(std::filesystem::path file, TScope scope)
    : file_(std::move(file)), scope_(scope) {}

bool TIniRegistry::CanWrite() {
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return false;
        // The file is replaced by a rename, so its directory must take a new entry too.
        std::filesystem::path directory = file_.parent_path();
        if (directory.empty()) directory = ".";
        return ::access(file_.c_str(), W_OK) == 0 && ::access(directory.c_str(), W_OK | X_OK) == 0;
    }
    if (errno != ENOENT) return false;
    // A link to nowhere is not a missing store: nothing may be put through it.
    if (::lstat(file_.c_str(), &st) == 0) return false;
    const std::filesystem::path ancestor = ExistingAncestor(file_.parent_path());
    return ::access(ancestor.c_str(), W_OK | X_OK) == 0;
}

bool TIniRegistry::OpenKey(const std::string& keyPath, bool create) {
    open_ = false;
    dirty_ = false;
    std::string path = keyPath;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    section_ = std::string(RootKeyName) + "\\" + path;

    struct stat st {};
    bool exists = ::stat(file_.c_str(), &st) == 0;
    if (!exists) {
        // Nothing there (or a folder on the way is a plain file): no store yet.
        if (errno != ENOENT && errno != ENOTDIR)
            throw EDamagedFile(StoreMessage(file_, "недоступно"));
        struct stat link {};
        if (::lstat(file_.c_str(), &link) == 0)
            throw EDamagedFile(StoreMessage(file_, "указывает на несуществующий файл"));
    } else if (!S_ISREG(st.st_mode)) {
        // A folder or a pipe put in its place must not read as "no options".
        throw EDamagedFile(StoreMessage(file_, "не является обычным файлом"));
    }
    if (!exists && !create) return false;
    try {
        // Only the key's section is ever looked up: the others, however many,
        // are carried over as text.
        profile_ = exists ? TPrivateProfile::Load(file_, TPrivateProfile::OnlySection(section_))
                          : TPrivateProfile{};
    } catch (const std::exception&) {
        // An unreadable store is never replaced (its other sections would be
        // lost), nor read as empty.
        throw EDamagedFile(StoreMessage(file_, "не читается"));
    }
    if (!create && !profile_.HasSection(section_)) return false;
    open_ = true;
    return true;
}

std::optional<std::string> TIniRegistry::ReadString(const std::string& name) {
    if (!open_) return std::nullopt;
    if (!profile_.RawValue(section_, name)) return std::nullopt;
    // Classic INI reading, as an administrator preparing the file expects:
    // blanks around "=" do not count, quotes keep blanks that should.
    return profile_.ReadString(section_, name, "");
}

void TIniRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!open_) return;
    profile_.WriteString(section_, name, Quoted(value));
    dirty_ = true;
}

bool TIniRegistry::CloseKey() {
    if (!open_) return false;
    open_ = false;
    if (!dirty_) return true;
    dirty_ = false;
    try {
        if (const auto directory = file_.parent_path(); !directory.empty()) {
            std::error_code error;
            if (!std::filesystem::exists(directory, error)) {
                std::filesystem::create_directories(directory, error);
                if (error) return false;
                // The account's folder holds a password hash: its own eyes only.
                if (scope_ == TScope::Account)
                    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                                 error);
            }
        }
        if (scope_ == TScope::Machine)
            WriteFileAtomically(file_, profile_.Serialize(), 0644, ::geteuid() == 0);
        else
            WriteFileAtomically(file_, profile_.Serialize(), 0600, false);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace kvelta
