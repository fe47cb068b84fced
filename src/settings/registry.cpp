#include "settings/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/file_ops.h"

namespace kvelta {

namespace {

constexpr const char* RootKeyName = "HKEY_LOCAL_MACHINE";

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

TIniRegistry::TIniRegistry(std::filesystem::path file) : file_(std::move(file)) {}

bool TIniRegistry::OpenKey(const std::string& keyPath, bool create) {
    open_ = false;
    dirty_ = false;
    std::string path = keyPath;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    section_ = std::string(RootKeyName) + "\\" + path;

    std::error_code error;
    const bool exists = std::filesystem::exists(file_, error);
    if (error) return false;
    if (!exists && !create) return false;
    try {
        // An unreadable store is never replaced: its other sections would be lost.
        profile_ = exists ? TPrivateProfile::Load(file_) : TPrivateProfile{};
    } catch (...) {
        return false;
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
            std::filesystem::create_directories(directory, error);
            if (error) return false;
        }
        WriteFileAtomically(file_, profile_.Serialize());
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace kvelta
