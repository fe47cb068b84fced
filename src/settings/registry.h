#pragma once
// The options' store. Stands in for a system registry key: string values under
// one key, opened, read, written and closed. The real one is an INI file in the
// user's configuration directory; tests may use their own.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/private_profile.h"

namespace kvelta {

class IRegistry {
public:
    virtual ~IRegistry() = default;
    // Opens the key; with `create` a missing key is made. False when it fails.
    virtual bool OpenKey(const std::string& keyPath, bool create) = 0;
    // A missing value is std::nullopt.
    virtual std::optional<std::string> ReadString(const std::string& name) = 0;
    virtual void WriteString(const std::string& name, const std::string& value) = 0;
    // Ends the use of the key; pending writes are made durable here. False when
    // they could not be (the store is left as it was before).
    virtual bool CloseKey() = 0;
};

// The file "kvelta/registry.ini" under $XDG_CONFIG_HOME (default ~/.config).
std::filesystem::path DefaultRegistryFile();

// Keys are INI sections named "HKEY_LOCAL_MACHINE\<path without leading \>",
// values are "name=value" lines in Windows-1251 (so a value is one line: the
// options store only digits and password hashes). Values read the classic INI
// way: blanks around them are dropped, enclosing quotes removed, so a file an
// administrator prepares by hand reads as meant. A close after writes replaces
// the file atomically; other sections and lines are kept.
class TIniRegistry : public IRegistry {
public:
    explicit TIniRegistry(std::filesystem::path file);
    bool OpenKey(const std::string& keyPath, bool create) override;
    std::optional<std::string> ReadString(const std::string& name) override;
    void WriteString(const std::string& name, const std::string& value) override;
    bool CloseKey() override;

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    std::string section_;
    bool open_ = false;
    bool dirty_ = false;
    TPrivateProfile profile_;  // the file as read at OpenKey, edited in memory
};

}  // namespace kvelta
