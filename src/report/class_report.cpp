/*
 * Turns a results journal, UTF-8 text with ";" between the fields, into an HTML report on a class.
 * ParseJournal checks the encoding, then TCsvReader splits records, ReadHeader finds the columns
 * by name and ReadRow makes one TClassResult per record. BuildClassReport groups the results by
 * package, and Summarise sorts each group and fills in the counts and means the page needs.
 * WriteClassReportHtml relies on those counts, so it must be given sections that BuildClassReport
 * returned. Output is handed on in pieces, because the results table may hold a million rows.
 */
#include "report/class_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "platform/cp1251.h"
#include "tester/results_journal.h"

namespace kvelta {

// The line goes into the message and is also kept as a number, so a caller can point at the place
// without parsing the text.
EClassResultsError::EClassResultsError(std::size_t line, const std::string& message)
    : EKveltaError("строка " + std::to_string(line) + ": " + message), line_(line) {}

namespace {

// ---------------------------------------------------------------- reading

constexpr std::string_view Bom = "\xEF\xBB\xBF";

// The columns the report needs, by their header names.
enum EColumn {
    colDateTime,
    colPackage,
    colTheme,
    colFirstName,
    colSurname,
    colQuestions,
    colRight,
    colScore,
    colGrade,
    colWrong,
    colEnding,
    colMinutes,
    // Journals begun before these two columns lack them.
    colAsked,
    colAskedList,
    ColumnCount
};
// colMinutes is the last required column, with index 11, so twelve columns are required and the
// two after it are optional.
constexpr std::size_t RequiredColumns = colMinutes + 1;
// Larger than any real field index, so a comparison with a record's size treats it as lying beyond
// the row.
constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);

constexpr std::array<std::string_view, ColumnCount> ColumnNames = {
    "Дата и время", "Пакет",           "Тема",           "Имя",
    "Фамилия",      "Вопросов",        "Верных ответов", "Баллов",
    "Оценка",       "Неверные ответы", "Завершение",     "Минут",
    "Задано",       "Заданные вопросы"};

// Offset of the first byte that does not belong to well-formed UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF), or npos.
std::size_t FirstInvalidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A byte below 0x80 is a complete ASCII character.
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        // The second byte normally lies in 80..BF, but four lead bytes narrow it. After E0 it
        // starts at A0 and after F0 at 90, which rules out overlong forms; after ED it stops at
        // 9F, which rules out surrogates; after F4 it stops at 8F, which keeps the value within
        // U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            // Reached by a lone continuation byte (80..BF), by C0 and C1, which could only begin
            // overlong forms, and by F5 and above.
            return i;
        }
        // A sequence cut off by the end of the text is invalid. The test also guards the reads of
        // s[i + 1] and beyond.
        if (n - i < length) return i;
        const auto second = static_cast<unsigned char>(s[i + 1]);
        if (second < low || second > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if (next < 0x80 || next > 0xBF) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// A value as a message quotes it: at most 60 bytes, cut on a character
// boundary, control characters shown as "?" so they cannot upset a terminal.
std::string Quoted(std::string_view value) {
    constexpr std::size_t Limit = 60;
    std::string shown;
    std::size_t end = value.size();
    if (end > Limit) {
        // If the byte at the cut is a continuation byte, the cut moves back to the start of its
        // character. With one ASCII letter followed by two-byte Cyrillic ones, characters start at
        // 1, 3, ... 59, so byte 60 is the second half of one and the text ends at 59.
        end = Limit;
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    }
    for (std::size_t i = 0; i < end; ++i)
        shown += static_cast<unsigned char>(value[i]) < 0x20 ? '?' : value[i];
    if (end < value.size()) shown += "…";
    return "«" + shown + "»";
}

// Line is where the record starts, counted from 1. Because quoted fields may contain line breaks,
// it is not the record's ordinal number, nor need it be the line the record ends on.
struct TRecord {
    std::size_t Line = 0;
    std::vector<std::string> Fields;
};

// Records of ";" separated fields; a quoted field may hold ";", doubled
// quotes and line breaks. Unquoted fields are taken as they are, as long as
// they hold no quote.
class TCsvReader {
public:
    explicit TCsvReader(std::string_view text) : text_(text) {}

    // Returns false only at the end of the text. On success `record` is overwritten in place, so a
    // caller that wants to keep a record must copy it before the next call. Lines without any
    // characters are skipped between records and do not become rows of one empty field.
    bool Next(TRecord& record) {
        SkipBlankLines();
        if (pos_ >= text_.size()) return false;
        record.Line = line_;
        record.Fields.clear();
        for (;;) {
            // Remembered before the field is read, because a quoted field may move line_ on. If
            // the two differ when the error below is raised, the message also names the line on
            // which the field began.
            const std::size_t fieldLine = line_;
            record.Fields.push_back(ReadField(record.Line));
            if (pos_ >= text_.size()) return true;
            // After a ";" another field always follows, even at the very end of the text: "a;"
            // gives the two fields "a" and "".
            if (text_[pos_] == ';') {
                ++pos_;
                continue;
            }
            // An unquoted field stops only at a ";", a line end or the end of the text, so passing
            // this test means a quoted field was followed by something else.
            if (AtLineEnd()) {
                SkipLineEnd();
                return true;
            }
            // A quote left open swallows the line break and shows up here.
            std::string message = "после закрывающей кавычки поля ожидались «;» или конец строки";
            if (fieldLine != line_)
                message += " (не осталась ли незакрытой кавычка поля в строке " +
                           std::to_string(fieldLine) + "?)";
            throw EClassResultsError(line_, message);
        }
    }

private:
    // CR LF or LF; a CR that ends the file ends its last row too.
    bool AtLineEnd() const {
        // A CR that is followed by anything but LF is not a line end and stays in the field as
        // data. The caller must make sure that pos_ is inside the text.
        return text_[pos_] == '\n' ||
               (text_[pos_] == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n'));
    }
    void SkipLineEnd() {
        // Call only when AtLineEnd holds: a CR here is then followed by LF and both are skipped,
        // except for a CR that is the last byte, where a step of 2 would pass the end.
        pos_ += text_[pos_] == '\r' && pos_ + 1 < text_.size() ? 2 : 1;
        ++line_;
    }
    void SkipBlankLines() {
        while (pos_ < text_.size() && AtLineEnd()) SkipLineEnd();
    }

    // Leaves pos_ on the separator, the line end or the end of the text, and Next decides what
    // that means. A quote counts as opening only as the very first character of the field; one met
    // later in an unquoted field is an error.
    std::string ReadField(std::size_t recordLine) {
        std::string field;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            for (;;) {
                // The error names the record's first line, since line_ has by now run on to the
                // last line of the file.
                if (pos_ >= text_.size())
                    throw EClassResultsError(recordLine, "кавычка поля не закрыта до конца файла");
                const char c = text_[pos_++];
                if (c == '"') {
                    // Two quotes in a row stand for one: the field written "a""b" in quotes reads
                    // as a"b. A single quote closes the field.
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        field += '"';
                        ++pos_;
                        continue;
                    }
                    return field;
                }
                // Line breaks inside quotes belong to the field but must still be counted, or
                // later messages would name the wrong lines.
                if (c == '\n') ++line_;
                field += c;
            }
        }
        while (pos_ < text_.size() && text_[pos_] != ';' && !AtLineEnd()) {
            if (text_[pos_] == '"')
                throw EClassResultsError(line_, "кавычка внутри поля, не взятого в кавычки");
            field += text_[pos_++];
        }
        return field;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

// Where each known column is in a row.
using TColumnMap = std::array<std::size_t, ColumnCount>;

std::string JoinNames(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += "«" + std::string(name) + "»";
    }
    return text;
}

// Maps each known column to its position, so the journal may order its columns freely and carry
// extra ones. Missing optional columns stay at NoColumn, while missing required ones are gathered
// so that one message can name them together. Names must match exactly, byte for byte.
TColumnMap ReadHeader(const TRecord& header) {
    TColumnMap map;
    map.fill(NoColumn);
    std::vector<std::string_view> missing;
    for (std::size_t c = 0; c < ColumnCount; ++c) {
        const auto first = std::find(header.Fields.begin(), header.Fields.end(), ColumnNames[c]);
        if (first == header.Fields.end()) {
            if (c < RequiredColumns) missing.push_back(ColumnNames[c]);
            continue;
        }
        // A repeated name is refused, for optional columns too, because there would be no telling
        // which of the two holds the values.
        if (std::find(first + 1, header.Fields.end(), ColumnNames[c]) != header.Fields.end())
            throw EClassResultsError(header.Line, "столбец «" + std::string(ColumnNames[c]) +
                                                      "» назван в заголовке дважды");
        map[c] = static_cast<std::size_t>(first - header.Fields.begin());
    }
    // When not one required name is found, the first line is taken to be data rather than a faulty
    // header, and the message says so.
    if (missing.size() == RequiredColumns)
        throw EClassResultsError(header.Line,
                                 "нет строки заголовка: первая строка должна "
                                 "называть столбцы " +
                                     JoinNames(missing));
    if (!missing.empty())
        throw EClassResultsError(header.Line, (missing.size() == 1 ? "в заголовке нет столбца "
                                                                   : "в заголовке нет столбцов ") +
                                                  JoinNames(missing));
    return map;
}

// A value of one row is not what the journal holds; the row's texts stay.
struct TRowDamage {
    std::string What;
};

// One row's fields, with the place named in every complaint.
class TRowReader {
public:
    TRowReader(const TRecord& record, const TColumnMap& map) : record_(record), map_(map) {}

    const std::string& Text(EColumn column) const { return record_.Fields[map_[column]]; }
    bool Has(EColumn column) const { return map_[column] != NoColumn; }

    [[noreturn]] void Fail(EColumn column, const std::string& problem) const {
        throw TRowDamage{"столбец «" + std::string(ColumnNames[column]) + "»: " + problem};
    }

    // Both limits are included. A later field may use an earlier value as its limit: Right is read
    // with Questions as its upper bound.
    int Integer(EColumn column, int low, int high) const {
        const std::string& text = Text(column);
        if (text.empty()) Fail(column, "пустое значение, ожидалось целое число");
        const std::optional<int> value = ParseInteger(text);
        if (!value) Fail(column, Quoted(text) + " — не целое число");
        if (*value < low || *value > high)
            Fail(column, Quoted(text) + " — вне допустимого (от " + std::to_string(low) + " до " +
                             std::to_string(high) + ")");
        return *value;
    }

    // Digits, with a point and more digits when fractional; a minus for the
    // negative weights a package may give.
    double Decimal(EColumn column) const {
        const std::string& text = Text(column);
        // The shape is checked by hand before conversion. "-2.5" and "3" pass; "", ".5", "5.",
        // "1,5" and "1e3" fail. For "5." the point is consumed, no digit follows and i equals
        // fracStart, so the value is refused.
        std::size_t i = text.starts_with('-') ? 1 : 0;
        const std::size_t intStart = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        bool good = i > intStart;
        if (good && i < text.size() && text[i] == '.') {
            const std::size_t fracStart = ++i;
            while (i < text.size() && IsDigit(text[i])) ++i;
            good = i > fracStart;
        }
        double value = 0.0;
        if (good && i == text.size()) {
            // from_chars ignores the locale, so a point is read as the decimal sign whatever the
            // user's settings are. A number too large for a double is reported like a malformed
            // one.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                                   std::chars_format::fixed);
            good = ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
        } else {
            good = false;
        }
        if (!good) Fail(column, Quoted(text) + " — не число (дробная часть пишется через точку)");
        return value;
    }

    // Sorted and each number once unless `keepOrder`.
    std::vector<int> NumberList(EColumn column, int questions, bool keepOrder = false) const {
        const std::string& text = Text(column);
        std::vector<int> numbers;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t end = text.find(' ', i);
            if (end == std::string::npos) end = text.size();
            const std::string item = text.substr(i, end - i);
            const std::optional<int> value = ParseInteger(item);
            if (!value)
                Fail(column, Quoted(text) + " — не номера вопросов через пробел: " + Quoted(item));
            // Question numbers start at 1 and may not exceed the row's own question count. Later
            // code relies on this when it takes them as questions of the package.
            if (*value < 1 || *value > questions)
                Fail(column, "нет вопроса " + Quoted(item) + " (вопросов " +
                                 std::to_string(questions) + ")");
            numbers.push_back(*value);
            i = end;
        }
        if (keepOrder) return numbers;
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return numbers;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    static std::optional<int> ParseInteger(const std::string& text) {
        // An optional minus followed by digits; a plus sign, spaces or a fraction give nullopt.
        // The lone "-" passes this test, as no characters are left to check, and is refused next.
        if (text.empty() ||
            !std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(), IsDigit))
            return std::nullopt;
        if (text == "-") return std::nullopt;
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A run of digits too long for int becomes the nearest limit instead of nullopt, so that a
        // caller with narrower bounds complains of the range and not that this is no integer.
        if (ec == std::errc::result_out_of_range) return text[0] == '-' ? INT_MIN : INT_MAX;
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }

    const TRecord& record_;
    const TColumnMap& map_;
};

