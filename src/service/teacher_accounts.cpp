#include "service/teacher_accounts.h"

#include <sodium.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "service/service_limits.h"
#include "service/session_secret.h"

namespace kvelta::service {

using nlohmann::json;

namespace {

// libsodium's interactive cost (2 passes over 64 MiB, about a tenth of a
// second here): the service answers every request of the class on one
// thread, so a login must not stall the pupils' answers for the better part
// of a second as the moderate cost (256 MiB) would, nor let a few logins at
// once take a gigabyte. The login's rate limits and the file's 0600 do the
// rest against guessing.
constexpr unsigned long long OpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t MemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void InitSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::string HashPassword(std::string_view password) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), OpsLimit, MemLimit) != 0)
        throw EKveltaError("не хватило памяти, чтобы вычислить хеш пароля. Повторите позже");
    return out;
}

// A hash no password is known for, of the same cost as the real ones: an
// unknown name is verified against it.
const std::string& DecoyHash() {
    static const std::string decoy = HashPassword(NewSecret());
    return decoy;
}

bool IsNameByte(unsigned char c) {
    // Windows-1251 letters (А–я, Ё, ё), Latin letters and digits.
    return (c >= 0xC0) || c == 0xA8 || c == 0xB8 || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::string CheckTeacherName(const std::string& name) {
    if (name.empty()) throw EKveltaError("имя учителя не указано");
    if (name.size() > MaxTeacherNameBytes)
        throw EKveltaError("имя учителя длиннее " + std::to_string(MaxTeacherNameBytes) +
                           " байт: сократите его");
    std::string cp1251;
    try {
        cp1251 = Utf8ToCp1251(name);
    } catch (const EEncodingError&) {
        cp1251.clear();
    }
    if (cp1251.empty() || !std::all_of(cp1251.begin(), cp1251.end(), [](char c) {
            return IsNameByte(static_cast<unsigned char>(c));
        }))
        throw EKveltaError(
            "имя учителя может состоять только из букв, цифр и знаков «.», «_», «-»");
    return name;
}

std::vector<TTeacherAccounts::TAccount> TTeacherAccounts::Load() const {
    std::vector<TAccount> accounts;
    if (!std::filesystem::exists(file_)) return accounts;
    const json saved = json::parse(ReadWholeFile(file_), nullptr, false);
    if (!saved.is_object() || !saved.contains("teachers") || !saved["teachers"].is_array())
        throw EKveltaError("файл учётных записей учителей " + file_.string() +
                           " повреждён: восстановите его из копии или удалите и добавьте "
                           "учителей заново");
    for (const json& entry : saved["teachers"])
        if (entry.is_object())
            accounts.push_back({entry.value("name", ""), entry.value("hash", ""),
                                entry.value("created", std::int64_t{0})});
    return accounts;
}

void TTeacherAccounts::Save(const std::vector<TAccount>& accounts) const {
    json list = json::array();
    for (const TAccount& a : accounts)
        list.push_back({{"name", a.Name}, {"hash", a.Hash}, {"created", a.Created}});
    WriteFileAtomically(file_, json{{"teachers", list}}.dump(1) + "\n", 0600, false);
}

std::vector<std::string> TTeacherAccounts::Names() const {
    std::vector<std::string> names;
    for (const TAccount& a : Load()) names.push_back(a.Name);
    return names;
}

void TTeacherAccounts::Add(const std::string& name, std::string_view password, std::int64_t now) {
    CheckTeacherName(name);
    if (password.size() < MinTeacherPasswordBytes)
        throw EKveltaError("пароль короче " + std::to_string(MinTeacherPasswordBytes) +
                           " знаков: придумайте длиннее");
    if (password.size() > MaxTeacherPasswordBytes)
        throw EKveltaError("пароль длиннее " + std::to_string(MaxTeacherPasswordBytes) +
                           " байт: придумайте короче");
    std::vector<TAccount> accounts = Load();
    if (std::any_of(accounts.begin(), accounts.end(),
                    [&](const TAccount& a) { return a.Name == name; }))
        throw EKveltaError("учитель «" + name +
                           "» уже есть; чтобы сменить пароль, удалите его (teacher remove) и "
                           "добавьте заново");
    accounts.push_back({name, HashPassword(password), now});
    Save(accounts);
}

bool TTeacherAccounts::Remove(const std::string& name) {
    std::vector<TAccount> accounts = Load();
    const auto removed = std::erase_if(accounts, [&](const TAccount& a) { return a.Name == name; });
    if (removed == 0) return false;
    Save(accounts);
    return true;
}

std::string TTeacherAccounts::HashOf(const std::string& name) const {
    for (const TAccount& a : Load())
        if (a.Name == name) return a.Hash;
    return {};
}

bool TTeacherAccounts::Verify(const std::string& name, std::string_view password) const {
    // Made before the lookup, so that its cost falls on whichever login comes first.
    const std::string& decoy = DecoyHash();
    const std::string stored = HashOf(name);
    const std::string& hash = stored.empty() ? decoy : stored;
    const bool match =
        crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    return match && !stored.empty();
}

}  // namespace kvelta::service
