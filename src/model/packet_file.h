#pragma once
// The .tst package file: INI text in Windows-1251 with CR LF lines. Layout and
// value encoding are described in docs/file-format.md.

#include <filesystem>
#include <string>
#include <vector>

#include "model/packet.h"
#include "platform/regional_settings.h"

namespace kvelta {

// Writes `packet` to `file` in one atomic replace (the old file stays byte for
// byte on failure: EWriteError "Unable to write to %s"). Sections and keys the
// application does not write are kept. Picture answers are copied beside the
// file (never overwriting, picture files only) and, once the file is written,
// become bare file names in `packet`. The decimal separator of weights is
// `settings.DecimalSeparator`.
void SavePacket(TPacketInfo& packet, const std::filesystem::path& file,
                const TRegionalSettings& settings);

// The bytes SavePacket would leave, given the existing file bytes ("" when the
// file is new); `packet` is updated as SavePacket does but nothing is copied.
std::string BuildPacketFile(const TPacketInfo& packet, const std::string& existingBytes,
                            char decimalSeparator);

// Reads a package into a new value. Errors: EConvertError with the integer or
// floating point message, EDamagedFile for files that cannot be a package
// (counts beyond what the file holds, unreadable file).
TPacketInfo LoadPacket(const std::filesystem::path& file);
TPacketInfo ParsePacket(const std::string& bytes);

// Value encoding of texts that the classic format cannot carry (line breaks,
// blanks at the ends, enclosing quotes, more than 2047 bytes). Values that
// need none are written as they are.
std::string EncodeProfileValue(const std::string& value);
// Inverse of the above for a raw value as the profile reader returns it.
std::string DecodeProfileValue(const std::string& readValue);

}  // namespace kvelta
