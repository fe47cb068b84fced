/*
 * Packs a package file and its pictures into one password-encrypted file and opens it again.
 * Sealing goes from GatherPackageFile through BuildSealedPayload to SealContents. UnsealContents
 * goes the other way: it checks the clear header, derives the keys, compares the check value,
 * decrypts, and hands the plain bytes to ParseSealedPayload. The two directions share the header
 * offsets and the payload order, so a change on one side needs the same change on the other.
 * Functions that enter libsodium from outside call EnsureSodium first, and the derived keys and
 * the joined payload sit in types that wipe themselves.
 */
#include "model/sealed_packet.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "model/packet_file.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "platform/process_guard.h"

namespace kvelta {
namespace fs = std::filesystem;

namespace {

// Header, all numbers little-endian; the whole header is the associated data
// of the encryption, so none of it can be changed unnoticed.
constexpr std::array<char, 8> Magic = {'K', 'V', 'T', 'S', 'T', 'X', '\x1a', '\n'};
// Written by SealContents; UnsealContents accepts this value and no other.
constexpr std::uint16_t FormatVersion = 1;
constexpr std::uint8_t KdfArgon2id13 = 1;
constexpr std::uint8_t AeadXChaCha20Poly1305 = 1;
constexpr std::size_t SaltBytes = crypto_pwhash_SALTBYTES;                        // 16
constexpr std::size_t NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;  // 24
constexpr std::size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;     // 32
constexpr std::size_t TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;       // 16
// 16 is also the shortest output crypto_generichash allows, so this cannot be made smaller.
constexpr std::size_t CheckBytes = 16;

// Offsets count from the start of the file, and each is the previous one plus that field's width:
// 12 + 4 = 16, 16 + 4 = 20. SealContents never uses them, it appends the fields in this order, so
// its sequence has to match.
constexpr std::size_t OffVersion = 8;
constexpr std::size_t OffKdf = 10;
constexpr std::size_t OffAead = 11;
constexpr std::size_t OffOps = 12;
constexpr std::size_t OffMem = 16;
constexpr std::size_t OffSalt = 20;
constexpr std::size_t OffNonce = OffSalt + SaltBytes;     // 36
constexpr std::size_t OffCheck = OffNonce + NonceBytes;   // 60
constexpr std::size_t OffLength = OffCheck + CheckBytes;  // 76
constexpr std::size_t HeaderBytes = OffLength + 8;        // 84

// The decrypted payload.
constexpr std::array<char, 4> PayloadMagic = {'K', 'V', 'P', '1'};
// Also keeps a name's length within the two bytes the payload gives it.
constexpr std::size_t MaxNameBytes = 255;
constexpr std::uint32_t MaxPictures = 4096;
// Far beyond any package with its pictures; keeps a hostile length from
// asking for more memory than a classroom machine has.
constexpr std::uint64_t MaxSealedBytes = std::uint64_t{1} << 30;
// The same cap as the picture loader's.
constexpr std::uint64_t MaxPictureBytes = 64 * 1024 * 1024;

// sodium_init returns 0 the first time and 1 when already initialised, so only a negative result
// is a failure. The static makes it run once, even when several threads arrive together.
void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw EKveltaError("Не удалось запустить библиотеку шифрования libsodium");
}

// sodium_memzero is used because a compiler may drop an ordinary memset on memory that is about to
// be freed. The string keeps its length; only its bytes become zero.
void Wipe(std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
}

// Memory wiped when it goes out of scope: derived keys and the plain payload.
template <std::size_t N>
struct TSecretBytes {
    std::array<unsigned char, N> Bytes{};
    ~TSecretBytes() { sodium_memzero(Bytes.data(), Bytes.size()); }
    unsigned char* data() { return Bytes.data(); }
};

struct TWipedString {
    std::string Value;
    ~TWipedString() { Wipe(Value); }
};

// Lowest byte first: 10000 in two bytes goes out as 0x10, 0x27. Bits beyond the given width are
// dropped silently, so the caller must choose a width that holds the value.
void PutLE(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Walks from the highest byte down: 0x10, 0x27 gives 0x27, then 0x2710 = 10000. There is no bounds
// check here; TReader calls Need first, and UnsealContents checks for a full header first.
std::uint64_t GetLE(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

const unsigned char* U(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Being noreturn, it can stand alone as the body of a check: the code after it may rely on the
// check having passed.
[[noreturn]] void Damaged(const std::string& what) {
    throw EDamagedFile("Файл пакета для учеников повреждён: " + what);
}

// Reads the payload in order, refusing anything beyond its end.
class TReader {
public:
    explicit TReader(std::string_view in) : in_(in) {}
    std::uint64_t Number(int bytes) {
        Need(static_cast<std::size_t>(bytes));
        const std::uint64_t value = GetLE(in_, at_, bytes);
        at_ += static_cast<std::size_t>(bytes);
        return value;
    }
    std::string Bytes(std::uint64_t length) {
        // The length may be any 64-bit number from the payload. Comparing it with what is left,
        // instead of adding it to at_, cannot wrap around, and doing so before the cast and the
        // copy means a huge claim allocates nothing.
        if (length > in_.size() - at_) Damaged("содержимое обрывается");
        std::string out(in_.substr(at_, static_cast<std::size_t>(length)));
        at_ += static_cast<std::size_t>(length);
        return out;
    }
    bool AtEnd() const { return at_ == in_.size(); }

private:
    void Need(std::size_t n) const {
        if (in_.size() - at_ < n) Damaged("содержимое обрывается");
    }
    std::string_view in_;
    std::size_t at_ = 0;
};

// A name the payload may carry: a bare file name, no directory and no control bytes.
bool IsBareName(std::string_view name) {
    // Names from a payload are later joined to a directory by WriteUnsealedFiles, so one holding a
    // separator or equal to \"..\" could lead outside it.
    if (name.empty() || name.size() > MaxNameBytes || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, Windows-1251 letters above 0x7F would be negative where char is signed
        // and would count as control bytes.
        return static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':';
    });
}

// For comparing only; the stored names keep their own letter case.
std::string Folded(std::string_view name) { return Cp1251LowerCase(name); }

// 64 bytes from the password: the first 32 are the key, the last 32 give the
// check value that tells a wrong password from a changed file.
void DeriveKeys(TSecretBytes<64>& out, std::string_view password, const unsigned char* salt,
                std::uint32_t ops, std::uint32_t memKiB) {
    // The same password, salt and cost give the same 64 bytes, which is why the salt and the cost
    // stand in the header. The header counts memory in KiB and libsodium in bytes: 262144 KiB
    // becomes 268435456.
    if (crypto_pwhash(out.data(), 64, password.data(), password.size(), salt, ops,
                      static_cast<std::size_t>(memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw EKveltaError(
            "Не хватает памяти для проверки пароля теста: закройте другие программы и "
            "повторите попытку");
}

// Hashes only the second half of the derived bytes, so the value stored in the clear is not
// computed from the encryption key. The caller's buffer must hold CheckBytes.
void CheckValue(unsigned char* check, TSecretBytes<64>& derived) {
    crypto_generichash(check, CheckBytes, derived.data() + 32, 32, nullptr, 0);
}

std::string ReadPicture(const fs::path& file, const std::string& name) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // On an error file_size returns the largest possible number, so ec has to be tested first.
    // Such a file goes on to the read below, where a failure gets a message that names the
    // picture.
    if (!ec && size > MaxPictureBytes)
        throw EKveltaError("Рисунок «" + Cp1251ToUtf8(name) + "» слишком велик");
    try {
        return ReadWholeFile(file);
    } catch (const EKveltaError&) {
        throw EKveltaError("Не найден или не читается рисунок «" + Cp1251ToUtf8(name) +
                           "»: пакет для учеников должен содержать все свои рисунки");
    }
}

}  // namespace

// The header states the caps as plain numbers. If libsodium's constants differed from them,
// SealContents could refuse its own default cost, so the build stops here instead.
static_assert(MaxSealOpsLimit == crypto_pwhash_OPSLIMIT_MODERATE &&
                  std::size_t{MaxSealMemLimitKiB} * 1024 == crypto_pwhash_MEMLIMIT_MODERATE,
              "the caps are the default cost");

TSealCost DefaultSealCost() {
    return {static_cast<std::uint32_t>(crypto_pwhash_OPSLIMIT_MODERATE),
            static_cast<std::uint32_t>(crypto_pwhash_MEMLIMIT_MODERATE / 1024)};
}

// This is also the lower bound that SealContents and UnsealContents check against, so files sealed
// at this cost can be opened.
TSealCost MinimalSealCost() {
    return {static_cast<std::uint32_t>(crypto_pwhash_OPSLIMIT_MIN),
            static_cast<std::uint32_t>(crypto_pwhash_MEMLIMIT_MIN / 1024)};
}

// Also runs when ParseSealedPayload throws halfway, so what was already stored in the contents is
// wiped then too.
TSealedContents::~TSealedContents() {
    Wipe(PackageName);
    Wipe(PackageBytes);
    for (TSealedPicture& picture : Pictures) {
        Wipe(picture.Name);
        Wipe(picture.Bytes);
    }
}

// The pointer refers into Pictures and is valid only until that vector changes. Each call folds
// the names one by one, which the limit on the picture count keeps affordable while parsing.
const TSealedPicture* TSealedContents::FindPicture(std::string_view cp1251Name) const {
    const std::string wanted = Folded(cp1251Name);
    for (const TSealedPicture& picture : Pictures)
        if (Folded(picture.Name) == wanted) return &picture;
    return nullptr;
}

std::string PackageHash(std::string_view plainPackageBytes) {
    EnsureSodium();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), U(plainPackageBytes), plainPackageBytes.size());
    // sodium_bin2hex also writes a closing zero: 32 digest bytes need 64 digits and one more
    // place, which pop_back then removes.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool LooksSealed(std::string_view fileBytes) {
    // The length is tested first because memcmp reads all eight bytes.
    return fileBytes.size() >= Magic.size() &&
           std::memcmp(fileBytes.data(), Magic.data(), Magic.size()) == 0;
}

bool IsSealedPackageFile(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    char head[Magic.size()] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Only the bytes really read are passed on, so a file shorter than the magic gives false, as
    // does one that cannot be opened.
    return LooksSealed(std::string_view(head, n));
}

// Each name and each content follows its own length, so nothing needs escaping. A 5-byte package
// name with 100 package bytes and no pictures takes 4 + 4 + 2 + 5 + 8 + 100 = 123 bytes.
std::string BuildSealedPayload(const TSealedContents& contents) {
    if (!IsBareName(contents.PackageName)) throw EKveltaError("Неверное имя файла пакета");
    std::string out(PayloadMagic.begin(), PayloadMagic.end());
    PutLE(out, contents.Pictures.size(), 4);
    PutLE(out, contents.PackageName.size(), 2);
    out += contents.PackageName;
    PutLE(out, contents.PackageBytes.size(), 8);
    out += contents.PackageBytes;
    for (const TSealedPicture& picture : contents.Pictures) {
        if (!IsBareName(picture.Name))
            throw EKveltaError("Неверное имя рисунка «" + Cp1251ToUtf8(picture.Name) + "»");
        PutLE(out, picture.Name.size(), 2);
        out += picture.Name;
        PutLE(out, picture.Bytes.size(), 8);
        out += picture.Bytes;
    }
    return out;
}

TSealedContents ParseSealedPayload(std::string_view payload) {
    if (payload.size() < PayloadMagic.size() ||
        std::memcmp(payload.data(), PayloadMagic.data(), PayloadMagic.size()) != 0)
        Damaged("неизвестное содержимое");
    TReader reader(payload.substr(PayloadMagic.size()));
    const std::uint64_t pictures = reader.Number(4);
    // Checked before the loop, since the count is only a claim until the pictures have been read.
    if (pictures > MaxPictures) Damaged("слишком много рисунков");
    TSealedContents contents;
    contents.PackageName = reader.Bytes(reader.Number(2));
    if (!IsBareName(contents.PackageName)) Damaged("неверное имя файла пакета");
    contents.PackageBytes = reader.Bytes(reader.Number(8));
    for (std::uint64_t i = 0; i < pictures; ++i) {
        TSealedPicture picture;
        picture.Name = reader.Bytes(reader.Number(2));
        if (!IsBareName(picture.Name)) Damaged("неверное имя рисунка");
        // Letter case is ignored, so \"A.bmp\" and \"a.BMP\" clash. FindPicture would never reach
        // the second, and on a case-blind disk both would be one file.
        if (contents.FindPicture(picture.Name)) Damaged("два рисунка с одним именем");
        picture.Bytes = reader.Bytes(reader.Number(8));
        contents.Pictures.push_back(std::move(picture));
    }
    // The pictures must end exactly where the payload does; leftover bytes mean that the counts
    // and the contents disagree.
    if (!reader.AtEnd()) Damaged("лишние данные в конце");
    return contents;
}

std::string SealContents(const TSealedContents& contents, std::string_view password,
                         const TSealCost& cost) {
    EnsureSodium();
    if (password.empty()) throw EKveltaError("Пароль теста не может быть пустым");
    // The same range that UnsealContents accepts, so no file is written that it would refuse for
    // its cost.
    if (cost.OpsLimit < crypto_pwhash_OPSLIMIT_MIN || cost.OpsLimit > MaxSealOpsLimit ||
        cost.MemLimitKiB < crypto_pwhash_MEMLIMIT_MIN / 1024 ||
        cost.MemLimitKiB > MaxSealMemLimitKiB)
        throw EKveltaError("Недопустимая стоимость хеширования пароля");

    TWipedString payload{BuildSealedPayload(contents)};
    if (payload.Value.size() + HeaderBytes + TagBytes > MaxSealedBytes)
        throw EKveltaError("Пакет с рисунками слишком велик для файла учеников (больше 1 ГБ)");

    std::string out(Magic.begin(), Magic.end());
    PutLE(out, FormatVersion, 2);
    out.push_back(static_cast<char>(KdfArgon2id13));
    out.push_back(static_cast<char>(AeadXChaCha20Poly1305));
    PutLE(out, cost.OpsLimit, 4);
    PutLE(out, cost.MemLimitKiB, 4);
    std::array<unsigned char, SaltBytes> salt{};
    std::array<unsigned char, NonceBytes> nonce{};
    // Fresh for each file, so sealing the same package twice with one password gives different
    // keys and different bytes. A nonce must never repeat under the same key.
    randombytes_buf(salt.data(), salt.size());
    randombytes_buf(nonce.data(), nonce.size());
    out.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());

    TSecretBytes<64> derived;
    DeriveKeys(derived, password, salt.data(), cost.OpsLimit, cost.MemLimitKiB);
    std::array<unsigned char, CheckBytes> check{};
    CheckValue(check.data(), derived);
    out.append(reinterpret_cast<const char*>(check.data()), check.size());
    // The length goes in before encryption because it is part of the authenticated header. A
    // 123-byte payload gives 139 here and a file of 84 + 139 = 223 bytes.
    const std::size_t cipherBytes = payload.Value.size() + TagBytes;
    PutLE(out, cipherBytes, 8);

    const std::size_t headerEnd = out.size();
    // The string must reach its full size before the call below, which takes pointers both to the
    // header and to the place for the ciphertext; growing it later could move them. Only the first
    // 32 derived bytes serve as the key.
    out.resize(headerEnd + cipherBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out.data() + headerEnd), &written, U(payload.Value),
        payload.Value.size(), U(out), headerEnd, nullptr, nonce.data(), derived.data());
    out.resize(headerEnd + static_cast<std::size_t>(written));
    return out;
}

