// Loading a package from arbitrary bytes. Beyond not crashing: what loads
// must save and load back unchanged, into a new file and over the very
// bytes it came from, under either decimal separator.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/packet_file.h"
#include "platform/errors.h"

using namespace kvelta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TPacketInfo packet;
    try {
        packet = ParsePacket(bytes);
    } catch (const EConvertError&) {
        return 0;
    } catch (const EDamagedFile&) {
        return 0;
    }

    FUZZ_EXPECT(packet.Number >= 0 && packet.Number == packet.Questions.Length());
    for (const TQuestProperties& q : packet.Questions)
        FUZZ_EXPECT(q.Count >= 0 && q.Count == q.Answers.Length());

    const TPacketInfo saved = fuzz::AsSaved(packet);
    for (char separator : {',', '.'}) {
        const std::string fresh = BuildPacketFile(packet, "", separator);
        FUZZ_EXPECT(ParsePacket(fresh) == saved);
        // Saved over its own file: the rewritten sections move to the end
        // once, after that every save leaves the same bytes.
        const std::string resaved = BuildPacketFile(saved, fresh, separator);
        FUZZ_EXPECT(ParsePacket(resaved) == saved);
        FUZZ_EXPECT(BuildPacketFile(saved, resaved, separator) == resaved);
    }
    const std::string over = BuildPacketFile(packet, bytes, ',');
    FUZZ_EXPECT(ParsePacket(over) == saved);
    return 0;
}
