#pragma once
// Sessions of teachers who logged in with their own account: a random token
// the teacher's client holds (the service keeps only its hash), the account
// it belongs to and when it ends. Held in memory only: a restarted service
// asks the teachers to log in again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvelta::service {

class TTeacherSessions {
public:
    enum class TFound { None, Valid, Expired };
    struct TLookup {
        TFound Found = TFound::None;
        std::string Account;
        std::string AccountHash;  // the account's password hash at the login
    };

    // A new session for `account` until now + TeacherSessionMs; returns its
    // token. Beyond MaxSessionsPerTeacher the account's oldest one ends.
    std::string Open(const std::string& account, const std::string& accountHash, std::int64_t now);
    // Every session is compared (in constant time), so the time says nothing
    // of which one matched. An expired one is reported once, then forgotten.
    TLookup Find(const std::string& token, std::int64_t now);
    // False when the token is no session.
    bool Close(const std::string& token);

private:
    struct TSession {
        std::string Hash;
        std::string Account;
        std::string AccountHash;
        std::int64_t Opened = 0;
        std::int64_t Expires = 0;
    };
    std::vector<TSession> sessions_;
};

}  // namespace kvelta::service
