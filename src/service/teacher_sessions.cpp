/*
 * Keeps the logged-in teachers' sessions in one list, searched by the hash of the token. Open
 * clears out expired sessions, makes room under the account's limit and returns the token, which
 * is not stored; Find and Close hash what they are given and look for that. Find also returns the
 * account's hash from the login, for the caller to compare with the current one.
 */
#include "service/teacher_sessions.h"

#include <algorithm>

#include "service/service_limits.h"
#include "service/session_secret.h"

namespace kvelta::service {

std::string TTeacherSessions::Open(const std::string& account, const std::string& accountHash,
                                   std::int64_t now) {
    std::erase_if(sessions_, [&](const TSession& s) { return s.Expires <= now; });
    std::vector<TSession*> mine;
    for (TSession& s : sessions_)
        if (s.Account == account) mine.push_back(&s);
    if (static_cast<int>(mine.size()) >= MaxSessionsPerTeacher) {
        const TSession* oldest = *std::min_element(
            mine.begin(), mine.end(), [](auto* a, auto* b) { return a->Opened < b->Opened; });
        // The pointers in mine hold only until the list changes, so the oldest is erased by its
        // address before the new session is added. A ninth login leaves eight.
        std::erase_if(sessions_, [&](const TSession& s) { return &s == oldest; });
    }
    const std::string token = NewSecret();
    sessions_.push_back({SecretHash(token), account, accountHash, now, now + TeacherSessionMs});
    return token;
}

TTeacherSessions::TLookup TTeacherSessions::Find(const std::string& token, std::int64_t now) {
    const std::string hash = SecretHash(token);
    TSession* found = nullptr;
    for (TSession& s : sessions_)
        if (SameHash(s.Hash, hash)) found = &s;
    if (!found) return {};
    if (found->Expires <= now) {
        // Copied before the erase, after which found no longer points at this session.
        TLookup expired{TFound::Expired, found->Account, found->AccountHash};
        std::erase_if(sessions_, [&](const TSession& s) { return &s == found; });
        return expired;
    }
    return {TFound::Valid, found->Account, found->AccountHash};
}

bool TTeacherSessions::Close(const std::string& token) {
    const std::string hash = SecretHash(token);
    return std::erase_if(sessions_, [&](const TSession& s) { return SameHash(s.Hash, hash); }) > 0;
}

}  // namespace kvelta::service
