#include "settings/options.h"

#include <sodium.h>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "model/answer_text.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "results/database.h"

namespace kvelta {

namespace {

constexpr std::string_view HashMarker = "$argon2";
constexpr std::string_view Argon2idPrefix = "$argon2id$";
constexpr std::string_view Argon2iPrefix = "$argon2i$";

// The cost written in a hash: "$argon2id$v=19$m=65536,t=2,p=1$salt$digest".
struct THashCost {
    unsigned long long MemoryKiB = 0;
    unsigned long long Passes = 0;
    unsigned long long Lanes = 0;
};

std::optional<unsigned long long> Number(std::string_view text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    return value;
}

// The cost of an argon2id or argon2i hash; nothing for any other form or a
// malformed one.
std::optional<THashCost> CostOf(std::string_view stored) {
    std::string_view rest;
    if (stored.starts_with(Argon2idPrefix))
        rest = stored.substr(Argon2idPrefix.size());
    else if (stored.starts_with(Argon2iPrefix))
        rest = stored.substr(Argon2iPrefix.size());
    else
        return std::nullopt;
    if (!rest.starts_with("v=19$")) return std::nullopt;
    rest.remove_prefix(5);
    const std::size_t end = rest.find('$');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view params = rest.substr(0, end);
    THashCost cost;
    const std::pair<std::string_view, unsigned long long*> fields[] = {
        {"m=", &cost.MemoryKiB}, {"t=", &cost.Passes}, {"p=", &cost.Lanes}};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!params.starts_with(fields[i].first)) return std::nullopt;
        params.remove_prefix(2);
        const std::size_t comma = i < 2 ? params.find(',') : params.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const auto value = Number(params.substr(0, comma));
        if (!value) return std::nullopt;
        *fields[i].second = *value;
        params.remove_prefix(i < 2 ? comma + 1 : comma);
    }
    return cost;
}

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
    options.ExamMode = false;
    options.ShowRightAnswers = false;
    return options;
}

void SetDefaultOptions(TOptions& options) { options = DefaultOptions(); }

namespace {

// The option keys, once: each with the member it fills and how its text reads.
struct TOptionField {
    std::string_view Key;
    std::int32_t TOptions::*Integer = nullptr;
    bool TOptions::*Boolean = nullptr;
    std::string TOptions::*Text = nullptr;
};

constexpr TOptionField Integer(std::string_view key, std::int32_t TOptions::*member) {
    return {key, member, nullptr, nullptr};
}
constexpr TOptionField Boolean(std::string_view key, bool TOptions::*member) {
    return {key, nullptr, member, nullptr};
}
constexpr TOptionField Text(std::string_view key, std::string TOptions::*member) {
    return {key, nullptr, nullptr, member};
}

constexpr TOptionField OptionFields[] = {
    Integer("QuestionMode", &TOptions::QuestionMode),
    Boolean("UseTime", &TOptions::UseTime),
    Integer("TimeCount", &TOptions::TimeCount),
    Boolean("AddToLog", &TOptions::AddToLog),
    Boolean("UseHelp", &TOptions::UseHelp),
    Boolean("Password", &TOptions::Password),
    Text("PassString", &TOptions::PassString),
    Boolean("StudentMode", &TOptions::StudentMode),
    Boolean("ExamMode", &TOptions::ExamMode),
    Text("ResultsStore", &TOptions::ResultsStore),
    // Later options come last, so that the earlier keys keep their places.
    Boolean("ShowRightAnswers", &TOptions::ShowRightAnswers),
    Text("DataFolder", &TOptions::DataFolder),
};

}  // namespace

bool ReadOptions(IRegistry& registry, TOptions& target) {
    if (!registry.OpenKey(OptionsKeyPath, false)) return false;
    const TOptions defaults = DefaultOptions();
    for (const TOptionField& field : OptionFields) {
        const std::string key(field.Key);
        if (field.Integer)
            target.*field.Integer = ReadInteger(registry, key.c_str(), defaults.*field.Integer);
        else if (field.Boolean)
            target.*field.Boolean = ReadBoolean(registry, key.c_str(), defaults.*field.Boolean);
        else
            target.*field.Text = registry.ReadString(key).value_or(defaults.*field.Text);
    }
    registry.CloseKey();
    return true;
}

std::vector<TOptionText> OptionTexts(const TOptions& options) {
    std::vector<TOptionText> texts;
    for (const TOptionField& field : OptionFields) {
        if (field.Integer) {
            texts.push_back({field.Key, IntToStr(options.*field.Integer)});
        } else if (field.Boolean) {
            texts.push_back({field.Key, BooleanText(options.*field.Boolean)});
        } else {
            const std::string& text = options.*field.Text;
            // A password typed into the store's name by hand is not kept in the clear.
            if (field.Text == &TOptions::ResultsStore &&
                results::ConnectionHasPassword(Cp1251ToUtf8(text)))
                continue;
            texts.push_back({field.Key, text});
        }
    }
    return texts;
}

void WriteOptionValues(IRegistry& registry, TOptions options) {
    if (!IsHashedPassword(options.PassString))
        options.PassString = HashPassword(options.PassString);
    for (const TOptionText& value : OptionTexts(options))
        registry.WriteString(std::string(value.Key), value.Text);
}

void WriteOptions(IRegistry& registry, TOptions source) {
    // A store the account may not change (the machine's, for a student) is
    // left alone: not even a failed attempt to replace it.
    if (!registry.CanWrite()) return;
    try {
        if (!registry.OpenKey(OptionsKeyPath, true)) return;
    } catch (const std::exception&) {
        return;
    }
    try {
        // Hashed before anything is written: a close without writes keeps
        // what the store holds.
        if (!IsHashedPassword(source.PassString))
            source.PassString = HashPassword(source.PassString);
    } catch (...) {
        registry.CloseKey();
        return;
    }
    WriteOptionValues(registry, std::move(source));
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

TPasswordCheck CheckPassword(const std::string& entered, const std::string& stored) {
    if (IsHashedPassword(stored)) {
        // The stored form is a C string for libsodium; one with a NUL inside is damaged.
        if (stored.find('\0') != std::string::npos) return TPasswordCheck::Damaged;
        const std::optional<THashCost> cost = CostOf(stored);
        if (!cost || cost->Passes > MaxHashPasses || cost->MemoryKiB > MaxHashMemoryKiB ||
            cost->Lanes > MaxHashLanes || cost->Lanes == 0)
            return TPasswordCheck::Damaged;
        InitSodium();
        return crypto_pwhash_str_verify(stored.c_str(), entered.data(), entered.size()) == 0
                   ? TPasswordCheck::Right
                   : TPasswordCheck::Wrong;
    }
    // Plain form (set by hand, not yet hashed): exact bytes, and no early exit
    // that would tell how much of a guess was right.
    if (entered.size() != stored.size()) return TPasswordCheck::Wrong;
    return sodium_memcmp(entered.data(), stored.data(), entered.size()) == 0
               ? TPasswordCheck::Right
               : TPasswordCheck::Wrong;
}

bool PasswordMatches(const std::string& entered, const std::string& stored) {
    return CheckPassword(entered, stored) == TPasswordCheck::Right;
}

bool PasswordNeedsRehash(const std::string& stored) {
    if (!IsHashedPassword(stored)) return true;
    if (!stored.starts_with(Argon2idPrefix)) return true;
    const std::optional<THashCost> cost = CostOf(stored);
    if (!cost) return true;
    return cost->Passes < crypto_pwhash_OPSLIMIT_INTERACTIVE ||
           cost->MemoryKiB < crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
}

}  // namespace kvelta