// The row's texts, as far as its fields reach (a damaged row is still shown
// under its student's name), without the apostrophe the journal's writer puts
// in front of what a spreadsheet would take for a formula.
void ReadTexts(TClassResult& result, const TRecord& record, const TColumnMap& map) {
    // Returns a copy because a short row may lack the field altogether, in which case there is
    // nothing to refer to and the text is empty.
    const auto text = [&](EColumn column) -> std::string {
        return map[column] < record.Fields.size() ? record.Fields[map[column]] : std::string();
    };
    result.DateTime = text(colDateTime);
    result.Package = std::string(JournalText(text(colPackage)));
    result.Theme = std::string(JournalText(text(colTheme)));
    result.FirstName = std::string(JournalText(text(colFirstName)));
    result.Surname = std::string(JournalText(text(colSurname)));
}

// Fills in the numbers, throwing TRowDamage at the first thing that does not fit. The order
// matters: the field count comes first, since the reader indexes without checks, and Questions
// comes before Right, Wrong and the asked columns, which it bounds. When this throws, `result` is
// half filled and must not be used.
void ReadValues(TClassResult& result, const TRecord& record, const TColumnMap& map,
                std::size_t columns) {
    if (record.Fields.size() != columns)
        throw TRowDamage{"полей в строке " + std::to_string(record.Fields.size()) +
                         ", а в заголовке " + std::to_string(columns)};
    const TRowReader row(record, map);
    result.Questions = row.Integer(colQuestions, 0, MaxReportQuestions);
    result.Right = row.Integer(colRight, 0, result.Questions);
    result.Score = row.Decimal(colScore);
    result.ScoreText = row.Text(colScore);
    result.Ending = row.Text(colEnding);
    // A test ended early is given no grade; nor is one graded pass or fail
    // by its teacher's scale, which the marks from 2 to 5 cannot count.
    const std::string_view grade = row.Text(colGrade);
    // Grade 0 means no grade. An empty grade is accepted only when the test did not reach its end;
    // after a finished test it goes on to Integer, which reports the empty value as damage.
    if ((!ReachedEnd(result.Ending) && grade.empty()) || grade == "зачёт" || grade == "незачёт")
        result.Grade = 0;
    else
        result.Grade = row.Integer(colGrade, 2, 5);
    result.Wrong = row.NumberList(colWrong, result.Questions);
    result.Minutes = row.Integer(colMinutes, 0, INT_MAX);
    // Both empty: not known, as for a row carried over from a journal
    // begun before the two columns.
    const bool askedKnown = row.Has(colAsked) && row.Has(colAskedList) &&
                            !(row.Text(colAsked).empty() && row.Text(colAskedList).empty());
    // Only both fields empty count as unknown. "0" with an empty list is a known answer, that no
    // question was asked, and gives an engaged but empty Asked. A filled list with an empty count
    // fails in Integer.
    if (askedKnown) {
        const int count = row.Integer(colAsked, 0, result.Questions);
        std::vector<int> asked = row.NumberList(colAskedList, result.Questions, true);
        if (static_cast<int>(asked.size()) != count)
            row.Fail(colAskedList, "номеров " + std::to_string(asked.size()) +
                                       ", а в столбце «Задано» " + std::to_string(count));
        // Both adjacent_find and binary_search below need the numbers sorted. The order in which
        // the questions were asked is not kept.
        std::sort(asked.begin(), asked.end());
        if (std::adjacent_find(asked.begin(), asked.end()) != asked.end())
            row.Fail(colAskedList, "вопрос назван дважды");
        // A wrong answer to a question that was not asked contradicts the row. Refusing it keeps a
        // question's wrong count from exceeding its asked count, on which the shares in the charts
        // depend.
        for (int number : result.Wrong)
            if (!std::binary_search(asked.begin(), asked.end(), number))
                row.Fail(colWrong, "вопрос " + std::to_string(number) + " не задавался");
        result.Asked = std::move(asked);
    }
}

