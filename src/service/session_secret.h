#pragma once
// Pupils' session secrets: random, kept by the service only as a hash, and
// compared in constant time.

#include <string>
#include <string_view>

namespace kvelta::service {

// SecretBytes random bytes from libsodium, as lower-case hex.
std::string NewSecret();
// What the service keeps of a secret (a BLAKE2b hash, hex): a copied sessions
// file does not hand out the pupils' secrets.
std::string SecretHash(std::string_view secret);
// Constant-time comparison of two hashes (false when the lengths differ).
bool SameHash(std::string_view a, std::string_view b);
// A class code of ClassCodeDigits decimal digits.
std::string NewClassCode();
// A random seed (hex) for an attempt's own order of the matching columns.
std::string NewSeed();

}  // namespace kvelta::service
