#pragma once
// The results journal "test-results.csv": one row per finished test, for
// spreadsheets and report tools. Unlike the log it is UTF-8 (with a BOM), has
// a header row and one value per column:
//
//   "Дата и время";"Пакет";"Тема";"Имя";"Фамилия";"Вопросов";"Верных ответов";
//   "Баллов";"Оценка";"Неверные ответы";"Завершение";"Минут";"Задано";
//   "Заданные вопросы"
//
// "Задано" is how many questions were judged, "Заданные вопросы" their numbers
// in answering order: a test ended by the time limit asks fewer than
// "Вопросов", and in random order not the first ones. A journal begun before
// those two columns existed keeps its twelve, so its rows stay one table.
//
// Every field is quoted, a quote inside doubled, ";" between fields, CR LF
// after each row; control characters become blanks so a row stays one line.
// A text a spreadsheet would take for a formula (one beginning with "=",
// "+", "-", "@", a tab or a CR) is written behind an apostrophe so that it
// stays text; JournalText gives the text back.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tester/score_sum.h"

namespace kvelta {

inline constexpr const char* JournalFileName = "test-results.csv";

enum class TTestEnd {
    AllAnswered,  // "все вопросы"
    TimeLimit,    // "истекло время"
    Interrupted,  // "прервано учителем": ended early with the teacher's password (exam mode)
    // "программа закрыта": the program was made to end during the test (a
    // signal it could not refuse, or a kill noticed at the next start); the
    // attempt may still be continued.
    ProgramClosed,
};

// The text of the column "Завершение" for a way of ending, without a note.
std::string_view JournalEndText(TTestEnd end);

struct TJournalRow {
    std::tm When{};              // local time of the end of the test
    std::int32_t UtcOffset = 0;  // seconds east of UTC at When
    std::string Title;           // Windows-1251, as every text below
    std::string Theme;
    std::string FirstName;  // as typed at login
    std::string LastName;
    std::int32_t Questions = 0;
    double RightCount = 0;
    TScoreSum Score;
    std::string Grade;         // "2".."5"
    std::string WrongAnswers;  // as the test state holds it: " 2 5"
    TTestEnd End = TTestEnd::AllAnswered;
    // Said after the way the test ended, in the same column ("…; " + note),
    // UTF-8: in exam mode, the times the tester lost the focus.
    std::string EndNote;
    // The time the test used (a resumed one's before the crash included), not
    // the difference of two wall-clock times, which a set clock would change.
    std::int64_t ElapsedSeconds = 0;
    std::vector<std::int32_t> Asked;  // 0-based indices of the judged questions, in order
};

enum class TJournalLayout {
    Current,  // with "Задано" and "Заданные вопросы"
    Twelve,   // the columns of a journal begun before them
};

// What a new journal begins with: the UTF-8 BOM and the header row (of the
// layout's columns).
std::string JournalHeader(TJournalLayout layout = TJournalLayout::Current);

// One row in UTF-8, CR LF included.
std::string BuildJournalRow(const TJournalRow& row,
                            TJournalLayout layout = TJournalLayout::Current);

// A text field as the journal writes it, and what a reader makes of the
// written field again: JournalText(JournalField(s)) == s for every s. An
// apostrophe is put in front of a text beginning with "=", "+", "-", "@", a
// tab or a CR, and in front of one that begins with an apostrophe followed by
// one of those or another apostrophe, so that the reader's one rule (an
// apostrophe followed by one of them is dropped) never changes a text.
std::string JournalField(std::string_view text);
std::string_view JournalText(std::string_view field);

// For rows made from texts already in UTF-8 (the results store's): appends
// ";" (after the first field) and the field quoted as the journal quotes it.
// A text is also made one line and guarded as JournalField guards it; a value
// is ours (a number, a date, a list of numbers) and only quoted.
void AppendJournalText(std::string& line, std::string_view utf8);
void AppendJournalValue(std::string& line, std::string_view utf8);
// " 2 5" -> "2 5": a test's list of wrong answers as the journal writes it.
std::string JournalWrongList(std::string_view wrongAnswers);

// 2026-12-15T19:05:26+03:00
std::string JournalDateTime(const std::tm& when, std::int32_t utcOffset);
// The shortest fixed-point text that reads back as the same double, with a
// point: 7, 7.5, 0.10000000149011612.
std::string JournalNumber(double value);
// Whole minutes, rounded up: 30 s -> 1, 60 s -> 1, 61 s -> 2; nothing (or a
// clock set back) -> 0.
std::int64_t JournalMinutes(std::int64_t elapsedSeconds);

// Appends the row, with the header first when the file is new or empty (and
// in the twelve columns of a journal whose header has only those), in
// one write under an exclusive lock, so processes appending at once give whole
// rows and one header. False, and the file as it was, when it cannot be
// written; nobody is told (the student's results are shown anyway).
bool AppendJournalRow(const std::filesystem::path& file, const TJournalRow& row);

// Whether the journal already holds a row for the same moment (to the
// second, whatever its time zone), package, student and way of ending as
// `row`: a row written once is not written again by a later look at the same
// attempt. False when the file cannot be read.
bool JournalHasRow(const std::filesystem::path& file, const TJournalRow& row);

}  // namespace kvelta
