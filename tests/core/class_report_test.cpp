/*
 * Checks the way from journal text to class report: semicolon-separated text is parsed into rows,
 * rows are grouped into one section per package with counts, shares and means, and the sections
 * become an HTML page. Small builders produce the journal text, so a test can spoil one value and
 * leave the rest valid; their field order has to match the header constant. The strict parser
 * throws an error carrying a line number at the first bad row, while the tolerant one keeps such a
 * row and marks it as damaged. Tests of sections and pages mostly start from parsed text, so a
 * parser change can fail them too.
 */
#include "report/class_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "report/store_report.h"
#include "tester/results_journal.h"

namespace kvelta {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Twelve quoted columns without a line end, so a test chooses its own. Tests also build broken
// headers from it: cutting at the last semicolon drops «Минут», and appending another quoted name
// makes a duplicate or an extra column.
const std::string Header =
    "\"Дата и время\";\"Пакет\";\"Тема\";\"Имя\";\"Фамилия\";\"Вопросов\";\"Верных ответов\";"
    "\"Баллов\";\"Оценка\";\"Неверные ответы\";\"Завершение\";\"Минут\"";

// A journal row in the writer's form, every field quoted.
std::string Row(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
        // An empty line means no field has been written yet. This holds even when the first field
        // is empty, because its two quotes are already there: {"", "a"} gives "";"a".
        if (!line.empty()) line += ';';
        line += '"';
        // A quote inside a field is doubled, so the surname Петров "мл."; 2 is written as "Петров
        // ""мл.""; 2" and its semicolon stays part of the text.
        for (char c : field) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line;
}

// Builds a row of a finished test with a fixed date, theme, ending and duration. The numbers are
// passed as strings so that a test can hand over values no number could hold, such as "восемь" or
// "6,5". The number of questions comes last among the parameters, because it has a default, but is
// written before the right answers, as the header demands.
std::string Student(const std::string& first, const std::string& surname, const std::string& right,
                    const std::string& score, const std::string& grade, const std::string& wrong,
                    const std::string& package = "География", const std::string& questions = "8") {
    return Row({"2026-12-15T19:05:26+03:00", package, "Столицы", first, surname, questions, right,
                score, grade, wrong, "все вопросы", "3"});
}

TEST(ClassResultsParse, ReadsTheWritersFormWithBomQuotesAndEitherLineEnd) {
    // The same content goes through both line ends, so every expectation below must hold whichever
    // one the file uses.
    for (const std::string eol : {"\r\n", "\n"}) {
        const std::string text = "\xEF\xBB\xBF" + Header + eol +
                                 Student("Иван", "Петров \"мл.\"; 2", "6", "6.5", "4", "2 5") +
                                 eol + eol +  // a blank line is skipped
                                 Student("Анна", "Ёлкина", "8", "8", "5", "");
        const auto rows = ParseClassResults(text);
        // An ASSERT and not an EXPECT, since the lines below index the rows and would read past
        // the end of a shorter vector.
        ASSERT_EQ(rows.size(), 2u) << "line end " << (eol.size() == 2 ? "CR LF" : "LF");
        const TClassResult& first = rows[0];
        EXPECT_EQ(first.Line, 2u);
        EXPECT_EQ(first.DateTime, "2026-12-15T19:05:26+03:00");
        EXPECT_EQ(first.Package, "География");
        EXPECT_EQ(first.Theme, "Столицы");
        EXPECT_EQ(first.FirstName, "Иван");
        EXPECT_EQ(first.Surname, "Петров \"мл.\"; 2");
        EXPECT_EQ(first.Questions, 8);
        EXPECT_EQ(first.Right, 6);
        EXPECT_DOUBLE_EQ(first.Score, 6.5);
        EXPECT_EQ(first.ScoreText, "6.5");
        EXPECT_EQ(first.Grade, 4);
        EXPECT_THAT(first.Wrong, ElementsAre(2, 5));
        EXPECT_EQ(first.Ending, "все вопросы");
        EXPECT_EQ(first.Minutes, 3);
        // The skipped blank line still counts, so the number matches what a text editor shows.
        EXPECT_EQ(rows[1].Line, 4u);
        EXPECT_TRUE(rows[1].Wrong.empty());
        EXPECT_EQ(rows[1].Surname, "Ёлкина");
    }
}

TEST(ClassResultsParse, FindsColumnsByNameAndIgnoresOthers) {
    // Reordered columns, an added one, no BOM, a line break inside a quoted
    // field (the next row's line number must count it) and a CR alone ending the file.
    const std::string text =
        "\"Комментарий\";\"Минут\";\"Завершение\";\"Неверные ответы\";\"Оценка\";\"Баллов\";"
        "\"Верных ответов\";\"Вопросов\";\"Фамилия\";\"Имя\";\"Тема\";\"Пакет\";\"Дата и время\"\n"
        "\"две\nстроки\";\"7\";\"истекло время\";\"3 1 "
        "3\";\"2\";\"-0.5\";\"0\";\"3\";\"Ким\";\"Ли\";"
        "\"Т\";\"П\";\"вчера\"\n"
        "\"\";\"1\";\"все вопросы\";\"\";\"5\";\"3\";\"3\";\"3\";\"Ан\";\"Бо\";\"Т\";\"П\";\"x\"\r";
    // The adjacent literals join before parsing, so the wrong answers of the first row are "3 1
    // 3".
    const auto rows = ParseClassResults(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Surname, "Ким");
    EXPECT_EQ(rows[0].Minutes, 7);
    EXPECT_DOUBLE_EQ(rows[0].Score, -0.5);
    EXPECT_THAT(rows[0].Wrong, ElementsAre(1, 3));  // sorted, each once
    // The date is kept as text and not checked, so a word in its place does not make the row bad.
    EXPECT_EQ(rows[0].DateTime, "вчера");
    EXPECT_EQ(rows[1].Line, 4u);
}

TEST(ClassResultsParse, RefusesWhatIsNotAJournalNamingTheLine) {
    const std::string good = Student("Иван", "Петров", "6", "6.5", "4", "2 5");
    const std::string twoOk = Header + "\r\n" + good + "\r\n";
    // The message is a fragment to look for, not the whole text, so wording around it may change.
    // The name serves to tell which case failed.
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty file", "", 1, "файл пуст"},
        {"only a BOM and blank lines", "\xEF\xBB\xBF\r\n\r\n", 1, "файл пуст"},
        {"no header", good + "\r\n", 1, "нет строки заголовка"},
        {"a column missing", Header.substr(0, Header.rfind(';')) + "\r\n", 1,
         "в заголовке нет столбца «Минут»"},
        {"a column twice", Header + ";\"Оценка\"\r\n", 1, "«Оценка» назван в заголовке дважды"},
        {"too few fields", twoOk + good.substr(0, good.rfind(';')) + "\r\n", 3,
         "полей в строке 11, а в заголовке 12"},
        {"too many fields", twoOk + good + ";\"x\"\r\n", 3, "полей в строке 13"},
        {"unclosed quote at the end", twoOk + "\"2026;x\r\n", 3, "кавычка поля не закрыта"},
        {"unclosed quote before the next row", twoOk + "\"2026;x\r\n\"a\";\"b\"\r\n", 4,
         "не осталась ли незакрытой кавычка поля в строке 3"},
        {"text after a closing quote", twoOk + "\"a\"b;\r\n", 3, "после закрывающей кавычки"},
        {"quote inside a bare field", twoOk + "a\"b;\r\n", 3, "кавычка внутри поля"},
        {"not UTF-8", twoOk + "\"\xC0\xAF\"\r\n", 3, "не в кодировке UTF-8"},
        {"questions not a number", twoOk + Student("И", "П", "6", "6", "4", "", "Г", "восемь"), 3,
         "столбец «Вопросов»: «восемь» — не целое число"},
        {"questions empty", twoOk + Student("И", "П", "0", "6", "4", "", "Г", ""), 3,
         "столбец «Вопросов»: пустое значение"},
        {"questions beyond the limit", twoOk + Student("И", "П", "0", "6", "4", "", "Г", "99999"),
         3, "«99999» — вне допустимого"},
        {"questions overflow", twoOk + Student("И", "П", "0", "6", "4", "", "Г", "99999999999999"),
         3, "столбец «Вопросов»"},
        {"more right than questions", twoOk + Student("И", "П", "9", "6", "4", ""), 3,
         "столбец «Верных ответов»: «9» — вне допустимого (от 0 до 8)"},
        {"score with a comma", twoOk + Student("И", "П", "6", "6,5", "4", ""), 3,
         "столбец «Баллов»: «6,5» — не число"},
        {"score with an exponent", twoOk + Student("И", "П", "6", "1e3", "4", ""), 3,
         "столбец «Баллов»"},
        {"score without digits after the point", twoOk + Student("И", "П", "6", "6.", "4", ""), 3,
         "столбец «Баллов»"},
        {"grade out of range", twoOk + Student("И", "П", "6", "6", "1", ""), 3,
         "столбец «Оценка»: «1» — вне допустимого (от 2 до 5)"},
        {"wrong number not a number", twoOk + Student("И", "П", "6", "6", "4", "2,5"), 3,
         "столбец «Неверные ответы»: «2,5» — не номера вопросов"},
        {"wrong number beyond the test", twoOk + Student("И", "П", "6", "6", "4", "2 9"), 3,
         "нет вопроса «9» (вопросов 8)"},
        {"wrong number zero", twoOk + Student("И", "П", "6", "6", "4", "0"), 3, "нет вопроса «0»"},
    };
    for (const Case& c : cases) {
        try {
            ParseClassResults(c.text);
            // Reached when nothing was thrown. ADD_FAILURE records it and lets the loop go on, so
            // one run shows all the failing cases.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EClassResultsError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.name;
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
            // The line number has to be in the text as well as in Line(), because the text is what
            // a reader of the message gets.
            EXPECT_THAT(e.what(), HasSubstr("строка " + std::to_string(c.line) + ": ")) << c.name;
        }
    }
}