TSealedContents UnsealContents(std::string_view file, std::string_view password) {
    EnsureSodium();
    if (!LooksSealed(file)) Damaged("это не пакет для учеников (.tstx)");
    // The fixed offsets below are read without further checks and depend on this one, as does the
    // subtraction of HeaderBytes.
    if (file.size() < HeaderBytes) Damaged("файл обрывается");
    // Tested before the other fields, whose meaning is known only for this version.
    if (GetLE(file, OffVersion, 2) != FormatVersion)
        throw EDamagedFile(
            "Пакет для учеников записан более новой версией программы: обновите программу");
    if (static_cast<unsigned char>(file[OffKdf]) != KdfArgon2id13 ||
        static_cast<unsigned char>(file[OffAead]) != AeadXChaCha20Poly1305)
        Damaged("неизвестный способ шифрования");
    // Nothing in the header is authenticated until decryption succeeds, yet the cost is needed to
    // derive the key, so it has to be judged by its range alone.
    const auto ops = static_cast<std::uint32_t>(GetLE(file, OffOps, 4));
    const auto memKiB = static_cast<std::uint32_t>(GetLE(file, OffMem, 4));
    // A cost beyond the caps would freeze or exhaust the machine at each try.
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > MaxSealOpsLimit ||
        memKiB < crypto_pwhash_MEMLIMIT_MIN / 1024 || memKiB > MaxSealMemLimitKiB)
        Damaged("недопустимые параметры пароля");
    const std::uint64_t cipherBytes = GetLE(file, OffLength, 8);
    // A 223-byte file must state 139. The lower bound keeps the later subtraction of TagBytes from
    // wrapping around to a huge size.
    if (cipherBytes < TagBytes || cipherBytes != file.size() - HeaderBytes ||
        cipherBytes > MaxSealedBytes)
        Damaged("длина содержимого не совпадает с длиной файла");
    // SealContents refuses an empty password, so the slow hash can be skipped.
    if (password.empty()) throw EWrongSealPassword("Неверный пароль теста");

    // From here on the key, and then the answers, are in this process's
    // memory: every path that opens a sealed file passes this point.
    KeepMemoryFromOtherProcesses();
    TSecretBytes<64> derived;
    DeriveKeys(derived, password, U(file) + OffSalt, ops, memKiB);
    std::array<unsigned char, CheckBytes> check{};
    CheckValue(check.data(), derived);
    // sodium_memcmp takes the same time wherever the bytes differ. A changed salt or cost also
    // ends here, as it alters the derived bytes.
    if (sodium_memcmp(check.data(), U(file) + OffCheck, CheckBytes) != 0)
        throw EWrongSealPassword("Неверный пароль теста");

    TWipedString payload;
    payload.Value.resize(static_cast<std::size_t>(cipherBytes - TagBytes));
    unsigned long long plainBytes = 0;
    // The tag covers the ciphertext and the whole header, so nothing reaches ParseSealedPayload
    // before both are verified. The password has already matched, so a failure here is reported as
    // changed contents.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(payload.Value.data()), &plainBytes, nullptr,
            U(file) + HeaderBytes, static_cast<unsigned long long>(cipherBytes), U(file),
            HeaderBytes, U(file) + OffNonce, derived.data()) != 0)
        Damaged("его содержимое изменено");
    payload.Value.resize(static_cast<std::size_t>(plainBytes));
    return ParseSealedPayload(payload.Value);
}

