#pragma once
// Sealed packages (.tstx) for students: one file holding a package's bytes and
// its pictures, encrypted and authenticated with a key derived from a test
// password the teacher chooses. Without the password nothing of the questions,
// answers or pictures can be read, and any change to the file is detected.
// The layout is described in docs/sealed-packages.md.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/packet.h"
#include "platform/errors.h"

namespace kvelta {

// The password was not the one the file was sealed with (or the check value
// stored in the file was damaged; the two cannot be told apart).
class EWrongSealPassword : public EKveltaError {
public:
    using EKveltaError::EKveltaError;
};

// Cost of the password hash (argon2id). The caps are the default cost: the
// program never writes more, so a header asking for more was not written by
// it, and a reader refuses it before hashing (a hostile file could otherwise
// make every try last many seconds and take a gigabyte).
struct TSealCost {
    std::uint32_t OpsLimit = 3;
    std::uint32_t MemLimitKiB = 256 * 1024;
};
inline constexpr std::uint32_t MaxSealOpsLimit = 3;
inline constexpr std::uint32_t MaxSealMemLimitKiB = 256 * 1024;
// The cost used for real packages: about a second on a classroom machine.
TSealCost DefaultSealCost();
// The cheapest cost libsodium accepts; for tests only.
TSealCost MinimalSealCost();

// One picture of the package under the bare file name its answers use
// (Windows-1251 bytes).
struct TSealedPicture {
    std::string Name;
    std::string Bytes;
};

// What a sealed file holds. The destructor wipes every byte.
struct TSealedContents {
    TSealedContents() = default;
    TSealedContents(const TSealedContents&) = default;
    TSealedContents(TSealedContents&&) noexcept = default;
    TSealedContents& operator=(const TSealedContents&) = default;
    TSealedContents& operator=(TSealedContents&&) noexcept = default;
    ~TSealedContents();

    std::string PackageName;   // bare name of the .tst file, Windows-1251
    std::string PackageBytes;  // the .tst file as it was, byte for byte
    std::vector<TSealedPicture> Pictures;

    // The picture of that bare name, letter case ignored (packages come from
    // case-blind systems); nullptr when the package holds none.
    const TSealedPicture* FindPicture(std::string_view cp1251Name) const;
};

// The hash by which the results store knows a package: SHA-256 of the plain
// package bytes in lower-case hex, so a sealed and a plain copy of one test
// have the same hash.
std::string PackageHash(std::string_view plainPackageBytes);

// True when the bytes begin as a sealed file does.
bool LooksSealed(std::string_view fileBytes);
bool IsSealedPackageFile(const std::filesystem::path& file);

// The package file and the pictures its picture questions name, read from
// disk: bare names are looked for beside the package (letter case ignored),
// other names as they are (relative ones against the current directory).
// A missing or unreadable picture, or two different pictures under one bare
// name, is an error (EKveltaError, Russian, naming the picture): a sealed
// package must carry everything its test shows.
TSealedContents GatherPackageFile(const std::filesystem::path& tstFile);

// The sealed file's bytes. `password` is the test password as typed (UTF-8);
// an empty one is refused.
std::string SealContents(const TSealedContents& contents, std::string_view password,
                         const TSealCost& cost = DefaultSealCost());

// Opens sealed bytes. Errors: EWrongSealPassword; EDamagedFile for a file that
// is not a sealed package, is of a later version, asks for a cost beyond the
// caps or whose contents were changed; EKveltaError when the machine lacks the
// memory the file's cost asks for.
TSealedContents UnsealContents(std::string_view fileBytes, std::string_view password);

// The inner, decrypted layout (exposed for the fuzz target): EDamagedFile
// when the bytes do not hold a package and its pictures.
TSealedContents ParseSealedPayload(std::string_view payload);
std::string BuildSealedPayload(const TSealedContents& contents);

// A package opened from a sealed file: the model and what the file held.
struct TSealedPacket {
    TPacketInfo Packet;
    TSealedContents Contents;
};
TSealedPacket OpenSealedPacket(const std::filesystem::path& file, std::string_view password);

// Seals `tstFile` with its pictures into `outFile` (one atomic write).
void SealPackageFile(const std::filesystem::path& tstFile, const std::filesystem::path& outFile,
                     std::string_view password, const TSealCost& cost = DefaultSealCost());

// Writes the package to `tstFile` and its pictures beside it. Nothing is
// written when `tstFile` exists or a picture file of the same name with other
// bytes exists (EKveltaError naming it); an identical picture is left as it is.
void WriteUnsealedFiles(const TSealedContents& contents, const std::filesystem::path& tstFile);

}  // namespace kvelta