// Row damage does not leave this function as an exception but as text in Damage. A non-empty
// Damage therefore means that only the line and the texts are meaningful, and code that counts
// must skip such a row.
TClassResult ReadRow(const TRecord& record, const TColumnMap& map, std::size_t columns) {
    TClassResult result;
    result.Line = record.Line;
    ReadTexts(result, record, map);
    try {
        ReadValues(result, record, map, columns);
    } catch (TRowDamage& damage) {
        // Nothing half-read may count: only the texts stay.
        TClassResult damaged;
        damaged.Line = result.Line;
        ReadTexts(damaged, record, map);
        damaged.Damage = std::move(damage.What);
        return damaged;
    }
    return result;
}

// Errors of the file as a whole, such as bad encoding, a faulty header or misplaced quotes, throw
// in both modes: after a stray quote it is no longer known where rows begin. keepDamaged concerns
// only rows that were split properly but hold unfit values.
std::vector<TClassResult> ParseJournal(std::string_view text, bool keepDamaged) {
    // The mark must go before the header is read, or it would stick to the first column's name and
    // that column would not be found.
    if (text.starts_with(Bom)) text.remove_prefix(Bom.size());
    // The whole text is checked up front, so the code after this may take it for well-formed
    // UTF-8, as Quoted does when it cuts on a character boundary.
    const std::size_t invalid = FirstInvalidUtf8(text);
    if (invalid != std::string_view::npos) {
        const auto line = 1 + std::count(text.begin(), text.begin() + invalid, '\n');
        throw EClassResultsError(
            static_cast<std::size_t>(line),
            "текст не в кодировке UTF-8 (байт " + std::to_string(invalid + 1) + ")");
    }
    TCsvReader reader(text);
    TRecord record;
    if (!reader.Next(record)) throw EClassResultsError(1, "файл пуст, нет строки заголовка");
    const TColumnMap map = ReadHeader(record);
    // The header sets the width for the rows, counting columns the report does not know. `record`
    // is reused for the rows below, so the number is saved here.
    const std::size_t columns = record.Fields.size();
    std::vector<TClassResult> results;
    while (reader.Next(record)) {
        results.push_back(ReadRow(record, map, columns));
        if (!keepDamaged && !results.back().Damage.empty())
            throw EClassResultsError(record.Line, results.back().Damage);
    }
    return results;
}

}  // namespace

std::vector<TClassResult> ParseClassResults(std::string_view text) {
    return ParseJournal(text, false);
}

std::vector<TClassResult> ParseClassResultsKeepingDamaged(std::string_view text) {
    return ParseJournal(text, true);
}

// The phrase must be the whole ending or be followed by ";" or ",", behind which more may be said.
// "все вопросы; ..." is accepted, while "все вопросы заданы" is not, since a space follows.
bool ReachedEnd(std::string_view ending) {
    for (const std::string_view end :
         {std::string_view("все вопросы"), std::string_view("истекло время")})
        if (ending == end ||
            (ending.starts_with(end) && (ending.substr(end.size()).starts_with(";") ||
                                         ending.substr(end.size()).starts_with(","))))
            return true;
    return false;
}

// ---------------------------------------------------------------- statistics

