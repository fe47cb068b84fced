// Importing Moodle XML from arbitrary bytes. Beyond not crashing: the
// imported package is well formed, saves and loads back unchanged, and an
// export that notes nothing lost imports back with the same questions (pictures
// included).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/exchange_pictures.h"
#include "exchange/moodle_xml.h"
#include "fuzz_support.h"
#include "model/packet_file.h"
#include "platform/errors.h"
#include "platform/file_ops.h"

using namespace kvelta;
namespace fs = std::filesystem;

namespace {

// Two empty picture directories of this process, emptied before each input.
fs::path WorkDirectory(const char* name) {
    static const fs::path base = [] {
        std::string pattern = (fs::temp_directory_path() / "kvelta-fuzz-moodle-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        static const fs::path directory = pattern;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(directory, ec);
        });
        return directory;
    }();
    const fs::path dir = base / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const fs::path pictures = WorkDirectory("in");
    TExchangeReport report;
    TPacketInfo packet;
    try {
        packet = ImportMoodleXml(xml, pictures, report);
    } catch (const EKveltaError&) {
        return 0;
    }
    // Only pictures the application shows are written, under plain names
    // whose extension fits their content: no desktop entry, page or script.
    for (const fs::directory_entry& entry : fs::directory_iterator(pictures)) {
        FUZZ_EXPECT(entry.is_regular_file() && !entry.is_symlink());
        const std::string name = entry.path().filename().string();
        FUZZ_EXPECT(name.front() != '.' && name.front() != '-');
        const std::string bytes = ReadWholeFile(entry.path());
        const std::string extension = entry.path().extension().string();
        FUZZ_EXPECT(extension.size() > 1 &&
                    ExtensionFitsKind(extension.substr(1), PictureKindExtension(bytes)));
    }
    FUZZ_EXPECT(packet.Number == packet.Questions.Length());
    for (const TQuestProperties& q : packet.Questions) FUZZ_EXPECT(q.Count == q.Answers.Length());
    FUZZ_EXPECT(ParsePacket(BuildPacketFile(packet, "", ',')) == fuzz::AsSaved(packet));

    for (bool sequenceAsMatching : {false, true}) {
        TExchangeReport again;
        TMoodleOptions options;
        options.SequenceAsMatching = sequenceAsMatching;
        std::string exported;
        try {
            exported = ExportMoodleXml(packet, pictures, options, again);
        } catch (const ENothingToExport&) {
            // No file for a package with nothing to carry, and never silently.
            FUZZ_EXPECT(packet.Questions.Length() == 0 || !again.empty());
            continue;
        }
        TExchangeReport back;
        const TPacketInfo reimported = ImportMoodleXml(exported, WorkDirectory("out"), back);
        // The category path cannot carry every title (one that begins or
        // ends with "/" is ambiguous in it), so only the questions are compared.
        if (!sequenceAsMatching && again.empty())
            FUZZ_EXPECT(reimported.Questions == packet.Questions);
    }
    return 0;
}
