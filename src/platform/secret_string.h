#pragma once
// Passwords in memory: their bytes are overwritten before the memory is let
// go, so a later allocation or a core file does not carry them.

#include <optional>
#include <string>

namespace kvelta {

// Overwrites the bytes, then empties the string.
void Wipe(std::string& secret);
void Wipe(std::optional<std::string>& secret);

// A secret wiped when it goes out of scope; not copied by accident.
struct TSecretString {
    std::string Text;
    TSecretString() = default;
    TSecretString(const TSecretString&) = delete;
    TSecretString& operator=(const TSecretString&) = delete;
    ~TSecretString() { Wipe(Text); }
};

}  // namespace kvelta
