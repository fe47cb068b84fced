#include "settings/options.h"

#include <sodium.h>

#include <stdexcept>

#include "model/answer_text.h"
#include "platform/errors.h"
#include "platform/cp1251.h"
#include "platform/number_text.h"
#include "results/database.h"

namespace kvelta {

namespace {

constexpr std::string_view HashMarker = "$argon2id$";

void InitSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// Values are read strictly as integers. One value that is missing or not an
// integer (a hand-edited store) falls back to its own default; the rest of
// the key is still read, so one typo does not reset every option.
std::int32_t ReadInteger(IRegistry& registry, const char* name, std::int32_t fallback) {
    const std::optional<std::string> text = registry.ReadString(name);
    if (!text) return fallback;
    try {
        return StrToInt(Trim(*text));
    } catch (const EConvertError&) {
        return fallback;
    }
}

bool ReadBoolean(IRegistry& registry, const char* name, bool fallback) {
    return ReadInteger(registry, name, fallback ? 1 : 0) != 0;
}

std::string BooleanText(bool value) { return value ? "1" : "0"; }

}  // namespace

TOptions DefaultOptions() {
    TOptions options;
    options.QuestionMode = 0;
    options.UseTime = false;
    options.TimeCount = 0;
    options.AddToLog = true;
    options.UseHelp = true;
    options.Password = false;
    options.PassString.clear();
    options.StudentMode = false;
    return options;
}

void SetDefaultOptions(TOptions& options) { options = DefaultOptions(); }

bool ReadOptions(IRegistry& registry, TOptions& target) {
    if (!registry.OpenKey(OptionsKeyPath, false)) return false;
    const TOptions defaults = DefaultOptions();
    target.QuestionMode = ReadInteger(registry, "QuestionMode", defaults.QuestionMode);
    target.UseTime = ReadBoolean(registry, "UseTime", defaults.UseTime);
    target.TimeCount = ReadInteger(registry, "TimeCount", defaults.TimeCount);
    target.AddToLog = ReadBoolean(registry, "AddToLog", defaults.AddToLog);
    target.UseHelp = ReadBoolean(registry, "UseHelp", defaults.UseHelp);
    target.Password = ReadBoolean(registry, "Password", defaults.Password);
    target.PassString = registry.ReadString("PassString").value_or(defaults.PassString);
    target.StudentMode = ReadBoolean(registry, "StudentMode", defaults.StudentMode);
    target.ResultsStore = registry.ReadString("ResultsStore").value_or(defaults.ResultsStore);
    registry.CloseKey();
    return true;
}

void WriteOptions(IRegistry& registry, TOptions source) {
    if (!registry.OpenKey(OptionsKeyPath, true)) return;
    std::string passString;
    try {
        passString = IsHashedPassword(source.PassString) ? source.PassString
                                                         : HashPassword(source.PassString);
    } catch (...) {
        // Never store a password in plain form; a close without writes keeps
        // what the store holds.
        registry.CloseKey();
        return;
    }
    registry.WriteString("QuestionMode", IntToStr(source.QuestionMode));
    registry.WriteString("UseTime", BooleanText(source.UseTime));
    registry.WriteString("TimeCount", IntToStr(source.TimeCount));
    registry.WriteString("AddToLog", BooleanText(source.AddToLog));
    registry.WriteString("UseHelp", BooleanText(source.UseHelp));
    registry.WriteString("Password", BooleanText(source.Password));
    registry.WriteString("PassString", passString);
    registry.WriteString("StudentMode", BooleanText(source.StudentMode));
    // A password typed into the store's name by hand is not kept in the clear.
    if (!results::ConnectionHasPassword(Cp1251ToUtf8(source.ResultsStore)))
        registry.WriteString("ResultsStore", source.ResultsStore);
    registry.CloseKey();
}

std::string HashPassword(const std::string& password) {
    InitSodium();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return hashed;
}

bool IsHashedPassword(const std::string& stored) { return stored.starts_with(HashMarker); }

bool PasswordMatches(const std::string& entered, const std::string& stored) {
    if (IsHashedPassword(stored)) {
        InitSodium();
        // The stored form is a C string for libsodium; one with a NUL inside is damaged.
        if (stored.find('\0') != std::string::npos) return false;
        return crypto_pwhash_str_verify(stored.c_str(), entered.data(), entered.size()) == 0;
    }
    // Plain form (set by hand, not yet hashed): exact bytes, and no early exit
    // that would tell how much of a guess was right.
    if (entered.size() != stored.size()) return false;
    return sodium_memcmp(entered.data(), stored.data(), entered.size()) == 0;
}

}  // namespace kvelta
