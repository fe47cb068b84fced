#pragma once
// The options' store. Stands in for a system registry key: string values under
// one key, opened, read, written and closed. The real one is an INI file: the
// machine's (/etc/kvelta/registry.ini) when it exists, else the account's own
// in its configuration directory; tests may use their own.

#include <sys/types.h>

#include <filesystem>
#include <memory>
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
    // Whether this account may change the store; a store it may not change is
    // never written (the options window says so, the end of the run keeps quiet).
    virtual bool CanWrite() { return true; }
    // Where the store lives, for messages ("" when it is not a file).
    virtual std::string Location() const { return {}; }
};

// The file "kvelta/registry.ini" under $XDG_CONFIG_HOME (default ~/.config).
std::filesystem::path DefaultRegistryFile();

// The machine's store, fixed when the program is built. When anything is at
// this path (a file, or something that is not one, which is then an error)
// it is the store, and no account's own file is looked at.
std::filesystem::path MachineRegistryFile();
// Points the machine's store elsewhere, for tests only: the installed program
// has no argument, variable or file that reaches this. An empty path restores
// the built-in one.
void SetMachineRegistryFileForTesting(std::filesystem::path file);

// Whether the machine's store exists (anything at its path, even a dangling
// link or a directory, counts).
bool MachineRegistryExists();

class TIniRegistry;
// The store of this run: the machine's when it exists, else the account's.
std::unique_ptr<TIniRegistry> OpenOptionsStore();

// Keys are INI sections named "HKEY_LOCAL_MACHINE\<path without leading \>",
// values are "name=value" lines in Windows-1251 (so a value is one line: the
// options store only digits and password hashes). Values read the classic INI
// way: blanks around them are dropped, enclosing quotes removed, so a file an
// administrator prepares by hand reads as meant. A close after writes replaces
// the file atomically; other sections and lines are kept.
//
// Something at the path that is not a readable regular file (a directory, a
// pipe, a device, a file the account may not read) is not "no store": OpenKey
// throws EDamagedFile with a Russian message, so a run never falls back to the
// defaults (no password) because its store was replaced.
class TIniRegistry : public IRegistry {
public:
    enum class TScope {
        Account,  // the account's own file: written with mode 0600
        Machine,  // the machine's: mode 0644, and owned by root when root writes it
    };

    explicit TIniRegistry(std::filesystem::path file, TScope scope = TScope::Account);
    bool OpenKey(const std::string& keyPath, bool create) override;
    std::optional<std::string> ReadString(const std::string& name) override;
    void WriteString(const std::string& name, const std::string& value) override;
    bool CloseKey() override;
    bool CanWrite() override;
    std::string Location() const override { return file_.string(); }

    const std::filesystem::path& File() const { return file_; }
    TScope Scope() const { return scope_; }

private:
    std::filesystem::path file_;
    TScope scope_;
    std::string section_;
    bool open_ = false;
    bool dirty_ = false;
    TPrivateProfile profile_;  // the file as read at OpenKey, edited in memory
};

}  // namespace kvelta