namespace {

// Code points with the letter case folded and "ё" placed right after "е";
// bytes that are not UTF-8 sort after every character.
std::u32string NameKey(std::string_view s) {
    std::u32string key;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The starting value applies to a byte that begins no complete sequence. It lies above
        // U+10FFFF, so such bytes come after the real characters, and one byte is consumed.
        char32_t cp = 0x110000 + c;
        std::size_t length = 1;
        if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size()) {
            cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < s.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            length = 3;
        } else if (c >= 0xF0 && c < 0xF8 && i + 3 < s.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            length = 4;
        } else if (c < 0x80) {
            cp = c;
        }
        i += length;
        // Capitals move to their small letters 0x20 higher, in ASCII and in the Cyrillic range А
        // to Я. Ё lies outside that range and is mapped on its own.
        if (cp >= U'A' && cp <= U'Z') cp += 0x20;
        if (cp >= 0x0410 && cp <= 0x042F) cp += 0x20;
        if (cp == 0x0401) cp = 0x0451;
        // Doubling leaves a free odd value after each letter, and "ё" takes the one after "е": е
        // is 0x0435 and gives 0x086A, ё gives 0x086B, ж is 0x0436 and gives 0x086C. By plain code
        // point ё would sort after я.
        key += cp == 0x0451 ? char32_t{0x0435 * 2 + 1} : static_cast<char32_t>(cp * 2);
    }
    return key;
}

// The questions a row's student was asked. Only rows with the asked columns
// say so for a test ended by the time limit or before its end; of an older
// such row only its wrong answers are known to have been asked, and the rest
// must not pass for answered right.
std::vector<int> AskedNumbers(const TClassResult& row) {
    // An engaged but empty list is an answer too: the student was asked nothing.
    if (row.Asked) return *row.Asked;
    if (!row.Ending.starts_with("все вопросы")) return row.Wrong;
    // A test that ran through all its questions asked numbers 1 to Questions. A negative count is
    // taken as zero, since it would otherwise turn into a huge size.
    std::vector<int> all(static_cast<std::size_t>(std::max(row.Questions, 0)));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i) + 1;
    return all;
}

// The number of questions each section may chart so that together they stay
// within MaxReportQuestionsInAll: the smaller claims are met in full, the
// larger ones share the rest evenly.
int ChartedQuestionsEach(std::vector<int> claims) {
    std::sort(claims.begin(), claims.end());
    long long left = MaxReportQuestionsInAll;
    for (std::size_t i = 0; i < claims.size(); ++i) {
        const long long share = left / static_cast<long long>(claims.size() - i);
        if (claims[i] > share) return static_cast<int>(share);
        left -= claims[i];
    }
    // The claims fit together, so only the limit for a single section remains. An empty list ends
    // here as well, without a division.
    return MaxReportQuestions;
}

// By surname, then first name, as NameLess orders them; stable. Each name's
// key is made once rather than twice per comparison: a store's report sorts
// a million rows.
void SortByName(std::vector<TClassResult>& rows) {
    struct TKeyed {
        std::u32string Surname;
        std::u32string FirstName;
        std::size_t Index;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keyed.push_back({NameKey(rows[i].Surname), NameKey(rows[i].FirstName), i});
    // The comparison reads the rows through their original index, so they must not move until the
    // sort is done. Raw spelling breaks ties between equal keys, and for surnames it does so
    // before first names are looked at, which keeps students with identically written surnames
    // together.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
        if (a.Surname != b.Surname) return a.Surname < b.Surname;
        const TClassResult& ra = rows[a.Index];
        const TClassResult& rb = rows[b.Index];
        if (ra.Surname != rb.Surname) return ra.Surname < rb.Surname;
        if (a.FirstName != b.FirstName) return a.FirstName < b.FirstName;
        return ra.FirstName < rb.FirstName;
    });
    // Put in place by following the permutation's cycles: a second table of
    // a million rows would be the largest thing the report ever holds.
    std::vector<std::size_t> from(keyed.size());
    // from[i] is the old position of the row that belongs at i.
    for (std::size_t i = 0; i < keyed.size(); ++i) from[i] = keyed[i].Index;
    keyed = {};
    // Each cycle is moved with one row held aside. For from = 2, 0, 1: row 0 is held, old row 2
    // goes to place 0, old row 1 to place 2, and the held row to place 1. Setting from[at] = at
    // marks a place as settled, so later starts pass over it.
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start) continue;
        TClassResult held = std::move(rows[start]);
        std::size_t at = start;
        while (from[at] != start) {
            const std::size_t next = from[at];
            rows[at] = std::move(rows[next]);
            from[at] = at;
            at = next;
        }
        rows[at] = std::move(held);
        from[at] = at;
    }
}

// Sorts the section's rows and computes what the page shows of them. GradeCount is added to and
// not cleared, so a section goes through here once. ClaimedQuestions keeps the full number while
// QuestionCount may be cut by the limits; CutNote reports the difference.
void Summarise(TClassSection& section, int questionCount, int chartLimit = MaxReportQuestions) {
    SortByName(section.Rows);
    section.ClaimedQuestions = std::max(questionCount, 0);
    // n may be zero, either because the rows name no questions or because very many sections share
    // the total. The count vectors are then empty, and the checks against n below keep them from
    // being indexed.
    const auto n = static_cast<std::size_t>(
        std::clamp(questionCount, 0, std::min(chartLimit, MaxReportQuestions)));
    section.QuestionCount = static_cast<int>(n);
    section.WrongCount.assign(n, 0);
    section.AskedCount.assign(n, 0);
    double scores = 0.0, grades = 0.0;
    section.DamagedRows = 0;
    section.Ungraded = 0;
    for (const TClassResult& row : section.Rows) {
        if (!row.Damage.empty()) {
            ++section.DamagedRows;
            continue;
        }
        // Question tallies come before the grade test, so an ungraded row still counts for the
        // questions it was asked. Numbers beyond n are left out of the chart's counts but remain
        // in the row's own list.
        for (int number : AskedNumbers(row))
            if (number >= 1 && static_cast<std::size_t>(number) <= n)
                ++section.AskedCount[static_cast<std::size_t>(number) - 1];
        for (int number : row.Wrong)
            if (number >= 1 && static_cast<std::size_t>(number) <= n)
                ++section.WrongCount[number - 1];
        // A test not taken to its end says nothing of the class's grades.
        if (row.Grade < 2 || row.Grade > 5) {
            ++section.Ungraded;
            continue;
        }
        ++section.GradeCount[row.Grade - 2];
        scores += row.Score;
        grades += row.Grade;
    }
    const std::size_t graded =
        section.Rows.size() - section.DamagedRows - static_cast<std::size_t>(section.Ungraded);
    // With no graded rows the means keep the values the section came with, which avoids a division
    // by zero.
    if (graded > 0) {
        const auto count = static_cast<double>(graded);
        section.MeanScore = scores / count;
        section.MeanGrade = grades / count;
    }
}

}  // namespace

