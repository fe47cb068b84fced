#pragma once
// The exceptions a command may raise. Their what() is UTF-8 text for the user,
// already in the words the application shows; the default error display adds
// the closing full stop.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace kvelta {

// Base of every error the application expects and reports to the user.
class EKveltaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that should hold a number does not ("'%s' is not a valid integer value").
class EConvertError : public EKveltaError {
public:
    using EKveltaError::EKveltaError;
};

// Access outside a model sequence; carries the index and the length.
class EIndexError : public EKveltaError {
public:
    EIndexError(std::int64_t index, std::int64_t length);
    std::int64_t Index() const { return index_; }
    std::int64_t Length() const { return length_; }

private:
    std::int64_t index_;
    std::int64_t length_;
};

// The file system refused a write ("Unable to write to %s"). When the refusal
// came from writing a named file, the file and the system's reason ride along
// so that the windows can say in Russian what failed and what to do.
class EWriteError : public EKveltaError {
public:
    using EKveltaError::EKveltaError;
    EWriteError(const std::string& message, std::string utf8File, std::string systemReason)
        : EKveltaError(message), file_(std::move(utf8File)), reason_(std::move(systemReason)) {}
    const std::string& File() const { return file_; }
    const std::string& SystemReason() const { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

// A package or store file that cannot be a valid one (hostile or damaged).
class EDamagedFile : public EKveltaError {
public:
    using EKveltaError::EKveltaError;
};

// Text that Windows-1251 cannot hold; names the first such character.
class EEncodingError : public EKveltaError {
public:
    EEncodingError(const std::string& message, char32_t character)
        : EKveltaError(message), character_(character) {}
    char32_t Character() const { return character_; }

private:
    char32_t character_;
};

// The messages, built from values that are Windows-1251 bytes (converted here).
std::string InvalidIntegerMessage(const std::string& cp1251Value);
std::string InvalidFloatMessage(const std::string& cp1251Value);
std::string UnableToWriteMessage(const std::string& utf8FileName);

}  // namespace kvelta
