#pragma once
// Teachers' own accounts on a school server: a name and an argon2id hash of
// the password per teacher, in one file (0600) of the service's folder,
// rewritten whole at every change. Read anew at every use, so that an
// account added or removed on the console counts without a restart.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvelta::service {

inline constexpr const char* TeachersFileName = "teachers.json";

// The name as an account holds it; EKveltaError (Russian) when it is empty,
// too long or has other signs than letters, digits, '.', '_' and '-'.
std::string CheckTeacherName(const std::string& name);

class TTeacherAccounts {
public:
    explicit TTeacherAccounts(std::filesystem::path file) : file_(std::move(file)) {}

    bool Any() const { return !Names().empty(); }
    // In the order they were added.
    std::vector<std::string> Names() const;
    // EKveltaError (Russian) for a bad name or password or a name taken;
    // nothing is written then.
    void Add(const std::string& name, std::string_view password, std::int64_t now);
    // False when there is no such account.
    bool Remove(const std::string& name);
    // The stored hash of an account ("" = none): a session is bound to it, so
    // a removed account or a new password ends the sessions made before.
    std::string HashOf(const std::string& name) const;
    // True when the password is the account's. An unknown name costs the
    // same hashing as a wrong password, so the time tells nobody which names
    // exist.
    bool Verify(const std::string& name, std::string_view password) const;

private:
    struct TAccount {
        std::string Name;
        std::string Hash;
        std::int64_t Created = 0;
    };
    std::vector<TAccount> Load() const;
    void Save(const std::vector<TAccount>& accounts) const;

    std::filesystem::path file_;
};

}  // namespace kvelta::service