TEST(ClassResultsParse, QuotesLongAndControlValuesSafelyInMessages) {
    // An escape character that could steer a terminal, followed by enough text to force
    // shortening: 105 bytes in all.
    const std::string value = std::string("\x1b[31m") + std::string(100, 'x');
    try {
        ParseClassResults(Header + "\n" + Student("И", "П", "6", value, "4", ""));
        FAIL() << "accepted";
    } catch (const EClassResultsError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.find('\x1b'), std::string::npos);
        // The escape character is replaced by a question mark and the printable rest of the
        // sequence is kept, so the value can still be recognised.
        EXPECT_THAT(message, HasSubstr("«?[31mxxx"));
        EXPECT_THAT(message, HasSubstr("…»"));
        // The size is in bytes, and a Cyrillic letter takes two in UTF-8, so the limit leaves room
        // for the column name and the words around the shortened value.
        EXPECT_LT(message.size(), 260u);
    }
}

// Joins ready rows under the twelve-column header and runs the strict parser. A row must therefore
// have twelve fields, and a bad one makes this helper throw. The parsed rows keep the order given
// here, which tests rely on when they index them.
std::vector<TClassResult> Journal(const std::vector<std::string>& students) {
    std::string text = Header + "\r\n";
    for (const std::string& student : students) text += student + "\r\n";
    return ParseClassResults(text);
}

