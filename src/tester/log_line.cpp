#include "tester/log_line.h"

#include "platform/file_ops.h"
#include "platform/number_text.h"

namespace kvelta {

namespace {

// The fixed words of the line, as Windows-1251 bytes (the file's encoding).
constexpr std::string_view GradeWords = " \xCE\xF6\xE5\xED\xEA\xE0 = ";  // " Оценка = "
constexpr std::string_view ScoreWord = "\xC1\xE0\xEB\xEB\xEE\xE2 ";      // "Баллов "
constexpr std::string_view WrongWords =
    " \xCD\xE5 \xE2\xE5\xF0\xED\xFB\xE5 \xEE\xF2\xE2\xE5\xF2\xFB:";  // " Не верные ответы:"

// A line break or tab typed into a name would split one test over two lines
// or shift its columns; every control character becomes a blank instead.
std::string OneLine(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) c = ' ';
    }
    return result;
}

}  // namespace

std::string BuildLogLine(const TLogEntry& entry, const TRegionalSettings& settings) {
    std::string line;
    line += OneLine(FormatDateTime(settings.ShortDateFormat, entry.When));
    line += ' ';
    line += OneLine(FormatDateTime(settings.LongTimeFormat, entry.When));
    line += ' ';
    line += OneLine(entry.Title);
    line += ' ';
    line += OneLine(entry.FIO);
    line += GradeWords;
    line += entry.Grade;
    line += ". ";
    line += ScoreWord;
    line += entry.Score.Text(settings.DecimalSeparator);
    line += '.';
    line += WrongWords;
    line += entry.WrongAnswers;
    line += "\r\n";
    return line;
}

bool WriteLogLine(const std::filesystem::path& logFile, const TLogEntry& entry,
                  const TRegionalSettings& settings) {
    return AppendToFile(logFile, BuildLogLine(entry, settings));
}

}  // namespace kvelta
