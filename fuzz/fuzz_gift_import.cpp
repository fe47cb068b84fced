// Importing GIFT text, as a teacher does with a question bank from someone
// else. Beyond not crashing: the imported package is well formed, saves and
// loads back unchanged, and an export that notes nothing lost imports back
// with the same questions.

#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/gift.h"
#include "fuzz_support.h"
#include "model/packet_file.h"
#include "platform/errors.h"

using namespace kvelta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string gift(reinterpret_cast<const char*>(data), size);
    TExchangeReport report;
    TPacketInfo packet;
    try {
        packet = ImportGift(gift, report);
    } catch (const EKveltaError&) {
        return 0;
    }
    FUZZ_EXPECT(packet.Number == packet.Questions.Length());
    for (const TQuestProperties& q : packet.Questions) FUZZ_EXPECT(q.Count == q.Answers.Length());
    FUZZ_EXPECT(ParsePacket(BuildPacketFile(packet, "", ',')) == fuzz::AsSaved(packet));

    TExchangeReport again;
    std::string exported;
    try {
        exported = ExportGift(packet, again);
    } catch (const ENothingToExport&) {
        // No file for a package with nothing to carry, and never silently.
        FUZZ_EXPECT(packet.Questions.Length() == 0 || !again.empty());
        return 0;
    }
    TExchangeReport back;
    const TPacketInfo reimported = ImportGift(exported, back);
    // The category path cannot carry every title (one that begins or ends
    // with "/" is ambiguous in it), so only the questions are compared.
    if (again.empty()) FUZZ_EXPECT(reimported.Questions == packet.Questions);
    return 0;
}
