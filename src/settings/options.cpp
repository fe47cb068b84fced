/*
 * Keeps the program options in a key-value store and hashes and checks the password held among
 * them. One constant table, OptionList, ties each key to its TOptions member, default, policy and
 * guard, and the defaults, reading and writing all loop over it, so a new option needs its member
 * and one row. Reading fills the target from the store with per-value fallbacks. Writing hashes a
 * plain password first, then turns the options into texts and stores those the guards accept.
 * Password checks parse the cost written in a hash before libsodium is asked to do that work.
 */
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
#include "settings/store_location.h"

namespace kvelta {

namespace {

// Broader than the two prefixes below: a form such as "$argon2d$" still counts as a hash, so
// CheckPassword reports it as Damaged instead of comparing it as a plain password.
constexpr std::string_view HashMarker = "$argon2";
constexpr std::string_view Argon2idPrefix = "$argon2id$";
constexpr std::string_view Argon2iPrefix = "$argon2i$";

// The cost written in a hash: "$argon2id$v=19$m=65536,t=2,p=1$salt$digest".
struct THashCost {
    // In KiB, as the hash writes it: m=65536 is 64 MiB. libsodium's own memory limits are in
    // bytes, hence the division in PasswordNeedsRehash.
    unsigned long long MemoryKiB = 0;
    unsigned long long Passes = 0;
    unsigned long long Lanes = 0;
};

std::optional<unsigned long long> Number(std::string_view text) {
    // At most twelve digits, so the largest value is 999999999999 and the multiplication below
    // cannot overflow. Signs and spaces fail the digit test.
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
    // Only version 19 is accepted; a hash with another version, or with none written, yields no
    // cost and so counts as damaged.
    if (!rest.starts_with("v=19$")) return std::nullopt;
    rest.remove_prefix(5);
    const std::size_t end = rest.find('$');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view params = rest.substr(0, end);
    THashCost cost;
    const std::pair<std::string_view, unsigned long long*> fields[] = {
        {"m=", &cost.MemoryKiB}, {"t=", &cost.Passes}, {"p=", &cost.Lanes}};
    // The fields must come in the order m, t, p. With "m=65536,t=2,p=1" the first pass drops "m=",
    // finds the comma at 5, stores 65536 and leaves "t=2,p=1". The last field takes all that
    // remains, so anything after the lanes, as in "p=1,x=3", fails in Number.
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
    // Initialised on the first call only, and the outcome is kept: after a failure each later call
    // throws too. sodium_init returns 1 when the library was already initialised, which also
    // counts as ready.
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
    // Any integer other than 0 is true, so "2" and "-1" both switch an option on, while a word
    // such as "yes" is no integer and gives the fallback.
    return ReadInteger(registry, name, fallback ? 1 : 0) != 0;
}

std::string BooleanText(bool value) { return value ? "1" : "0"; }

}  // namespace

namespace {

constexpr std::string_view Main = OptionsKeyPath;

// These builders set exactly one of the three member pointers. The loops below choose the type by
// which pointer is not null, so a row with none set would end up dereferencing a null Text
// pointer.
constexpr TOptionKey Integer(std::string_view key, std::int32_t TOptions::*member,
                             std::string_view fallback = "0",
                             TPolicyForce policy = TPolicyForce::No) {
    return {key,      Main,   TOptionType::Integer, member, nullptr, nullptr,
            fallback, policy, TOptionGuard::None,   {}};
}
constexpr TOptionKey Boolean(std::string_view key, bool TOptions::*member,
                             std::string_view fallback = "0",
                             TPolicyForce policy = TPolicyForce::No) {
    return {key,      Main,   TOptionType::Boolean, nullptr, member, nullptr,
            fallback, policy, TOptionGuard::None,   {}};
}
constexpr TOptionKey Text(std::string_view key, std::string TOptions::*member,
                          TOptionGuard guard = TOptionGuard::OneLine,
                          TPolicyForce policy = TPolicyForce::No) {
    return {key, Main, TOptionType::Text, nullptr, nullptr, member, "", policy, guard, {}};
}

constexpr auto Forced = TPolicyForce::Value;

constexpr std::string_view NavigationNames[] = {"free", "forward"};

// The key keeps only a span, so the names must outlive it; NavigationNames does, being a constant
// at namespace scope.
constexpr TOptionKey Named(TOptionKey key, std::span<const std::string_view> names) {
    key.ValueNames = names;
    return key;
}
constexpr auto ByPassword = TPolicyForce::Password;

constexpr TOptionKey OptionList[] = {
    Integer("QuestionMode", &TOptions::QuestionMode),
    Boolean("UseTime", &TOptions::UseTime),
    Integer("TimeCount", &TOptions::TimeCount),
    Boolean("AddToLog", &TOptions::AddToLog, "1"),
    Boolean("UseHelp", &TOptions::UseHelp, "1"),
    Boolean("Password", &TOptions::Password, "0", ByPassword),
    Text("PassString", &TOptions::PassString, TOptionGuard::OneLine, ByPassword),
    Boolean("StudentMode", &TOptions::StudentMode, "0", Forced),
    Boolean("ExamMode", &TOptions::ExamMode, "0", Forced),
    Text("ResultsStore", &TOptions::ResultsStore, TOptionGuard::Connection, Forced),
    // Later options come last, so that the earlier keys keep their places.
    Boolean("ShowRightAnswers", &TOptions::ShowRightAnswers, "0", Forced),
    Boolean("HighContrast", &TOptions::HighContrast, "0", Forced),
    Named(Integer("Navigation", &TOptions::Navigation, "0", Forced), NavigationNames),
    Text("DataFolder", &TOptions::DataFolder, TOptionGuard::OneLine, Forced),
    Text("ClassServer", &TOptions::ClassServer, TOptionGuard::OneLine, Forced),
};

}  // namespace

std::span<const TOptionKey> OptionKeys() { return OptionList; }

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// for the whole run.
const TOptionKey* FindOptionKey(std::string_view name) {
    for (const TOptionKey& key : OptionList)
        if (key.Name == name) return &key;
    return nullptr;
}

// Line breaks are looked for first, so a connection text with both a break and a password is
// reported as NotOneLine.
TOptionRefusal OptionRefusal(const TOptionKey& key, std::string_view text) {
    if (key.Guard == TOptionGuard::None) return TOptionRefusal::None;
    if (text.find_first_of("\r\n") != std::string_view::npos) return TOptionRefusal::NotOneLine;
    if (key.Guard == TOptionGuard::Connection && ConnectionHasPassword(Cp1251ToUtf8(text)))
        return TOptionRefusal::NamesPassword;
    return TOptionRefusal::None;
}

TOptions DefaultOptions() {
    // The table's defaults overwrite the member initialisers, and the two differ: AddToLog and
    // UseHelp start as false in TOptions but are "1" in the table.
    TOptions options;
    for (const TOptionKey& key : OptionList) {
        if (key.Integer)
            options.*key.Integer = StrToInt(std::string(key.Default));
        else if (key.Boolean)
            options.*key.Boolean = key.Default != "0";
        else
            options.*key.Text = std::string(key.Default);
    }
    return options;
}

void SetDefaultOptions(TOptions& options) { options = DefaultOptions(); }

bool ReadOptions(IRegistry& registry, TOptions& target) {
    if (!registry.OpenKey(OptionsKeyPath, false)) return false;
    // Fallbacks come from the table, not from what the target held before, so a missing value does
    // not let an earlier setting survive a re-read.
    const TOptions defaults = DefaultOptions();
    for (const TOptionKey& field : OptionList) {
        const std::string key(field.Name);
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
    for (const TOptionKey& field : OptionList) {
        if (field.Integer) {
            texts.push_back({field.Name, IntToStr(options.*field.Integer)});
        } else if (field.Boolean) {
            texts.push_back({field.Name, BooleanText(options.*field.Boolean)});
        } else {
            const std::string& text = options.*field.Text;
            // A password typed into the store's name by hand is not kept in
            // the clear, and a line break would start a key of its own.
            if (OptionRefusal(field, text) != TOptionRefusal::None) continue;
            texts.push_back({field.Name, text});
        }
    }
    return texts;
}

void WriteOptionValues(IRegistry& registry, TOptions options) {
    // The options are taken by value, so the caller's copy keeps its plain password. An empty
    // PassString is hashed as well, as it lacks the marker.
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
    // PassString is already hashed here, so the same test inside WriteOptionValues leaves it alone
    // and it is not hashed twice.
    WriteOptionValues(registry, std::move(source));
    registry.CloseKey();
}

std::string HashPassword(const std::string& password) {
    InitSodium();
    char hashed[crypto_pwhash_STRBYTES];
    // Each call draws a new random salt, so hashing one password twice gives different strings;
    // compare through CheckPassword, not by equality. The result ends in a NUL, which lets the
    // array become a string on return.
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
        // Checked before verification because libsodium would spend whatever passes and memory the
        // string asks for. The caps themselves are allowed: m=262144 goes on, m=262145 is damaged.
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
    // sodium_memcmp takes a single length for both buffers, so the sizes must already be known to
    // be equal.
    return sodium_memcmp(entered.data(), stored.data(), entered.size()) == 0
               ? TPasswordCheck::Right
               : TPasswordCheck::Wrong;
}

bool PasswordMatches(const std::string& entered, const std::string& stored) {
    // Wrong and Damaged both become false here; a caller that must tell them apart needs
    // CheckPassword.
    return CheckPassword(entered, stored) == TPasswordCheck::Right;
}

bool PasswordNeedsRehash(const std::string& stored) {
    if (!IsHashedPassword(stored)) return true;
    if (!stored.starts_with(Argon2idPrefix)) return true;
    const std::optional<THashCost> cost = CostOf(stored);
    if (!cost) return true;
    // The byte limit is divided into KiB to match the hash: 67108864 / 1024 is 65536. One value
    // below today's is enough, so t=1 with m=65536 is rehashed, while a costlier hash is kept.
    // Lanes play no part.
    return cost->Passes < crypto_pwhash_OPSLIMIT_INTERACTIVE ||
           cost->MemoryKiB < crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
}

}  // namespace kvelta
