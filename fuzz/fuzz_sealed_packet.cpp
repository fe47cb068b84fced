// Reading a sealed package (.tstx) from arbitrary bytes. The first byte
// chooses what is read: the whole container (with a known password), or the
// decrypted payload alone, which the fuzzer could never reach through the
// authentication tag. Beyond not crashing: a payload that reads must build
// back to the same bytes, and what it names is a bare file name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "model/sealed_packet.h"
#include "platform/errors.h"

using namespace kvelta;

namespace {

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool IsBare(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        try {
            const TSealedContents contents = ParseSealedPayload(input);
            FUZZ_EXPECT(BuildSealedPayload(contents) == input);
            FUZZ_EXPECT(IsBare(contents.PackageName));
            for (const TSealedPicture& picture : contents.Pictures) {
                FUZZ_EXPECT(IsBare(picture.Name));
                FUZZ_EXPECT(contents.FindPicture(picture.Name) == &picture);
            }
        } catch (const EDamagedFile&) {
        }
        return 0;
    }
    // Costs the readers accept can still take seconds per input: only cheap
    // ones are tried (the checks before the password hash are the same).
    if (input.size() >= 20 && (Le32(input, 12) > 2 || Le32(input, 16) > 64)) return 0;
    try {
        UnsealContents(input, "fuzz");
        // Only a file sealed with "fuzz" opens; the fuzzer cannot forge one.
    } catch (const EWrongSealPassword&) {
    } catch (const EDamagedFile&) {
    }
    return 0;
}