// Zero is also the answer for a number outside the chart and for a question nobody was asked. A
// caller that must tell these from "no wrong answers" has to look at AskedCount, as the charts and
// the question table do.
double TClassSection::WrongShare(int number) const {
    if (number < 1 || number > static_cast<int>(WrongCount.size())) return 0.0;
    const int asked = AskedCount[number - 1];
    return asked > 0 ? static_cast<double>(WrongCount[number - 1]) / asked : 0.0;
}

bool NameLess(std::string_view a, std::string_view b) {
    const std::u32string keyA = NameKey(a), keyB = NameKey(b);
    if (keyA != keyB) return keyA < keyB;
    // Spellings that differ only in case have equal keys; comparing the bytes gives them a fixed
    // order instead of making them equivalent.
    return a < b;
}

std::vector<TClassSection> BuildClassReport(const std::vector<TClassResult>& rows) {
    // The copy is a temporary, so this call selects the overload below that takes the rows over.
    // Callers with a large journal should move it in and save the copy.
    return BuildClassReport(std::vector<TClassResult>(rows));
}

std::vector<TClassSection> BuildClassReport(std::vector<TClassResult>&& rows) {
    if (rows.empty()) throw EKveltaError("в журнале нет ни одного результата");
    std::map<std::string, TClassSection> byTitle;
    // Titles are compared byte for byte, so two spellings of a package name make two sections.
    const bool oneTitle = std::all_of(rows.begin(), rows.end(), [&](const TClassResult& row) {
        return row.Package == rows.front().Package;
    });
    if (oneTitle) {
        // The common case, and the large one: the rows are the section's as they are.
        TClassSection& section = byTitle[rows.front().Package];
        // The title is copied before the rows are moved away, because it is read from the first of
        // them.
        section.Title = rows.front().Package;
        section.Rows = std::move(rows);
    } else {
        for (TClassResult& row : rows) {
            TClassSection& section = byTitle[row.Package];
            // Must come before the move on the next line, which takes the row's strings with it.
            section.Title = row.Package;
            section.Rows.push_back(std::move(row));
        }
    }
    rows = {};
    std::vector<TClassSection> sections;
    std::vector<int> claims;
    for (auto& [title, section] : byTitle) {
        // Themes as the rows give them, each once, in the order met.
        std::vector<std::string> themes;
        int questions = 0;
        for (const TClassResult& row : section.Rows) {
            // A damaged row has no usable question count, so it affects neither the themes nor the
            // claim, though it stays in the section to be listed.
            if (!row.Damage.empty()) continue;
            if (!row.Theme.empty() &&
                std::find(themes.begin(), themes.end(), row.Theme) == themes.end())
                themes.push_back(row.Theme);
            // Rows of one package may name different question counts; the largest is taken so that
            // each row's wrong answers fall within the claim.
            questions = std::max(questions, row.Questions);
        }
        for (const std::string& theme : themes)
            section.Theme += (section.Theme.empty() ? "" : ", ") + theme;
        section.ClaimedQuestions = questions;
        claims.push_back(questions);
        sections.push_back(std::move(section));
    }
    // The limit depends on the claims of all the sections, which is why summarising needs a second
    // loop.
    const int chartLimit = ChartedQuestionsEach(std::move(claims));
    for (TClassSection& section : sections)
        Summarise(section, section.ClaimedQuestions, chartLimit);
    // The map gave the sections in byte order; this puts them in the alphabetical order used for
    // names, with case folded and ё after е.
    std::stable_sort(
        sections.begin(), sections.end(),
        [](const TClassSection& a, const TClassSection& b) { return NameLess(a.Title, b.Title); });
    return sections;
}

std::vector<TClassSection> BuildClassReport(const std::vector<TClassResult>& rows,
                                            const TPacketInfo& packet, std::size_t& skipped) {
    return BuildClassReport(std::vector<TClassResult>(rows), packet, skipped);
}

std::vector<TClassSection> BuildClassReport(std::vector<TClassResult>&& rows,
                                            const TPacketInfo& packet, std::size_t& skipped) {
    TClassSection section;
    // The packet holds CP1251 and the journal UTF-8, so the title is converted once, here, and
    // then serves for comparing with the rows.
    section.Title = Cp1251ToUtf8(packet.Title);
    section.Theme = Cp1251ToUtf8(packet.Theme);
    // In place: the rows of other packages go, the rest become the section's.
    skipped =
        std::erase_if(rows, [&](const TClassResult& row) { return row.Package != section.Title; });
    section.Rows = std::move(rows);
    rows = {};
    // `skipped` is already set at this point, so the caller can see how many rows were passed over
    // even when this throws.
    if (section.Rows.empty())
        throw EKveltaError("в журнале нет результатов пакета «" + section.Title + "»");
    int number = 0;
    for (const TQuestProperties& question : packet.Questions) {
        TReportQuestion item;
        item.Number = ++number;
        item.Type = TypeNameUtf8(question.Type);
        if (item.Type.empty()) item.Type = "тип " + std::to_string(question.Type);
        item.Text = Cp1251ToUtf8(question.Question);
        section.PackageQuestions.push_back(std::move(item));
    }
    // The question count comes from the packet and not from the rows, so questions that no row
    // mentions are charted too.
    Summarise(section, packet.Number);
    std::vector<TClassSection> sections;
    sections.push_back(std::move(section));
    return sections;
}

// ---------------------------------------------------------------- the page

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters other than tab and line breaks would be
                // parse errors in the page; as references they still show.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