// The journal keeps formula-like texts from spreadsheets with an apostrophe;
// the report shows them as the student typed them.
TEST(ClassResultsParse, TakesTheJournalsFormulaGuardOff) {
    // The journal's own writer is used instead of the builders above, so that writing and reading
    // are tested against each other. The four texts are a formula, a lone sign, a text that
    // already looks guarded and a plain name with an apostrophe in front.
    TJournalRow written;
    written.Title = "=cmd";
    written.Theme = "+";
    written.FirstName = "'=x";
    written.LastName = "'Ann";
    written.Questions = 2;
    written.Grade = "3";
    const std::string journal = JournalHeader() + BuildJournalRow(written);
    // Without this check the round trip would also pass if the writer added no apostrophe and the
    // reader removed none.
    ASSERT_NE(journal.find("\"'=cmd\""), std::string::npos) << journal;
    const auto rows = ParseClassResults(journal);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Package, "=cmd");
    EXPECT_EQ(rows[0].Theme, "+");
    // The student's own apostrophe must survive: reading may take off what the writer added and
    // nothing more.
    EXPECT_EQ(rows[0].FirstName, "'=x");
    EXPECT_EQ(rows[0].Surname, "'Ann");
}

TEST(ClassReport, CountsWrongSharesAndGradesPerPackage) {
    const auto rows = Journal({
        Student("Иван", "Петров", "6", "6.5", "4", "2 5"),
        Student("Анна", "ёлкина", "8", "8", "5", ""),
        Student("Пётр", "Егоров", "3", "3", "2", "1 2 4 5 8"),
        Student("Мария", "Петрова", "7", "7", "5", "5"),
        Student("Алексей", "Петров", "6", "6", "4", "2 8"),
        // A shorter test of the same package: asked only questions 1 to 4.
        Student("Олег", "Жуков", "4", "4", "5", "", "География", "4"),
        Student("Ли", "Ким", "1", "1", "3", "2", "Алгебра", "3"),
    });
    // Sections are ordered by title and not by first appearance, so «Алгебра» comes first although
    // its row is the last in the journal.
    const auto sections = BuildClassReport(rows);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].Title, "Алгебра");
    const TClassSection& geo = sections[1];
    EXPECT_EQ(geo.Title, "География");
    EXPECT_EQ(geo.Theme, "Столицы");
    EXPECT_EQ(geo.QuestionCount, 8);

    // The order expected here ignores letter case and puts ё right after е: «ёлкина» stands
    // between «Егоров» and «Жуков». Equal surnames are then ordered by first name, Алексей before
    // Иван.
    std::vector<std::string> order;
    for (const auto& row : geo.Rows) order.push_back(row.Surname + " " + row.FirstName);
    EXPECT_THAT(order, ElementsAre("Егоров Пётр", "ёлкина Анна", "Жуков Олег", "Петров Алексей",
                                   "Петров Иван", "Петрова Мария"));

    // Index 0 belongs to question 1. Question 2 was wrong for Петров Иван, Егоров and Петров
    // Алексей, hence the 3 at index 1.
    EXPECT_THAT(geo.WrongCount, ElementsAre(1, 3, 0, 1, 3, 0, 0, 2));
    // Six students were asked questions 1 to 4 but only five the rest, since Жуков's test had four
    // questions.
    EXPECT_THAT(geo.AskedCount, ElementsAre(6, 6, 6, 6, 5, 5, 5, 5));
    // Unlike the vectors, WrongShare takes the question's number counted from 1. It divides by
    // those who were asked: question 2 gives 3/6, question 5 gives 3/5 and question 8 gives 2/5.
    // Numbers outside the section, 0 and 9 here, give 0.
    EXPECT_DOUBLE_EQ(geo.WrongShare(2), 0.5);
    EXPECT_DOUBLE_EQ(geo.WrongShare(5), 0.6);
    EXPECT_DOUBLE_EQ(geo.WrongShare(8), 0.4);
    EXPECT_DOUBLE_EQ(geo.WrongShare(0), 0.0);
    EXPECT_DOUBLE_EQ(geo.WrongShare(9), 0.0);
    // Index 0 stands for grade 2 and index 3 for grade 5: one 2, no 3, two 4s and three 5s.
    EXPECT_THAT(geo.GradeCount, ElementsAre(1, 0, 2, 3));
    EXPECT_DOUBLE_EQ(geo.MeanScore, (6.5 + 8 + 3 + 7 + 6 + 4) / 6);
    // The grades are whole numbers, so the divisor has to be 6.0; dividing by 6 would cut 25/6
    // down to 4.
    EXPECT_DOUBLE_EQ(geo.MeanGrade, (4 + 5 + 2 + 5 + 4 + 5) / 6.0);
}

