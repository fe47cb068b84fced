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
// file first (never overwriting, picture files only; a picture without a
// source is passed over); a copy that fails raises EWriteError naming the
// picture and the system's reason, takes back the copies of this save and
// leaves the old file as it was. Once the file is written the answers
// become bare file names in `packet`. The decimal separator of weights is
// `settings.DecimalSeparator`.
void SavePacket(TPacketInfo& packet, const std::filesystem::path& file,
                const TRegionalSettings& settings);

// The bytes SavePacket would leave, given the existing file bytes ("" when the
// file is new): picture answers appear as bare file names. Nothing is copied
// and `packet` is not changed.
std::string BuildPacketFile(const TPacketInfo& packet, const std::string& existingBytes,
                            char decimalSeparator);

// Reads a package into a new value, so the caller's package stays as it was
// when reading fails. A missing file reads as an empty package titled
// "Новый пакет1". Errors: EConvertError with the integer or floating point
// message, EDamagedFile for files that cannot be a package (negative counts,
// counts beyond what the file holds, an unreadable file). Weights read with
// a decimal comma or point.
TPacketInfo LoadPacket(const std::filesystem::path& file);
TPacketInfo ParsePacket(const std::string& bytes);

// Value encoding of texts that the classic format cannot carry (line breaks and
// other control characters, blanks at the ends, enclosing quotes, more than
// 2047 bytes): "%kv%" followed by the text with "%", control characters and a
// final blank written as "%XX". SavePacket encodes only values that need it;
// the others are written as they are.
std::string EncodeProfileValue(const std::string& value);
// A text from the raw value behind the "=" of its line: the encoded form is
// decoded in full, any other value is read by the classic rules (blanks
// dropped, enclosing quotes dropped, at most 2047 bytes).
std::string DecodeProfileValue(const std::string& rawValue);
// The value as SavePacket writes it: encoded only when the text needs it.
std::string StoredProfileValue(const std::string& value);

}  // namespace kvelta
