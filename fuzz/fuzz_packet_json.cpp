// The JSON input of `kvelta-tool build`: parsed and turned into a package the
// way the tool does it. A package that the JSON gives must come back from
// PacketToJson unchanged, and must save and load back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/packet_file.h"
#include "tool/packet_json.h"

using namespace kvelta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TPacketInfo packet;
    try {
        packet = PacketFromJson(TPacketJson::parse(input));
    } catch (const nlohmann::json::exception&) {
        return 0;  // reported by the tool as "not valid JSON"
    } catch (const EPacketJsonError&) {
        return 0;
    }

    FUZZ_EXPECT(packet.Number == packet.Questions.Length());
    const TPacketJson dumped = PacketToJson(packet);
    FUZZ_EXPECT(PacketFromJson(dumped) == packet);
    FUZZ_EXPECT(PacketFromJson(TPacketJson::parse(dumped.dump(2))) == packet);

    const std::string file = BuildPacketFile(packet, "", ',');
    FUZZ_EXPECT(ParsePacket(file) == fuzz::AsSaved(packet));
    return 0;
}
