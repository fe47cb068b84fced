/*
 * Zeroes a string's bytes before clear(), because afterwards size() is zero and nothing would be
 * overwritten.
 */
#include "platform/secret_string.h"

#include <sodium.h>

namespace kvelta {

void Wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
    secret.shrink_to_fit();
}

void Wipe(std::optional<std::string>& secret) {
    if (secret) Wipe(*secret);
    secret.reset();
}

}  // namespace kvelta