// The chart grows with what the rows hold: a long run of questions nobody
// got wrong takes one line, and the questions of all packages together are
// capped, with the page saying what was cut.
TEST(ClassReport, ChartFollowsTheRowsNotTheNumbersInThem) {
    // One student with 30 questions and wrong answers at 3 and 20. The runs between them show both
    // forms: 1 and 2 are too short a run to fold and keep a line each, while 4–19 and 21–30 become
    // one line apiece.
    const auto one = BuildClassReport(
        Journal({Student("Иван", "Петров", "28", "28", "5", "3 20", "География", "30")}));
    const std::string page = ClassReportHtml(one);
    for (const char* line : {">Вопрос 1<", ">Вопрос 2<", ">Вопрос 3<", ">Вопросы 4–19<",
                             ">Вопрос 20<", ">Вопросы 21–30<", "0\u00A0% (0 из 1) у каждого"})
        EXPECT_THAT(page, HasSubstr(line));
    EXPECT_EQ(page.find(">Вопрос 4<"), std::string::npos);
    EXPECT_EQ(page.find("class=\"cut\""), std::string::npos);

    std::vector<std::string> students;
    // A hundred packages claim 10000 questions each with just one student, far more together than
    // the limit allows. The wrong answer 9999 lies within the claimed number, so the row is
    // accepted, yet beyond what will be charted.
    for (int title = 0; title < 100; ++title)
        students.push_back(
            Student("И", "П", "1", "1", "2", "1 9999", "Пакет " + std::to_string(title), "10000"));
    // A package smaller than an equal share of the limit. It must keep all of its 20 questions and
    // not be cut along with the big ones.
    students.push_back(Student("И", "П", "1", "1", "2", "", "Короткий", "20"));
    const auto many = BuildClassReport(Journal(students));
    ASSERT_EQ(many.size(), 101u);
    long long charted = 0;
    for (const TClassSection& section : many) {
        charted += section.QuestionCount;
        if (section.Title == "Короткий") {
            EXPECT_EQ(section.QuestionCount, 20);
        } else {
            EXPECT_EQ(section.ClaimedQuestions, 10000);
            // What the short package leaves of the limit is split evenly among the other hundred.
            // The division drops the remainder, which is why the total is checked below as at most
            // the limit, not equal to it.
            EXPECT_EQ(section.QuestionCount, (MaxReportQuestionsInAll - 20) / 100);
            EXPECT_EQ(section.WrongCount[0], 1);
        }
    }
    EXPECT_LE(charted, MaxReportQuestionsInAll);
    const std::string cut = ClassReportHtml(many);
    EXPECT_THAT(cut, HasSubstr("Вопросов названо 10000, на диаграмме — первые 999"));
    // Question 1 was wrong and has its own line. The rest up to the cut had no wrong answers and
    // fold into one, as 9999 is off the chart.
    EXPECT_THAT(cut, HasSubstr(">Вопросы 2–999<"));
}

TEST(ClassReport, WithAPackageKeepsItsRowsAndItsQuestions) {
    TPacketInfo packet;
    // Package texts are held in CP1251 while the journal and the report are UTF-8, so matching a
    // package to its rows depends on converting the title first.
    packet.Title = Utf8ToCp1251("География");
    packet.Theme = Utf8ToCp1251("Реки <и> озёра");
    packet.Number = 3;
    for (const char* text : {"Самое глубокое озеро?", "Река & город", "Пролив"}) {
        TQuestProperties question = NewQuestion(qtCompletion);
        question.Question = Utf8ToCp1251(text);
        packet.Questions.Append(question);
    }
    // Only the first question gets another type, so that the type name checked below must come
    // from the question itself.
    packet.Questions[0].Type = qtSelectText;
    const auto rows = Journal({
        Student("Иван", "Петров", "2", "2", "4", "3", "География", "3"),
        Student("Ли", "Ким", "1", "1", "3", "2", "Алгебра", "3"),
        Student("Анна", "Белова", "1", "1", "2", "1 2", "География", "3"),
    });
    // Starts from a value the call cannot produce from three rows, which shows that the count is
    // set and not left alone or added to.
    std::size_t skipped = 99;
    const auto sections = BuildClassReport(rows, packet, skipped);
    // The one row of «Алгебра» is left out and counted, so the caller can tell that the journal
    // held other packages.
    EXPECT_EQ(skipped, 1u);
    ASSERT_EQ(sections.size(), 1u);
    const TClassSection& s = sections[0];
    // The theme comes from the package and overrides «Столицы», which the rows carry.
    EXPECT_EQ(s.Theme, "Реки <и> озёра");
    EXPECT_EQ(s.Rows.size(), 2u);
    EXPECT_THAT(s.WrongCount, ElementsAre(1, 1, 1));
    ASSERT_EQ(s.PackageQuestions.size(), 3u);
    EXPECT_EQ(s.PackageQuestions[0].Type, "Выбор из текста");
    EXPECT_EQ(s.PackageQuestions[1].Number, 2);
    EXPECT_EQ(s.PackageQuestions[1].Text, "Река & город");

    // With this title none of the rows match. That is an error and not an empty report, and so is
    // an empty list of rows.
    packet.Title = Utf8ToCp1251("История");
    try {
        BuildClassReport(rows, packet, skipped);
        FAIL() << "a package without rows was reported";
    } catch (const EKveltaError& e) {
        EXPECT_THAT(e.what(), HasSubstr("нет результатов пакета «История»"));
    }
    EXPECT_THROW(BuildClassReport({}), EKveltaError);
}

