/*
 * Runs both directions of the Aiken exchange behind one argument loop. The command name picks the
 * branch: export-aiken loads a package and writes text, and any other name is handled as an
 * import. Both branches fill the same report, which is printed after success and after failure
 * alike.
 */
#include "tool/aiken_commands.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include "exchange/aiken.h"
#include "model/packet_file.h"
#include "platform/errors.h"
#include "platform/file_ops.h"
#include "platform/regional_settings.h"
#include "tool/tool_messages.h"

namespace kvelta {

namespace {}  // namespace

int AikenCommand(const std::vector<std::string>& args) {
    const std::string& command = args.front();
    std::filesystem::path input, output;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (input.empty() && !args[i].starts_with('-')) {
            input = args[i];
        } else {
            std::cerr << "kvelta-tool: " << command << ": unexpected argument \"" << args[i]
                      << "\"\n";
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::cerr << "kvelta-tool: " << command << " takes an input file and -o OUTPUT\n";
        return 2;
    }
    TExchangeReport report;
    try {
        std::error_code ec;
        // With an error code the call returns false instead of throwing, so a path that cannot be
        // examined gets the same message as a missing one.
        if (!std::filesystem::is_regular_file(input, ec))
            throw EKveltaError("файл не найден или это не обычный файл");
        if (command == "export-aiken") {
            const std::string text = ExportAiken(LoadPacket(input), report);
            WriteFileAtomically(output, text);
        } else {
            // Checked before the input is read, so a refused import leaves the existing package as
            // it was.
            if (std::filesystem::exists(output))
                throw EKveltaError(output.string() + " already exists");
            std::string encoding;
            TPacketInfo packet = ImportAiken(AikenText(ReadWholeFile(input), encoding), report);
            SavePacket(packet, output, TRegionalSettings::FromEnvironment());
        }
        PrintReport(input.string(), report);
    } catch (const std::exception& e) {
        // The report lives outside the try block, so warnings gathered before the error still come
        // out, ahead of it.
        PrintReport(input.string(), report);
        std::cerr << "kvelta-tool: " << input.string() << ": " << AsShown(e) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace kvelta
