#pragma once
// Question banks in Moodle XML, both ways. The package title and theme travel
// as the category "$course$/top/Title/Theme"; pictures of picture questions
// travel inside the file as base64 <file> elements.

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/exchange_text.h"
#include "model/packet.h"

namespace kvelta {

struct TMoodleOptions {
    // Platforms without the ordering question type get sequences as matching
    // questions "element -> position".
    bool SequenceAsMatching = false;
};

// UTF-8 XML of the package. Pictures are read as the tester shows them once
// the package is saved: by bare name from `packageDir`, letter case aside,
// only pictures the application can show, never a file from elsewhere on
// the disk; a wrong option whose picture cannot be read is left out with a
// note, a right one skips its question. Questions that cannot be carried
// are skipped and noted in `report`, so that Moodle reads every question the
// file holds. With no question to write, ENothingToExport.
std::string ExportMoodleXml(const TPacketInfo& packet, const std::filesystem::path& packageDir,
                            const TMoodleOptions& options, TExchangeReport& report);

struct TMoodleImport {
    // Names no picture may take in the picture folder (the package being written).
    std::vector<std::filesystem::path> Reserved;
    TImportProgress Progress;
};

// Reads Moodle XML. Pictures are written into `pictureDir` (see
// TPictureWriter: only pictures the application shows, plain names, never
// over another file) and stored by bare name; a cancelled import removes the
// pictures it wrote. What cannot be carried is noted question by question
// and the rest is imported. Throws EDamagedFile when the text is not UTF-8,
// not XML at all or not a Moodle quiz, saying which.
TPacketInfo ImportMoodleXml(const std::string& xml, const std::filesystem::path& pictureDir,
                            TExchangeReport& report, const TMoodleImport& how = {});

}  // namespace kvelta
