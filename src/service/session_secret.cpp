/*
 * Makes the service's random values with libsodium, and hashes and compares secrets. A secret goes
 * out as hex text, while SecretHash gives the form that is kept and SameHash compares two such
 * forms. The functions that make or hash values start the library themselves, so callers have no
 * set-up step.
 */
#include "service/session_secret.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "service/service_limits.h"

namespace kvelta::service {

namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    // sodium_bin2hex also writes a closing NUL, hence the extra char dropped below: 32 bytes give
    // 64 digits.
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

void InitSodium() {
    // A repeated sodium_init returns 1, so only a negative value is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string NewSecret() {
    InitSodium();
    std::vector<unsigned char> bytes(SecretBytes);
    randombytes_buf(bytes.data(), bytes.size());
    std::string secret = Hex(bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return secret;
}

std::string SecretHash(std::string_view secret) {
    InitSodium();
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    return Hex(hash, sizeof hash);
}

bool SameHash(std::string_view a, std::string_view b) {
    // An empty hash matches nothing, not even another empty one.
    if (a.size() != b.size() || a.empty()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewClassCode() {
    InitSodium();
    std::string code;
    // Built as text, so leading zeros stay: "004217" is a full code.
    for (int i = 0; i < ClassCodeDigits; ++i)
        code += static_cast<char>('0' + randombytes_uniform(10));
    return code;
}

std::string NewSeed() {
    InitSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

}  // namespace kvelta::service