// A test ended by the time limit asked only some questions: the others are
// neither right nor wrong for the report. Newer rows say which were asked;
// of an older such row only its wrong answers are known to have been.
TEST(ClassReport, QuestionsATimedOutTestNeverAskedDoNotCountAsRight) {
    // Newer journals add the number of questions asked and their list, so rows under this header
    // need fourteen fields.
    const std::string header = Header + ";\"Задано\";\"Заданные вопросы\"";
    const auto rows =
        ParseClassResults(header + "\r\n" +
                          Row({"2026-12-15T19:05:26+03:00", "География", "", "Иван", "Петров", "4",
                               "4", "4", "5", "", "все вопросы", "3", "4", "1 2 3 4"}) +
                          "\r\n" +
                          // Random order, time up after questions 3 and 1: 3 right, 1 wrong.
                          Row({"2026-12-15T19:10:00+03:00", "География", "", "Анна", "Белова", "4",
                               "1", "1", "2", "1", "истекло время", "5", "2", "3 1"}) +
                          "\r\n");
    ASSERT_EQ(rows.size(), 2u);
    // Asked is optional, and the next line dereferences it; the test must stop here if it has no
    // value.
    ASSERT_TRUE(rows[1].Asked);
    // The list was written as "3 1", in the order of asking, and is read back sorted.
    EXPECT_THAT(*rows[1].Asked, ElementsAre(1, 3));
    auto sections = BuildClassReport(rows);
    ASSERT_EQ(sections.size(), 1u);
    // Иван was asked all four questions and Анна questions 1 and 3, which gives 2, 1, 2, 1.
    // Counting her for all four would lower the wrong shares of questions she never saw.
    EXPECT_THAT(sections[0].AskedCount, ElementsAre(2, 1, 2, 1));
    EXPECT_THAT(sections[0].WrongCount, ElementsAre(1, 0, 0, 0));
    const std::string page = ClassReportHtml(sections);
    EXPECT_THAT(page, HasSubstr("1 из 4<br><span class=\"asked\">задано 2</span>"));

    // The twelve columns of an older journal: the timed-out row tells only its wrong answer.
    const auto old = Journal({
        Student("Иван", "Петров", "4", "4", "5", "", "География", "4"),
        Row({"2026-12-15T19:10:00+03:00", "География", "", "Анна", "Белова", "4", "1", "1", "2",
             "2", "истекло время", "5"}),
    });
    ASSERT_FALSE(old[1].Asked);
    sections = BuildClassReport(old);
    // Петров finished, so he counts for all four questions. Белова counts just for question 2, her
    // wrong answer, although her row names four questions and one right answer: which one was
    // right is not known.
    EXPECT_THAT(sections[0].AskedCount, ElementsAre(1, 2, 1, 1));
    EXPECT_THAT(sections[0].WrongCount, ElementsAre(0, 1, 0, 0));
    // Such a row carried into the newer columns leaves both empty: still not known.
    const auto carried =
        ParseClassResults(header + "\r\n" +
                          Row({"2026-12-15T19:10:00+03:00", "География", "", "Анна", "Белова", "4",
                               "1", "1", "2", "2", "истекло время", "5", "", ""}) +
                          "\r\n");
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_FALSE(carried[0].Asked);

    // The count and the list must agree, and a wrong answer must have been asked.
    const auto refused = [&](const std::string& count, const std::string& list,
                             const std::string& wrong) {
        // Gives back the error text, or "accepted" when nothing was thrown, so a row let through
        // by mistake fails the substring check with a readable value.
        try {
            ParseClassResults(header + "\n" +
                              Row({"2026-12-15T19:10:00+03:00", "География", "", "Анна", "Белова",
                                   "4", "1", "1", "2", wrong, "истекло время", "5", count, list}));
        } catch (const EClassResultsError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // In turn: three asked but two listed; a number listed twice, though the count agrees; wrong
    // answer 4 missing from the list 1 2; question 5 in a test of four; and a list without its
    // count. The last differs from the row above with both fields empty, which is accepted as not
    // known.
    EXPECT_THAT(refused("3", "1 2", ""), HasSubstr("«Задано» 3"));
    EXPECT_THAT(refused("2", "1 1", ""), HasSubstr("дважды"));
    EXPECT_THAT(refused("2", "1 2", "4"), HasSubstr("вопрос 4 не задавался"));
    EXPECT_THAT(refused("1", "5", ""), HasSubstr("нет вопроса"));
    EXPECT_THAT(refused("", "1 2", ""), HasSubstr("Задано"));
}

// A test that did not reach its end (the program was closed, the teacher
// ended it) is listed without a grade and leaves the class's grades and means
// alone; of an older journal's such row only its wrong answers were surely
// asked. An empty grade of a finished test is still refused.
TEST(ClassReport, ATestLeftUnfinishedIsListedWithoutAGrade) {
    const auto rows = Journal({
        Student("Иван", "Петров", "6", "6", "4", "2 5"),
        Row({"2026-12-15T19:20:00+03:00", "География", "Столицы", "Анна", "Белова", "8", "1", "1",
             "", "2", "программа закрыта; окно теста теряло фокус: 19:12:04", "4"}),
        Row({"2026-12-15T19:30:00+03:00", "География", "Столицы", "Олег", "Жуков", "8", "0", "0",
             "", "", "прервано учителем", "1"}),
    });
    ASSERT_EQ(rows.size(), 3u);
    // 0 stands for no grade. It lies outside the range 2 to 5 that the parser accepts, so it
    // cannot be mistaken for a real one.
    EXPECT_EQ(rows[1].Grade, 0);
    EXPECT_EQ(rows[2].Grade, 0);
    EXPECT_FALSE(ReachedEnd(rows[1].Ending));
    // Notes added after the ending, behind a semicolon or a comma, do not change the answer; code
    // that compared the whole field would take these two tests for unfinished.
    EXPECT_TRUE(ReachedEnd("истекло время; окно теста теряло фокус: 10:00:00"));
    EXPECT_TRUE(ReachedEnd("все вопросы, продолжен после сбоя"));

    const auto sections = BuildClassReport(rows);
    ASSERT_EQ(sections.size(), 1u);
    const TClassSection& geo = sections[0];
    EXPECT_EQ(geo.Rows.size(), 3u);
    EXPECT_EQ(geo.Ungraded, 2);
    EXPECT_THAT(geo.GradeCount, ElementsAre(0, 0, 1, 0));
    // Only Петров enters the means. With the scores 1 and 0 of the unfinished tests the mean score
    // would be 7/3 instead of 6.
    EXPECT_DOUBLE_EQ(geo.MeanGrade, 4.0);
    EXPECT_DOUBLE_EQ(geo.MeanScore, 6.0);
    // Петров was asked everything, Белова only her wrong question 2.
    EXPECT_THAT(geo.AskedCount, ElementsAre(1, 2, 1, 1, 1, 1, 1, 1));
    EXPECT_THAT(geo.WrongCount, ElementsAre(0, 2, 0, 0, 1, 0, 0, 0));

    const std::string page = ClassReportHtml(sections);
    EXPECT_THAT(page, HasSubstr("<td class=\"num\">—</td><td>2</td><td>программа закрыта; окно "
                                "теста теряло фокус: 19:12:04</td>"));
    EXPECT_THAT(page, HasSubstr("Не дошли до конца теста (без оценки) <b>2</b>"));

    try {
        // The builder writes the ending «все вопросы», and that makes the empty grade an error;
        // the two rows above have endings that allow it.
        Journal({Student("Иван", "Петров", "6", "6", "", "")});
        ADD_FAILURE() << "an empty grade of a finished test was accepted";
    } catch (const EClassResultsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Оценка"));
    }
}

TEST(ClassReport, RowsGradedByATeachersScaleReadAsBefore) {
    // The scale is named after the ending; a pass/fail grade is no mark to count.
    const auto rows = Journal({
        Row({"2026-12-15T19:05:26+03:00", "География", "Столицы", "Иван", "Петров", "8", "6", "6",
             "5", "",
             "все вопросы; шкала учителя: по доле баллов: «3» от 50 %, «4» от 70 %, "
             "«5» от 85 %",
             "3"}),
        Row({"2026-12-15T19:06:00+03:00", "География", "Столицы", "Анна", "Белова", "8", "5", "5",
             "зачёт", "", "истекло время; шкала учителя: зачёт от 60 % баллов", "20"}),
        Row({"2026-12-15T19:07:00+03:00", "География", "Столицы", "Олег", "Жуков", "8", "1", "1",
             "незачёт", "", "все вопросы; шкала учителя: зачёт от 60 % баллов", "4"}),
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(ReachedEnd(rows[0].Ending));
    EXPECT_TRUE(ReachedEnd(rows[1].Ending));
    EXPECT_EQ(rows[0].Grade, 5);
    // A finished test can have grade 0 as well, since «зачёт» and «незачёт» are read as no mark.
    // Whether a test was finished has to be asked of ReachedEnd, not of the grade.
    EXPECT_EQ(rows[1].Grade, 0);
    EXPECT_EQ(rows[2].Grade, 0);
    const auto sections = BuildClassReport(rows);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].DamagedRows, 0u);
    // One 5 is counted. The two pass/fail rows add nothing to the grades, yet they are not damaged
    // either.
    EXPECT_THAT(sections[0].GradeCount, ElementsAre(0, 0, 0, 1));
}

TEST(ClassReport, PageEscapesEveryTextAndFetchesNothing) {
    TPacketInfo packet;
    packet.Title = Utf8ToCp1251("A&B");
    packet.Number = 2;
    for (const char* text : {"<img src=x onerror=alert(1)>", "\"кавычки\" и 'апострофы'"}) {
        TQuestProperties question = NewQuestion(qtSelectText);
        question.Question = Utf8ToCp1251(text);
        packet.Questions.Append(question);
    }
    // Markup or a special character is put into the date, package, theme, both names and the
    // ending, so a single cell written without escaping shows up in the search below.
    const auto rows = Journal({
        Row({"<u>", "A&B", "<i>", "<script>alert(1)</script>", "O'Neil \"&\"", "2", "1",
             "1.50000000149011612", "3", "2", "<истекло>", "2"}),
    });
    std::size_t skipped = 0;
    const std::string html = ClassReportHtml(BuildClassReport(rows, packet, skipped));

    EXPECT_THAT(html, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_THAT(html, HasSubstr("O&#39;Neil &quot;&amp;&quot;"));
    EXPECT_THAT(html, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_THAT(html, HasSubstr("&quot;кавычки&quot; и &#39;апострофы&#39;"));
    EXPECT_THAT(html, HasSubstr("Пакет «A&amp;B»"));
    EXPECT_THAT(html, HasSubstr("&lt;истекло&gt;"));
    EXPECT_THAT(
        html,
        HasSubstr("<td class=\"date\">&lt;u&gt;</td>"));  // a date that is no date, as written
    // The search covers the whole page, its own markup and styles included. An apostrophe in the
    // style sheet would fail this test just as an unescaped name would.
    for (const char* raw : {"<script", "<img", "<u>", "<i>", "A&B", "'"})
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    // The page must open without a network: no address and no linked style sheet may appear in it.
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("https:"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);

    EXPECT_THAT(html, HasSubstr("<!DOCTYPE html>"));
    EXPECT_THAT(html, HasSubstr("<meta charset=\"utf-8\">"));
    EXPECT_THAT(html, HasSubstr("@media print"));
    EXPECT_THAT(html, HasSubstr(">1,5</td>"));            // the score rounded, with a decimal comma
    EXPECT_THAT(html, HasSubstr("100\u00A0% (1 из 1)"));  // question 2 wrong for the one student

    // A control character becomes visible as a numeric reference, while a tab is left as it is.
    // The z ends the \x01 escape, because a letter from a to f there would be read as part of the
    // number.
    EXPECT_EQ(HtmlEscape("a\x01z\tq"), "a&#1;z\tq");
}

TEST(ClassReport, NamesSortAsAClassList) {
    // Plain byte order would fail the first of these, as Ё is encoded before А, and the third, as
    // small letters come after capitals. Latin names go before Cyrillic ones.
    EXPECT_TRUE(NameLess("Егоров", "Ёлкин"));
    EXPECT_TRUE(NameLess("Ёлкин", "Жуков"));
    EXPECT_TRUE(NameLess("авдеев", "Борисов"));
    EXPECT_TRUE(NameLess("Zeta", "Алексеев"));
    // A name must not be less than itself, or sorting with this comparison would have undefined
    // behaviour.
    EXPECT_FALSE(NameLess("Иванов", "Иванов"));
    // Broken bytes still give an order, whatever it is, without reading past the end.
    EXPECT_NE(NameLess("\xD0", "\xE0\x80"), NameLess("\xE0\x80", "\xD0"));
}

// The table's order: surname first, a name differing only in letter case
// after its twin by bytes, and students of the very same name in the
// journal's order (the grades tell them apart here).
TEST(ClassReport, RowsSortBySurnameThenNameKeepingTheJournalsOrderForTwins) {
    const auto sections = BuildClassReport(Journal({
        Student("Иван", "Петров", "1", "1", "2", ""),
        Student("Анна", "петров", "1", "1", "3", ""),
        Student("Иван", "Петров", "1", "1", "4", ""),
        Student("анна", "Петров", "1", "1", "5", ""),
        Student("Анна", "Петров", "1", "1", "3", ""),
        Student("Иван", "Петров", "1", "1", "5", ""),
        Student("Яна", "Ёжикова", "1", "1", "4", ""),
    }));
    ASSERT_EQ(sections.size(), 1u);
    std::vector<std::string> order;
    for (const auto& row : sections[0].Rows)
        order.push_back(row.Surname + " " + row.FirstName + " " + std::to_string(row.Grade));
    // The surname is settled completely, bytes included, before the first name is looked at:
    // «петров Анна» therefore comes after every «Петров» and not next to the other Анна. The three
    // rows of Петров Иван keep the grades 2, 4, 5 in journal order, which needs a stable sort or
    // an equal substitute.
    EXPECT_THAT(order,
                ElementsAre("Ёжикова Яна 4", "Петров Анна 3", "Петров анна 5", "Петров Иван 2",
                            "Петров Иван 4", "Петров Иван 5", "петров Анна 3"));
}

// A row made from the results store (the export, the report from a store) is
// guarded as the journal guards its own: a name typed as a formula stays
// text in a spreadsheet, and the report reads every name back unchanged.
TEST(ClassReport, StoreRowsGuardFormulasAndReadBackUnchanged) {
    results::TAttempt attempt;
    // Besides the leading sign, this name contains quotes and semicolons, so it tests the quoting
    // of the field together with the guard.
    attempt.FirstName = "=HYPERLINK(\"http://evil.example/\";\"click\")";
    attempt.LastName = "'=x";
    attempt.State = results::TAttemptState::Finished;
    attempt.Grade = "4";
    attempt.EndedAt = 1'765'800'000'000;
    attempt.Progress.RightCount = 1;
    attempt.Progress.Score = 1;
    results::TPackageSnapshot package;
    package.Title = "+Гео\nграфия";
    package.Questions.resize(2);
    const std::string row = StoreJournalRow(attempt, package);
    EXPECT_THAT(row, testing::HasSubstr("\"'=HYPERLINK("));
    // A text that already starts with an apostrophe and a sign gets a second apostrophe. Reading
    // takes one off and returns '=x; without the second, the student's own would be lost.
    EXPECT_THAT(row, testing::HasSubstr("\"''=x\""));
    EXPECT_THAT(row, testing::HasSubstr("\"'+Гео графия\""));
    const std::vector<TClassResult> read = ParseClassResults(JournalHeader() + row);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].FirstName, attempt.FirstName);
    EXPECT_EQ(read[0].Surname, "'=x");
    // The title was given with a line break, which the row replaces by a space. The guard comes
    // off on reading, but the break does not come back.
    EXPECT_EQ(read[0].Package, "+Гео графия");
}

}  // namespace
}  // namespace kvelta

