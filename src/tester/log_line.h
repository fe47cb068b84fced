#pragma once
// The results log: one line per finished test, Windows-1251, CR LF, appended.

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/regional_settings.h"
#include "tester/score_sum.h"

namespace kvelta {

struct TLogEntry {
    std::tm When{};            // local time of the end of the test
    std::string Title;         // Windows-1251
    std::string FIO;           // first name, blank, surname as typed (Windows-1251)
    std::string Grade;         // "2".."5"
    TScoreSum Score;           // shown with the locale's separator
    std::string WrongAnswers;  // " 2 5"
};

// "<date> <time> <title> <fio> Оценка = <grade>. Баллов <score>. Не верные ответы: 2 5\r\n"
// in Windows-1251; control characters in the title and name become blanks so
// one test stays one line.
std::string BuildLogLine(const TLogEntry& entry, const TRegionalSettings& settings);

// Appends the line in one write. False, and the file as it was, when it
// cannot be written: the caller says so, since the results are shown anyway.
bool WriteLogLine(const std::filesystem::path& logFile, const TLogEntry& entry,
                  const TRegionalSettings& settings);

}  // namespace kvelta