TSealedContents GatherPackageFile(const fs::path& tstFile) {
    TSealedContents contents;
    contents.PackageBytes = ReadWholeFile(tstFile);
    try {
        contents.PackageName = Cp1251FromPath(tstFile.filename());
    } catch (const EEncodingError&) {
        // A file name that Windows-1251 cannot express gets this fixed name instead of stopping
        // the sealing. The test after the catch does the same for names that BuildSealedPayload
        // would refuse.
        contents.PackageName = "package.tst";
    }
    if (!IsBareName(contents.PackageName)) contents.PackageName = "package.tst";

    const TPacketInfo packet = ParsePacket(contents.PackageBytes);
    // A path such as \"test.tst\" has no parent, so the current directory stands in for it.
    const fs::path dir = tstFile.parent_path().empty() ? fs::path(".") : tstFile.parent_path();
    TCaseInsensitiveResolver resolver;
    for (std::int32_t i = 0; i < packet.Number; ++i) {
        const TQuestProperties& question = packet.Questions[i];
        if (!HoldsPictures(question)) continue;
        for (std::int32_t m = 0; m < question.Count; ++m) {
            const std::string& answer = question.Answers[m];
            if (answer.empty()) continue;
            const std::string name = BareFileName(answer);
            if (!IsBareName(name))
                throw EKveltaError("Неверное имя рисунка «" + Cp1251ToUtf8(answer) + "»");
            // The tester looks for a bare name beside the package; a full name
            // of an unsaved package is taken as it is, then beside the package.
            std::optional<fs::path> source;
            if (answer != name) source = resolver.Find(PathFromCp1251(answer));
            if (!source) source = resolver.Find(dir / PathFromCp1251(name));
            // Nothing was found, but the plain path still goes to ReadPicture, so that the error
            // comes from one place and names the picture.
            if (!source) source = dir / PathFromCp1251(name);
            std::string bytes = ReadPicture(*source, name);
            // Several answers may share a picture. It is read again each time to compare the
            // bytes: equal ones are stored once, while different ones under one name cannot both
            // be kept.
            if (const TSealedPicture* known = contents.FindPicture(name)) {
                if (known->Bytes != bytes)
                    throw EKveltaError("Два разных рисунка названы «" + Cp1251ToUtf8(name) +
                                       "»: переименуйте один из них и сохраните пакет");
                continue;
            }
            contents.Pictures.push_back({name, std::move(bytes)});
        }
    }
    return contents;
}

