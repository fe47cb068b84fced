#include "tester/results_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/cp1251.h"

namespace kvelta {

namespace {

// The fixed texts are UTF-8, the journal's encoding.
constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view HeaderRow =
    "\"Дата и время\";\"Пакет\";\"Тема\";\"Имя\";\"Фамилия\";\"Вопросов\";"
    "\"Верных ответов\";\"Баллов\";\"Оценка\";\"Неверные ответы\";\"Завершение\";\"Минут\";"
    "\"Задано\";\"Заданные вопросы\"\r\n";
// The header of a journal begun before the two columns of the asked questions.
constexpr std::string_view TwelveColumnHeader =
    "\"Дата и время\";\"Пакет\";\"Тема\";\"Имя\";\"Фамилия\";\"Вопросов\";"
    "\"Верных ответов\";\"Баллов\";\"Оценка\";\"Неверные ответы\";\"Завершение\";\"Минут\"";
constexpr std::string_view AllAnsweredText = "все вопросы";
constexpr std::string_view TimeLimitText = "истекло время";
constexpr std::string_view InterruptedText = "прервано учителем";
constexpr std::string_view ProgramClosedText = "программа закрыта";

std::string EndText(const TJournalRow& row) {
    std::string text(JournalEndText(row.End));
    if (!row.EndNote.empty()) text += "; " + row.EndNote;
    return text;
}

bool StartsFormula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

}  // namespace

std::string_view JournalEndText(TTestEnd end) {
    switch (end) {
        case TTestEnd::TimeLimit:
            return TimeLimitText;
        case TTestEnd::Interrupted:
            return InterruptedText;
        case TTestEnd::ProgramClosed:
            return ProgramClosedText;
        case TTestEnd::AllAnswered:
            break;
    }
    return AllAnsweredText;
}

// The state's blank before each number becomes a separator.
std::string JournalWrongList(std::string_view wrongAnswers) {
    std::string list;
    std::size_t pos = 0;
    while (pos < wrongAnswers.size()) {
        const std::size_t start = wrongAnswers.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = wrongAnswers.find(' ', start);
        if (end == std::string_view::npos) end = wrongAnswers.size();
        if (!list.empty()) list += ' ';
        list += wrongAnswers.substr(start, end - start);
        pos = end;
    }
    return list;
}

namespace {

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Whether the journal open at `fd` begins with the header of twelve columns.
bool HasTwelveColumnHeader(int fd) {
    std::string head(Bom.size() + TwelveColumnHeader.size() + 2, '\0');
    ssize_t got;
    do {
        got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    head.resize(static_cast<std::size_t>(got));
    std::string_view text(head);
    if (text.starts_with(Bom)) text.remove_prefix(Bom.size());
    if (!text.starts_with(TwelveColumnHeader)) return false;
    text.remove_prefix(TwelveColumnHeader.size());
    return text.starts_with("\r\n") || text.starts_with("\n");
}

}  // namespace

void AppendJournalValue(std::string& line, std::string_view utf8) {
    if (!line.empty()) line += ';';
    line += '"';
    for (char c : utf8) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void AppendJournalText(std::string& line, std::string_view utf8) {
    // A line break typed into a name or a title would split a row in two for
    // every reader; control characters (C1 ones too) become blanks instead.
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto code = static_cast<unsigned char>(utf8[i]);
        if (code == 0xC2 && i + 1 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            text += ' ';
            ++i;
        } else {
            text += code < 32 || code == 127 ? ' ' : utf8[i];
        }
    }
    AppendJournalValue(line, JournalField(text));
}

std::string JournalField(std::string_view text) {
    std::string field;
    const bool quoted =
        !text.empty() && (StartsFormula(text[0]) || (text[0] == '\'' && text.size() > 1 &&
                                                     (StartsFormula(text[1]) || text[1] == '\'')));
    if (quoted) field += '\'';
    field += text;
    return field;
}

std::string_view JournalText(std::string_view field) {
    if (field.size() > 1 && field[0] == '\'' && (StartsFormula(field[1]) || field[1] == '\''))
        field.remove_prefix(1);
    return field;
}

std::string JournalHeader(TJournalLayout layout) {
    std::string header(Bom);
    if (layout == TJournalLayout::Current) {
        header += HeaderRow;
    } else {
        header += TwelveColumnHeader;
        header += "\r\n";
    }
    return header;
}

std::string JournalDateTime(const std::tm& when, std::int32_t utcOffset) {
    const char sign = utcOffset < 0 ? '-' : '+';
    const std::int64_t offset = std::abs(static_cast<std::int64_t>(utcOffset));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min,
                  when.tm_sec, sign, static_cast<int>(offset / 3600),
                  static_cast<int>(offset % 3600 / 60));
    return text;
}

std::string JournalNumber(double value) {
    // Fixed notation: a report reader splitting on the point need not know
    // exponents. The largest double takes 309 digits.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return "0";
    return std::string(text, result.ptr);
}

std::int64_t JournalMinutes(std::int64_t elapsedSeconds) {
    if (elapsedSeconds <= 0) return 0;
    return (elapsedSeconds + 59) / 60;
}

std::string BuildJournalRow(const TJournalRow& row, TJournalLayout layout) {
    std::string line;
    AppendJournalValue(line, JournalDateTime(row.When, row.UtcOffset));
    // Texts typed by the author or the student may look like formulas; the
    // numbers are ours, and a negative score must stay a number.
    AppendJournalText(line, Cp1251ToUtf8(row.Title));
    AppendJournalText(line, Cp1251ToUtf8(row.Theme));
    AppendJournalText(line, Cp1251ToUtf8(row.FirstName));
    AppendJournalText(line, Cp1251ToUtf8(row.LastName));
    AppendJournalValue(line, std::to_string(row.Questions));
    AppendJournalValue(line, JournalNumber(row.RightCount));
    AppendJournalValue(line, row.Score.Text('.'));
    AppendJournalText(line, Cp1251ToUtf8(row.Grade));
    AppendJournalText(line, Cp1251ToUtf8(JournalWrongList(row.WrongAnswers)));
    AppendJournalValue(line, EndText(row));
    AppendJournalValue(line, std::to_string(JournalMinutes(row.ElapsedSeconds)));
    if (layout == TJournalLayout::Current) {
        AppendJournalValue(line, std::to_string(row.Asked.size()));
        std::string numbers;
        for (std::int32_t index : row.Asked) {
            if (!numbers.empty()) numbers += ' ';
            numbers += std::to_string(static_cast<std::int64_t>(index) + 1);
        }
        AppendJournalValue(line, numbers);
    }
    line += "\r\n";
    return line;
}

bool AppendJournalRow(const std::filesystem::path& file, const TJournalRow& row) {
    // Built before the file is touched: a conversion cannot fail half way
    // through a row on disk.
    const std::string rowText = BuildJournalRow(row);
    const std::string twelveColumnRow = BuildJournalRow(row, TJournalLayout::Twelve);

    // O_NONBLOCK: a FIFO put in the journal's place must not hang the tester.
    // Read access too: the columns of an existing journal decide the row's.
    const auto openAs = [&file](int access) {
        int fd;
        do {
            fd = ::open(file.c_str(), access | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    int raw = openAs(O_RDWR);
    if (raw < 0 && errno == EACCES) raw = openAs(O_WRONLY);
    if (raw < 0) return false;
    TFd fd(raw);

    // Whether the header is due is decided under the lock, so of two
    // processes creating the journal at once only one writes it. A file
    // system without locks still gets whole rows from the single append.
    int locked;
    do {
        locked = ::flock(fd.Get(), LOCK_EX);
    } while (locked < 0 && errno == EINTR);

    struct stat before {};
    if (::fstat(fd.Get(), &before) != 0) return false;
    if (!S_ISREG(before.st_mode)) return false;

    std::string bytes;
    if (before.st_size == 0)
        bytes = JournalHeader() + rowText;
    else
        bytes = HasTwelveColumnHeader(fd.Get()) ? twelveColumnRow : rowText;

    ssize_t written;
    do {
        written = ::write(fd.Get(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written >= 0 && static_cast<std::size_t>(written) == bytes.size()) return true;

    // A full disk or a file size limit took part of the row: cut it off
    // again, which is only safe while nobody else can append.
    if (written > 0 && locked == 0) {
        int cut;
        do {
            cut = ::ftruncate(fd.Get(), before.st_size);
        } while (cut < 0 && errno == EINTR);
    }
    return false;
}

namespace {

// Seconds since the epoch of a date-time as JournalDateTime writes it.
std::optional<std::int64_t> JournalInstant(std::string_view text) {
    int year, month, day, hour, minute, second, offsetHours, offsetMinutes;
    char sign;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &year, &month, &day, &hour,
                    &minute, &second, &sign, &offsetHours, &offsetMinutes) != 9 ||
        (sign != '+' && sign != '-'))
        return std::nullopt;
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    const std::int64_t offset = (sign == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return static_cast<std::int64_t>(::timegm(&when)) - offset;
}

// The quoted fields of one journal line, quotes undoubled.
std::vector<std::string> JournalFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size() && line[i] == '"') {
        std::string field;
        ++i;
        while (i < line.size()) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            field += line[i++];
        }
        fields.push_back(std::move(field));
        if (i < line.size() && line[i] == ';') ++i;
    }
    return fields;
}

}  // namespace

bool JournalHasRow(const std::filesystem::path& file, const TJournalRow& row) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    std::fclose(in);

    std::tm when = row.When;
    const std::int64_t instant = static_cast<std::int64_t>(::timegm(&when)) - row.UtcOffset;
    // The texts compared as the row writes them.
    std::string expected;
    AppendJournalText(expected, Cp1251ToUtf8(row.Title));
    AppendJournalText(expected, Cp1251ToUtf8(row.Theme));
    AppendJournalText(expected, Cp1251ToUtf8(row.FirstName));
    AppendJournalText(expected, Cp1251ToUtf8(row.LastName));
    const std::vector<std::string> names = JournalFields(expected);
    const std::string_view ending = JournalEndText(row.End);

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> fields =
            JournalFields(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (fields.size() < 11 || !std::equal(names.begin(), names.end(), fields.begin() + 1))
            continue;
        const std::string& said = fields[10];
        if (said != ending && !said.starts_with(std::string(ending) + "; ")) continue;
        if (JournalInstant(fields[0]) == instant) return true;
    }
    return false;
}

}  // namespace kvelta