namespace kvelta {
namespace {

// One bad row is one damaged line of the class table, not the end of the
// report: the rest of the class is counted as if it were not there.
TEST(ClassReport, ADamagedRowIsShownAndTheRestReported) {
    const std::string text = Header + "\r\n" + Student("Иван", "Петров", "6", "6.5", "4", "2 5") +
                             "\r\n" + Student("Анна", "Белова", "5", "5", "<b>5</b>", "1 2 3") +
                             "\r\n" + Student("Олег", "<i>Сидоров</i>", "12", "12", "5", "") +
                             "\r\n" + Student("Пётр", "Лишний", "8", "8", "5", "") +
                             ";\"лишнее\"\r\n" + Student("Мария", "Орлова", "8", "8", "5", "") +
                             "\r\n";
    // The journal's importer still takes nothing from a damaged journal.
    EXPECT_THROW(ParseClassResults(text), EClassResultsError);

    const auto rows = ParseClassResultsKeepingDamaged(text);
    ASSERT_EQ(rows.size(), 5u);
    struct Damaged {
        std::size_t row;
        const char* what;
    };
    for (const Damaged& d : {Damaged{1, "столбец «Оценка»: «<b>5</b>» — не целое число"},
                             Damaged{2, "столбец «Верных ответов»: «12» — вне допустимого"},
                             Damaged{3, "полей в строке 13, а в заголовке 12"}}) {
        EXPECT_THAT(rows[d.row].Damage, HasSubstr(d.what)) << d.row;
        EXPECT_EQ(rows[d.row].Line, d.row + 2);
        // Nothing half-read counts.
        EXPECT_EQ(rows[d.row].Grade, 0) << d.row;
        EXPECT_TRUE(rows[d.row].Wrong.empty()) << d.row;
    }
    // The name is still read from a damaged row, so the table can show whose result is missing.
    EXPECT_EQ(rows[1].Surname, "Белова");
    EXPECT_EQ(rows[0].Damage, "");
    EXPECT_EQ(rows[4].Damage, "");

    const auto sections = BuildClassReport(rows);
    ASSERT_EQ(sections.size(), 1u);
    const TClassSection& section = sections[0];
    // Damaged rows stay in the list to be displayed; the means and counts below rest on Петров and
    // Орлова alone.
    EXPECT_EQ(section.Rows.size(), 5u);
    EXPECT_EQ(section.DamagedRows, 3u);
    EXPECT_DOUBLE_EQ(section.MeanScore, (6.5 + 8) / 2);
    EXPECT_DOUBLE_EQ(section.MeanGrade, 4.5);
    EXPECT_EQ(section.GradeCount, (std::array<int, 4>{0, 0, 1, 1}));
    EXPECT_EQ(section.WrongCount[0], 0);  // Белова's wrong answers are not counted
    // Two students were asked question 1, not five: damaged rows count neither as wrong nor as
    // asked.
    EXPECT_EQ(section.AskedCount[0], 2);

    const std::string html = ClassReportHtml(sections);
    EXPECT_THAT(html, HasSubstr("Учеников <b>2</b>"));
    EXPECT_THAT(html, HasSubstr("Повреждённых строк <b>3</b>"));
    // The message quotes the bad cell, so it carries text from the journal on to the page and has
    // to be escaped like a name.
    EXPECT_THAT(html, HasSubstr("Строка повреждена и не учтена: столбец «Оценка»: "
                                "«&lt;b&gt;5&lt;/b&gt;»"));
    EXPECT_THAT(html, HasSubstr("&lt;i&gt;Сидоров&lt;/i&gt;"));
    // The page uses the b tag for its own totals, so the search takes in the first character of
    // the cell's text as well.
    for (const char* raw : {"<b>5", "<i>С"}) EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    EXPECT_THAT(html, HasSubstr("Орлова"));

    // What leaves the rows themselves in doubt still stops the report.
    EXPECT_THROW(ParseClassResultsKeepingDamaged(Header + "\r\n\"2026;x\r\n"), EClassResultsError);
    // Without a header the columns cannot be found by name, so there is no way to tell a good row
    // from a damaged one, and the tolerant parser throws as the strict one does.
    EXPECT_THROW(ParseClassResultsKeepingDamaged(Student("И", "П", "6", "6", "4", "")),
                 EClassResultsError);
}

}  // namespace
}  // namespace kvelta