TSealedPacket OpenSealedPacket(const fs::path& file, std::string_view password) {
    TWipedString bytes{ReadWholeFile(file)};
    TSealedPacket opened;
    // The password and the tag are checked here, before ParsePacket sees any of the package's
    // bytes.
    opened.Contents = UnsealContents(bytes.Value, password);
    opened.Packet = ParsePacket(opened.Contents.PackageBytes);
    return opened;
}

void SealPackageFile(const fs::path& tstFile, const fs::path& outFile, std::string_view password,
                     const TSealCost& cost) {
    const TSealedContents contents = GatherPackageFile(tstFile);
    // Gathering and sealing are finished before the write starts, so a missing picture or a
    // refused password leaves outFile untouched.
    WriteFileAtomically(outFile, SealContents(contents, password, cost));
}

void WriteUnsealedFiles(const TSealedContents& contents, const fs::path& tstFile) {
    std::error_code ec;
    // symlink_status does not follow links, so even a link that points nowhere counts as an
    // existing file.
    if (fs::exists(fs::symlink_status(tstFile, ec)))
        throw EKveltaError("Файл «" + tstFile.string() +
                           "» уже существует: выберите другое имя, ничего не записано");
    const fs::path dir = tstFile.parent_path().empty() ? fs::path(".") : tstFile.parent_path();
    // The first pass only checks and collects, and writing starts after every picture has passed.
    // The pointers stay valid because contents is not changed here.
    std::vector<const TSealedPicture*> toWrite;
    for (const TSealedPicture& picture : contents.Pictures) {
        const fs::path target = dir / PathFromCp1251(picture.Name);
        if (fs::exists(fs::symlink_status(target, ec))) {
            std::string existing;
            try {
                existing = ReadWholeFile(target);
            } catch (const EKveltaError&) {
            }
            if (existing != picture.Bytes)
                throw EKveltaError("Рядом с пакетом уже есть другой файл «" + target.string() +
                                   "»: выберите другой каталог, ничего не записано");
            continue;
        }
        toWrite.push_back(&picture);
    }
    for (const TSealedPicture* picture : toWrite)
        WriteFileAtomically(dir / PathFromCp1251(picture->Name), picture->Bytes);
    // The package comes last: if writing a picture fails, no package file appears without its
    // pictures, though those already written remain.
    WriteFileAtomically(tstFile, contents.PackageBytes);
}

}  // namespace kvelta
