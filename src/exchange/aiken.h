#pragma once
// Question banks in Aiken, Moodle's simplest format: single choice only,
//
//     Question text on one line
//     A) option          (or "A. option")
//     B) option
//     ANSWER: B
//
// Teachers keep such banks in their own files, saved from Windows editors
// as often as in UTF-8, so both encodings are read.

#include <string>
#include <string_view>

#include "exchange/exchange_text.h"
#include "model/packet.h"

namespace kvelta {

// The text of an Aiken file as UTF-8: UTF-8 (with or without a byte order
// mark) as it is, UTF-16 with its byte order mark converted, anything else
// read as Windows-1251. `encoding` receives the name of what was found.
std::string AikenText(std::string_view bytes, std::string& encoding);

// True when `text` reads as Aiken rather than GIFT: some line begins with
// "ANSWER:" and there are no braces, which every GIFT question has.
bool LooksLikeAiken(std::string_view text);

// Reads Aiken text (UTF-8, see AikenText) as Moodle reads it: a line that is
// not an option or an "ANSWER:" line begins a question; options are a Latin
// capital, ")" or ".", and the text; a question needs two options and an
// answer naming one of them. What Moodle would refuse is noted and skipped.
TPacketInfo ImportAiken(const std::string& utf8, TExchangeReport& report,
                        const TImportProgress& progress = {});

// UTF-8 Aiken text of the package's select-from-text questions that the
// format can hold: a question and its options on one line each, two to
// twenty-six options, none that Moodle would read as something else. The
// other questions are skipped with a note; with none left, ENothingToExport.
std::string ExportAiken(const TPacketInfo& packet, TExchangeReport& report);

}  // namespace kvelta
