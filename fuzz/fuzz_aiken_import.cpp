// Importing an Aiken file, as a teacher does with a bank saved by any
// editor: the bytes go through the encoding guess first. Beyond not
// crashing: the imported package is well formed, saves and loads back
// unchanged, and an export that notes nothing lost imports back with the
// same questions.

#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/aiken.h"
#include "fuzz_support.h"
#include "model/packet_file.h"
#include "platform/errors.h"

using namespace kvelta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TExchangeReport report;
    TPacketInfo packet;
    try {
        std::string encoding;
        packet = ImportAiken(AikenText(bytes, encoding), report);
    } catch (const EKveltaError&) {
        return 0;
    }
    FUZZ_EXPECT(packet.Number == packet.Questions.Length());
    for (const TQuestProperties& q : packet.Questions) FUZZ_EXPECT(q.Count == q.Answers.Length());
    FUZZ_EXPECT(ParsePacket(BuildPacketFile(packet, "", ',')) == fuzz::AsSaved(packet));

    TExchangeReport again;
    std::string exported;
    try {
        exported = ExportAiken(packet, again);
    } catch (const ENothingToExport&) {
        // No file for a package with nothing to carry, and never silently.
        FUZZ_EXPECT(packet.Questions.Length() == 0 || !again.empty());
        return 0;
    }
    TExchangeReport back;
    const TPacketInfo reimported = ImportAiken(exported, back);
    if (again.empty()) FUZZ_EXPECT(reimported.Questions == packet.Questions);
    return 0;
}
