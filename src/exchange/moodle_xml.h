#pragma once
// Question banks in Moodle XML, both ways. The package title and theme travel
// as the category "$course$/top/Title/Theme"; pictures of picture questions
// travel inside the file as base64 <file> elements.

#include <filesystem>
#include <string>

#include "exchange/exchange_text.h"
#include "model/packet.h"

namespace kvelta {

struct TMoodleOptions {
    // Platforms without the ordering question type get sequences as matching
    // questions "element -> position".
    bool SequenceAsMatching = false;
};

// UTF-8 XML of the package. Pictures are read from `packageDir` (bare names)
// or from their own path. Questions that cannot be carried are skipped and
// noted in `report`; a picture that cannot be read skips its question.
std::string ExportMoodleXml(const TPacketInfo& packet, const std::filesystem::path& packageDir,
                            const TMoodleOptions& options, TExchangeReport& report);

// Reads Moodle XML. Pictures are written into `pictureDir` (never over a
// different file) and stored by bare name. What cannot be carried is noted
// question by question and the rest is imported. Throws EDamagedFile when the
// text is not XML at all or is not a Moodle quiz.
TPacketInfo ImportMoodleXml(const std::string& xml, const std::filesystem::path& pictureDir,
                            TExchangeReport& report);

}  // namespace kvelta
