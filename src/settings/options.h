#pragma once
// The program options and their store.

#include <cstdint>
#include <string>

#include "settings/registry.h"

namespace kvelta {

struct TOptions {
    std::int32_t QuestionMode = 0;  // 0 package order, anything else random
    bool UseTime = false;
    std::int32_t TimeCount = 0;     // minutes
    bool AddToLog = false;
    bool UseHelp = false;
    bool Password = false;
    std::string PassString;         // hashed form, or a plain password not yet hashed
    bool StudentMode = false;
    // Where test results go: "" the embedded file beside the log, otherwise a
    // PostgreSQL connection string or URI (Windows-1251, never with a password).
    std::string ResultsStore;

    bool operator==(const TOptions&) const = default;
};

// The key of the options, under HKEY_LOCAL_MACHINE.
inline constexpr const char* OptionsKeyPath = "\\Software\\KV";

// Fills `target` from the store; false (target unchanged) when the key cannot
// be opened. A single missing or malformed value takes that value's default.
bool ReadOptions(IRegistry& registry, TOptions& target);

// Writes all eight values, a plain PassString replaced by its hash. Fails silently.
void WriteOptions(IRegistry& registry, TOptions source);

// The defaults: order 0, no time limit, log on, hints on, no password.
TOptions DefaultOptions();
void SetDefaultOptions(TOptions& options);

// argon2id (libsodium's string form, marker "$argon2id$") of the 8-bit text.
std::string HashPassword(const std::string& password);
bool IsHashedPassword(const std::string& stored);
// Hashed form: verified by libsodium. Plain form: exact, constant-time comparison.
bool PasswordMatches(const std::string& entered, const std::string& stored);

}  // namespace kvelta
