// Reading the options store from arbitrary file bytes (a hand-edited or
// damaged registry.ini). Reading never fails loudly; whatever it read is
// written back and must read back the same, with nothing else in the file
// lost.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/file_ops.h"
#include "platform/private_profile.h"
#include "settings/options.h"
#include "settings/registry.h"

using namespace kvelta;
namespace fs = std::filesystem;

namespace {

const fs::path& StoreFile() {
    static const fs::path file = fuzz::ScratchFile("kvelta-fuzz-options", "registry.ini");
    return file;
}

TOptions Sentinel() {
    TOptions o;
    o.QuestionMode = 77;
    o.TimeCount = -3;
    o.PassString = "sentinel";
    o.UseTime = o.AddToLog = o.UseHelp = o.Password = o.StudentMode = true;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path& file = StoreFile();
    WriteFileAtomically(file, bytes);

    TIniRegistry registry(file);
    TOptions options = Sentinel();
    if (!ReadOptions(registry, options)) {
        FUZZ_EXPECT(options == Sentinel());
        FUZZ_EXPECT(ReadWholeFile(file) == bytes);  // a failed read changes nothing
        return 0;
    }
    FUZZ_EXPECT(ReadWholeFile(file) == bytes);  // reading writes nothing
    if (!IsHashedPassword(options.PassString))
        FUZZ_EXPECT(PasswordMatches(options.PassString, options.PassString));

    // Written back: a plain password would be hashed (slow by design), so
    // stand in an already hashed one; the other seven go as read.
    TOptions written = options;
    if (!IsHashedPassword(written.PassString)) written.PassString = "$argon2id$fuzz";
    WriteOptions(registry, written);
    TOptions back = Sentinel();
    TIniRegistry again(file);
    FUZZ_EXPECT(ReadOptions(again, back));
    FUZZ_EXPECT(back == written);

    // Every line outside the options' section is still there.
    TPrivateProfile expected = TPrivateProfile::Parse(bytes);
    const std::string section = "HKEY_LOCAL_MACHINE\\Software\\KV";
    expected.EraseSection(section);
    TPrivateProfile after = TPrivateProfile::Parse(ReadWholeFile(file));
    after.EraseSection(section);
    FUZZ_EXPECT(after.Serialize() == expected.Serialize());
    return 0;
}