namespace {

constexpr std::string_view Nbsp = "\u00A0";

// "6,25": at most `decimals` digits after a comma, trailing zeros dropped.
std::string FormatDecimal(double value, int decimals) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value too long for the buffer in fixed notation is shown as a question mark.
    if (ec != std::errc()) return "?";
    std::string text(buffer, end);
    // Without this test the zeros of a whole number would go too, and 100 printed with no decimals
    // would become "1". With two decimals 6.50 becomes "6.5" and 5.00 first "5." and then "5".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value such as -0.001 rounds to "-0.00", which the trimming above leaves as
    // "-0".
    if (text == "-0") text = "0";
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Takes a fraction, not a percentage: one third gives "33,3 %". The no-break space keeps the
// number and its sign on one line.
std::string Percent(double share) {
    return FormatDecimal(share * 100.0, 1) + std::string(Nbsp) + "%";
}

bool IsDigitAt(std::string_view s, std::size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// "15.12.2026 19:05" for the journal's ISO 8601 time; anything else as written.
std::string DisplayDateTime(std::string_view iso) {
    static constexpr std::string_view Shape = "dddd-dd-ddTdd:dd";
    // The length test comes first, since the loop reads iso[i] for the whole of Shape.
    if (iso.size() < Shape.size()) return std::string(iso);
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        // In Shape a "d" stands for a digit and anything else for itself. Only the form is
        // compared, not whether the month or hour exists. What follows the minutes is dropped:
        // "2026-12-15T19:05:33" becomes "15.12.2026 19:05".
        if (Shape[i] == 'd' ? !IsDigitAt(iso, i) : iso[i] != Shape[i]) return std::string(iso);
    }
    return std::string(iso.substr(8, 2)) + "." + std::string(iso.substr(5, 2)) + "." +
           std::string(iso.substr(0, 4)) + " " + std::string(iso.substr(11, 5));
}

std::string WrongList(const std::vector<int>& wrong) {
    if (wrong.empty()) return "—";
    std::string text;
    for (int number : wrong) text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

// The selectors refer to class names that are written out as plain strings in WriteSection,
// AskedNote, CutNote and the two chart functions, so a class must be renamed in both places.
constexpr std::string_view Style = R"css(
body { font-family: "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #111; line-height: 1.4;
       max-width: 1100px; margin: 24px auto; padding: 0 16px; }
h1 { font-size: 1.6em; margin: 0 0 .3em; }
h2 { font-size: 1.35em; margin: 1.6em 0 .2em; padding-bottom: .2em; border-bottom: 2px solid #333; }
h3 { font-size: 1.1em; margin: 1.4em 0 .4em; }
.theme { margin: .2em 0 .6em; color: #333; }
.summary { display: flex; flex-wrap: wrap; gap: 12px; list-style: none; margin: .6em 0 1em; padding: 0; }
.summary li { border: 1px solid #aaa; border-radius: 4px; padding: 6px 14px; background: #f3f5f7; }
.summary b { display: block; font-size: 1.3em; }
table { border-collapse: collapse; width: 100%; font-size: .92em; }
th, td { border: 1px solid #999; padding: 4px 8px; text-align: left; vertical-align: top; }
/* Fixed columns: one endless name breaks inside its cell instead of pushing
   the table off the page, and ordinary names are not broken to make room. */
table.results, table.questions { table-layout: fixed; }
td { overflow-wrap: anywhere; }
th { background: #e6eaee; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
span.asked { font-size: smaller; color: #555; }
tr.damaged td { font-style: italic; }
tbody tr:nth-child(even) { background: #f7f7f7; }
tr { break-inside: avoid; page-break-inside: avoid; }
thead { display: table-header-group; }
.question-text { white-space: pre-wrap; }
.cut { font-size: .9em; color: #333; }
figure { margin: .4em 0 1em; break-inside: avoid; page-break-inside: avoid; }
figure svg { max-width: 100%; height: auto; }
figcaption { font-size: .9em; color: #333; }
svg text { font-family: inherit; }
footer { margin-top: 2em; font-size: .85em; color: #555; }
@page { size: A4; margin: 14mm; }
@media print {
  body { max-width: none; margin: 0; padding: 0; font-size: 10pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  section + section { break-before: page; page-break-before: always; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  .summary li { background: none; }
  tbody tr:nth-child(even) { background: none; }
  table { font-size: 9pt; }
  th, td { padding: 3px 5px; }
  th { font-size: 8pt; }
  figure svg.grades { width: 11cm; }
  figure svg.questions { width: 100%; max-width: 17cm; }
}
)css";

// Columns for the grades 2 to 5: the count and the share over each bar,
// the grade under it, so the chart reads without its colours.
std::string GradeChart(const TClassSection& section) {
    constexpr int Width = 520, Height = 250, Left = 30, Top = 40, Bottom = 200, Column = 120;
    constexpr std::array<std::string_view, 4> Fill = {"#c0504d", "#e39b3c", "#8fb84a", "#3f8f3f"};
    // Only graded rows count here, so the four shares are parts of the students who got a mark
    // from 2 to 5 and not of the whole class list.
    const int total =
        static_cast<int>(section.Rows.size() - section.DamagedRows) - section.Ungraded;
    // At least 1, so that a section without grades draws bars of zero height instead of dividing
    // by zero.
    const int most =
        std::max(1, *std::max_element(section.GradeCount.begin(), section.GradeCount.end()));
    std::string svg = "<svg class=\"chart grades\" width=\"" + std::to_string(Width) +
                      "\" height=\"" + std::to_string(Height) + "\" viewBox=\"0 0 " +
                      std::to_string(Width) + " " + std::to_string(Height) +
                      "\" role=\"img\" aria-label=\"Распределение оценок\">\n";
    svg += "<line x1=\"" + std::to_string(Left - 10) + "\" y1=\"" + std::to_string(Bottom) +
           "\" x2=\"" + std::to_string(Left + 4 * Column) + "\" y2=\"" + std::to_string(Bottom) +
           "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
    for (int g = 0; g < 4; ++g) {
        const int count = section.GradeCount[g];
        // The tallest bar takes the full 160 units: counts 1, 2, 4 and 1 give heights 40, 80, 160
        // and 40. Its label then stands at y = 32, still inside the picture.
        const int height = count * (Bottom - Top) / most;
        const int x = Left + g * Column + 20;
        const int barWidth = Column - 40;
        const double share = total > 0 ? static_cast<double>(count) / total : 0.0;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(Bottom - height) +
               "\" width=\"" + std::to_string(barWidth) + "\" height=\"" + std::to_string(height) +
               "\" fill=\"" + std::string(Fill[g]) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
        svg += "<text x=\"" + std::to_string(x + barWidth / 2) + "\" y=\"" +
               std::to_string(Bottom - height - 8) + "\" text-anchor=\"middle\" font-size=\"14\">" +
               std::to_string(count) + " (" + Percent(share) + ")</text>\n";
        svg += "<text x=\"" + std::to_string(x + barWidth / 2) + "\" y=\"" +
               std::to_string(Bottom + 22) +
               "\" text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\">«" +
               std::to_string(g + 2) + "»</text>\n";
    }
    svg += "<text x=\"" + std::to_string(Left + 2 * Column) + "\" y=\"" +
           std::to_string(Bottom + 44) +
           "\" text-anchor=\"middle\" font-size=\"13\" fill=\"#333\">оценка</text>\n";
    svg += "</svg>\n";
    return svg;
}

// Consecutive questions nobody answered wrong, asked of the same students,
// from this many on share one line of the chart: the chart then grows with
// what the rows hold (wrong answers, test lengths), not with the number of
// questions they name.
constexpr int QuietRunShownAsOne = 10;

struct TChartLine {
    int First = 0, Last = 0;  // question numbers, 1-based
};

// Covers questions 1 to QuestionCount in order, without gaps or overlaps. If question 1 has wrong
// answers and 2 to 13 have none and were asked equally often, the result is a line for 1 and a
// line for 2–13. A quiet run of nine would give nine lines.
std::vector<TChartLine> ChartLines(const TClassSection& section) {
    std::vector<TChartLine> lines;
    const int n = section.QuestionCount;
    for (int q = 1; q <= n;) {
        int last = q;
        // Question numbers start at 1 and the vectors at 0, so WrongCount[last] belongs to the
        // question after `last`. Comparing AskedCount with the run's first question lets one label
        // be true of the whole run.
        if (section.WrongCount[q - 1] == 0)
            while (last < n && section.WrongCount[last] == 0 &&
                   section.AskedCount[last] == section.AskedCount[q - 1])
                ++last;
        if (last - q + 1 >= QuietRunShownAsOne) {
            lines.push_back({q, last});
        } else {
            for (int k = q; k <= last; ++k) lines.push_back({k, k});
        }
        q = last + 1;
    }
    return lines;
}

// One bar per question with its share of wrong answers written beside it;
// a long run of questions without wrong answers takes one line.
std::string QuestionChart(const TClassSection& section) {
    const std::vector<TChartLine> lines = ChartLines(section);
    const bool runs = std::any_of(lines.begin(), lines.end(),
                                  [](const TChartLine& line) { return line.First != line.Last; });
    constexpr int Bar = 480, Row = 26, Top = 30;
    // Labels such as "Вопросы 12–40" need more room than those for one question, so the left
    // margin grows only when a run is present. The 660 units hold the 480 of a full bar and space
    // for the text beside it.
    const int Label = runs ? 170 : 100, Width = Label + 660;
    const int n = static_cast<int>(lines.size());
    const int height = Top + n * Row + 10;
    std::string svg = "<svg class=\"chart questions\" width=\"" + std::to_string(Width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(Width) + " " + std::to_string(height) +
                      "\" role=\"img\" aria-label=\"Доля неверных ответов по вопросам\">\n";
    // Five lines at 0, 25, 50, 75 and 100 percent, 120 units apart. They are written before the
    // bars, because SVG paints in document order and the bars should cover them.
    for (int tick = 0; tick <= 4; ++tick) {
        const int x = Label + tick * Bar / 4;
        svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(Top - 6) +
               "\" x2=\"" + std::to_string(x) + "\" y2=\"" + std::to_string(Top + n * Row) +
               "\" stroke=\"#bbb\" stroke-width=\"1\"" +
               (tick == 0 ? "" : " stroke-dasharray=\"3 3\"") + "/>\n";
        svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(Top - 10) +
               "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#333\">" +
               std::to_string(tick * 25) + std::string(Nbsp) + "%</text>\n";
    }
    for (int i = 0; i < n; ++i) {
        const TChartLine& line = lines[static_cast<std::size_t>(i)];
        // The first question speaks for the whole line: ChartLines joins only questions with no
        // wrong answers and equal asked counts.
        const int q = line.First;
        const int y = Top + i * Row;
        const int asked = section.AskedCount[q - 1];
        const int wrong = section.WrongCount[q - 1];
        const double share = section.WrongShare(q);
        // A share of 0.25 gives 120 of the 480 units. A bar of no length also gets no outline,
        // which would otherwise show as a thin mark.
        const int length = static_cast<int>(std::lround(share * Bar));
        const std::string name = line.First == line.Last ? "Вопрос " + std::to_string(q)
                                                         : "Вопросы " + std::to_string(line.First) +
                                                               "–" + std::to_string(line.Last);
        svg += "<text x=\"" + std::to_string(Label - 8) + "\" y=\"" + std::to_string(y + 18) +
               "\" text-anchor=\"end\" font-size=\"13\">" + name + "</text>\n";
        svg += "<rect x=\"" + std::to_string(Label) + "\" y=\"" + std::to_string(y + 5) +
               "\" width=\"" + std::to_string(length) +
               "\" height=\"16\" fill=\"#c0504d\" stroke=\"#333\" stroke-width=\"" +
               (length > 0 ? "1" : "0") + "\"/>\n";
        // A question nobody was asked says so in words, since a plain 0 % would look like a
        // question that all had answered right.
        std::string label = asked > 0 ? Percent(share) + " (" + std::to_string(wrong) + " из " +
                                            std::to_string(asked) + ")"
                            : line.First == line.Last ? "не задавался"
                                                      : "не задавались";
        if (asked > 0 && line.First != line.Last) label += " у каждого";
        svg += "<text x=\"" + std::to_string(Label + length + 6) + "\" y=\"" +
               std::to_string(y + 18) + "\" font-size=\"13\">" + label + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// ", задано 6" when the test ended before every question was asked.
std::string AskedNote(const TClassResult& row) {
    // Without known asked questions there is no note, as there would be nothing certain to state.
    // A full set gives none either.
    if (!row.Asked || static_cast<int>(row.Asked->size()) >= row.Questions) return {};
    return "<br><span class=\"asked\">задано " + std::to_string(row.Asked->size()) + "</span>";
}

// What the chart leaves out of what the rows or the package named.
std::string CutNote(const TClassSection& section) {
    // Nothing was cut, so the page gets no note. Otherwise the text gives both limits, since
    // either may have been the one that applied.
    if (section.ClaimedQuestions <= section.QuestionCount) return {};
    return "<p class=\"cut\">Вопросов названо " + std::to_string(section.ClaimedQuestions) +
           ", на диаграмме — первые " + std::to_string(section.QuestionCount) +
           ": отчёт показывает не больше " + std::to_string(MaxReportQuestions) +
           " вопросов пакета и не больше " + std::to_string(MaxReportQuestionsInAll) +
           " вопросов всех пакетов вместе. Неверные ответы на остальные вопросы видны в "
           "таблице результатов.</p>\n";
}

// The value goes in as markup, unescaped; the callers pass formatted numbers.
std::string SummaryItem(std::string_view caption, const std::string& value) {
    // The space parts caption and value where <b> is not a block of its own
    // (the statistics window's rich-text view).
    return "<li>" + std::string(caption) + " <b>" + value + "</b></li>";
}

// `html` is handed to `flush` (and emptied) every megabyte or so of the
// results table, so a table of a million rows is never held whole.
void WriteSection(std::string& html, const TClassSection& section,
                  const std::function<void(std::string_view)>& flush) {
    html += "<section>\n<h2>Пакет «" + HtmlEscape(section.Title) + "»</h2>\n";
    if (!section.Theme.empty())
        html += "<p class=\"theme\">Тема: " + HtmlEscape(section.Theme) + "</p>\n";
    // The number of students leaves out damaged rows, which get an item of their own when there
    // are any. The question count is the claimed one, even if the chart shows fewer.
    html += "<ul class=\"summary\">" +
            SummaryItem("Учеников", std::to_string(section.Rows.size() - section.DamagedRows)) +
            (section.DamagedRows > 0
                 ? SummaryItem("Повреждённых строк", std::to_string(section.DamagedRows))
                 : std::string()) +
            SummaryItem("Средний балл", FormatDecimal(section.MeanScore, 2)) +
            SummaryItem("Средняя оценка", FormatDecimal(section.MeanGrade, 2)) +
            SummaryItem("Вопросов", std::to_string(section.ClaimedQuestions)) +
            (section.Ungraded > 0 ? SummaryItem("Не дошли до конца теста (без оценки)",
                                                std::to_string(section.Ungraded))
                                  : std::string()) +
            "</ul>\n";

    html +=
        "<h3>Результаты</h3>\n<table class=\"results\">\n<colgroup><col style=\"width:12%\">"
        "<col style=\"width:14%\"><col style=\"width:13%\"><col style=\"width:9%\">"
        "<col style=\"width:8%\"><col style=\"width:8.5%\"><col style=\"width:15%\">"
        "<col style=\"width:13%\"><col style=\"width:7.5%\"></colgroup>\n"
        "<thead><tr><th>Дата и время</th>"
        "<th>Фамилия</th><th>Имя</th><th class=\"num\">Верно</th><th class=\"num\">Баллы</th>"
        "<th class=\"num\">Оценка</th><th>Неверные ответы</th><th>Завер&shy;шение</th>"
        "<th class=\"num\">Минут</th></tr></thead>\n<tbody>\n";
    for (const TClassResult& row : section.Rows) {
        // Three cells and one spanning six fill the nine columns set above; the span must change
        // if a column is added or removed.
        if (!row.Damage.empty()) {
            html +=
                "<tr class=\"damaged\"><td class=\"date\">" +
                HtmlEscape(DisplayDateTime(row.DateTime)) + "</td><td>" + HtmlEscape(row.Surname) +
                "</td><td>" + HtmlEscape(row.FirstName) +
                "</td><td colspan=\"6\">Строка повреждена и не учтена: " + HtmlEscape(row.Damage) +
                "</td></tr>\n";
            continue;
        }
        // Float weights widen into sums like 0.10000000149011612.
        const std::string score = FormatDecimal(row.Score, 2);
        html += "<tr><td class=\"date\">" + HtmlEscape(DisplayDateTime(row.DateTime)) +
                "</td><td>" + HtmlEscape(row.Surname) + "</td><td>" + HtmlEscape(row.FirstName) +
                "</td><td class=\"num\">" + std::to_string(row.Right) + " из " +
                std::to_string(row.Questions) + AskedNote(row) + "</td><td class=\"num\">" +
                HtmlEscape(score) + "</td><td class=\"num\">" +
                (row.Grade > 0 ? std::to_string(row.Grade) : std::string("—")) + "</td><td>" +
                WrongList(row.Wrong) + "</td><td>" + HtmlEscape(row.Ending) +
                "</td><td class=\"num\">" + std::to_string(row.Minutes) + "</td></tr>\n";
        if (html.size() >= (1u << 20)) {
            // The view points into `html`, which is cleared right afterwards, so the callback must
            // use or copy the bytes before it returns.
            flush(html);
            html.clear();
        }
    }
    html += "</tbody>\n</table>\n";

    html += "<h3>Распределение оценок</h3>\n<figure>\n" + GradeChart(section) +
            "<figcaption>Число учеников с каждой оценкой и их доля в классе.</figcaption>\n"
            "</figure>\n";
    html += "<h3>Неверные ответы по вопросам</h3>\n";
    // Three cases: a chart, with a note if it was cut short; only the note, when the shared limit
    // left this section no room; and a plain sentence when no questions were named at all.
    if (section.QuestionCount > 0) {
        html += "<figure>\n" + QuestionChart(section) +
                "<figcaption>Доля учеников, ответивших на вопрос неверно, среди тех, кому он "
                "задавался.</figcaption>\n</figure>\n" +
                CutNote(section);
    } else if (section.ClaimedQuestions > 0) {
        html += CutNote(section);
    } else {
        html += "<p>В пакете нет вопросов.</p>\n";
    }

    // Filled only by the BuildClassReport overloads that are given a packet; reports made from the
    // journal alone skip this table.
    if (!section.PackageQuestions.empty()) {
        html +=
            "<h3>Вопросы пакета</h3>\n<table class=\"questions\">\n<colgroup>"
            "<col style=\"width:5%\"><col style=\"width:20%\"><col>"
            "<col style=\"width:10%\"></colgroup>\n<thead><tr>"
            "<th class=\"num\">№</th><th>Тип</th><th>Вопрос</th>"
            "<th class=\"num\">Неверно</th></tr></thead>\n<tbody>\n";
        for (const TReportQuestion& question : section.PackageQuestions) {
            // The range test must come first, because a package may list more questions than are
            // charted and AskedCount ends at QuestionCount. Questions not charted or not asked get
            // a dash rather than 0 %.
            const bool charted = question.Number <= section.QuestionCount &&
                                 section.AskedCount[question.Number - 1] > 0;
            html += "<tr><td class=\"num\">" + std::to_string(question.Number) + "</td><td>" +
                    HtmlEscape(question.Type) + "</td><td class=\"question-text\">" +
                    HtmlEscape(question.Text) + "</td><td class=\"num\">" +
                    (charted ? Percent(section.WrongShare(question.Number)) : "—") + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "</section>\n";
}

}  // namespace

// Calls `write` one or more times, and the pieces joined in order are the page. `beforeFooter` is
// inserted as it stands, so it must already be valid markup with its text escaped.
void WriteClassReportHtml(const std::vector<TClassSection>& sections, std::string_view beforeFooter,
                          const std::function<void(std::string_view)>& write) {
    std::string titles;
    for (const TClassSection& section : sections) {
        // The first section is introduced by a colon and later ones by a semicolon. The titles are
        // collected raw and escaped once, when the finished string goes into the title element.
        titles += titles.empty() ? ": " : "; ";
        titles += "«" + section.Title + "»";
        if (!section.Theme.empty()) titles += " (" + section.Theme + ")";
    }
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Отчёт по классу" +
        HtmlEscape(titles) + "</title>\n<style>" + std::string(Style) +
        "</style>\n</head>\n<body>\n<h1>Отчёт по классу</h1>\n";
    for (const TClassSection& section : sections) WriteSection(html, section, write);
    html += beforeFooter;
    html += "<footer>Составлено по журналу результатов тестирования.</footer>\n</body>\n</html>\n";
    // Hands over what the sections left unwritten, together with the footer; without this call a
    // short report would not be written at all.
    write(html);
}

std::string ClassReportHtml(const std::vector<TClassSection>& sections,
                            std::string_view beforeFooter) {
    std::string html;
    // Joins the pieces into one string, so the whole page is held in memory here; for large
    // journals use WriteClassReportHtml directly.
    WriteClassReportHtml(sections, beforeFooter, [&](std::string_view piece) { html += piece; });
    return html;
}

}  // namespace kvelta
