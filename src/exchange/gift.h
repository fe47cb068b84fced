#pragma once
// Question banks in GIFT, the plain-text format typed by hand: single choice,
// short answer and matching come in; every type but pictures goes out. The
// package title and theme travel as a "$CATEGORY:" line.

#include <string>
#include <string_view>

#include "exchange/exchange_text.h"
#include "model/packet.h"

namespace kvelta {

// UTF-8 GIFT text. Picture questions are skipped with a note; sequences go out
// as matching "element -> position", since GIFT has no ordering questions;
// weights other than 1 are noted once, GIFT has no place for them. With no
// question to write, ENothingToExport.
std::string ExportGift(const TPacketInfo& packet, TExchangeReport& report);

// Reads GIFT text; what cannot be carried (true/false, numeric, essay,
// several right answers, missing-word questions...) is noted question by
// question and the rest is imported with weight 1.
// Blocks of the file are read as Moodle reads them: a blank line always
// ends a question. Time and memory grow linearly with the file.
TPacketInfo ImportGift(const std::string& gift, TExchangeReport& report,
                       const TImportProgress& progress = {});

// The text of a GIFT file's bytes, as UTF-8: a byte-order mark is dropped,
// UTF-16 and Windows-1251 files (what Notepad and older Moodle exports
// leave) are converted, as Aiken files are. A file that was not UTF-8 gets
// one note naming the encoding it was read in, so a teacher who sees odd
// letters knows where to look.
std::string GiftText(std::string_view bytes, TExchangeReport& report);

// "~ = # { } :" and the backslash itself are written with a backslash; a line
// break (CR LF, CR or LF) as "\n".
std::string GiftEscape(const std::string& utf8);
std::string GiftUnescape(const std::string& utf8);

}  // namespace kvelta
