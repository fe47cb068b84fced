// The results journal through the real windows: a test ended by the last
// answer and one ended by the time limit each leave a row next to the log,
// and the log itself keeps its one line per answered test.

#include <QFile>

#include "report/class_report.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Four completion questions: "Да" is right for each.
TPacketInfo FourQuestions() {
    return Packet({Completion("Да", 1.5f), Completion("Да", 0.5f), Completion("Да", 2.0f),
                   Completion("Да", 0.25f)},
                  "Тест \"Столицы\"; 1", "Столицы");
}

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

class ResultsJournalTest : public TTesterFixture {
protected:
    QString Journal() { return DataPath("test-results.csv"); }
};

TEST_F(ResultsJournalTest, AnsweredAndTimedOutTestsEachAppendARow) {
    Load(FourQuestions());
    State().ProgramOptions.AddToLog = true;
    ASSERT_EQ(State().LogFileName, DataPath("test.log"));

    // Right except for questions 2 and 4; twenty seconds on each question.
    TakeTest(
        [this](QWidget* tester, int index) {
            Scripted().Clock->Advance(20);
            Type(tester, "AnswerEdit", index % 2 == 1 ? "нет" : "да");
        },
        {}, "Иван ", "Петров");

    // Another student, a clock three hours east of UTC, two minutes allowed:
    // two right, one wrong, the fourth question on the window at the limit,
    // left unanswered.
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 2;
    Scripted().Clock->Set(QDateTime(QDate(2024, 3, 15), QTime(11, 0, 0), Qt::OffsetFromUTC, 10800));
    TModalScript()
        .Then(LogIn("Анна", "Смирнова"))
        .Then([&](QWidget* tester) {
            for (const char* answer : {"да", "да", "нет"}) {
                Type(tester, "AnswerEdit", answer);
                Press(tester, "NextButton");
            }
            PassSeconds(120);  // the limit
        })
        .Then(ReadResults([](TfrmResult& results) { EXPECT_EQ(results.OcenkaEdit->text(), "3"); }))
        .Run([this] { Click("SpeedButton13"); });

    // The tests run with TZ=UTC: the first clock is local time at +00:00.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\"Дата и время\";\"Пакет\";\"Тема\";\"Имя\";\"Фамилия\";\"Вопросов\";"
        "\"Верных ответов\";\"Баллов\";\"Оценка\";\"Неверные ответы\";\"Завершение\";\"Минут\";"
        "\"Задано\";\"Заданные вопросы\"\r\n"
        "\"2024-03-15T10:31:20+00:00\";\"Тест \"\"Столицы\"\"; 1\";\"Столицы\";\"Иван \";"
        "\"Петров\";\"4\";\"2\";\"3.5\";\"2\";\"2 4\";\"все вопросы\";\"2\";\"4\";\"1 2 3 4\"\r\n"
        // All four asked: the fourth was on the window, judged as it stood.
        "\"2024-03-15T11:02:00+03:00\";\"Тест \"\"Столицы\"\"; 1\";\"Столицы\";\"Анна\";"
        "\"Смирнова\";\"4\";\"2\";\"2\";\"3\";\"3 4\";\"истекло время\";\"2\";\"4\";"
        "\"1 2 3 4\"\r\n";
    EXPECT_EQ(ReadFile(Journal()), expected);

    // The class report then counts question 4 as asked of both, and wrong
    // for both.
    const auto sections = BuildClassReport(ParseClassResults(ReadFile(Journal()).toStdString()));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].AskedCount, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(sections[0].WrongCount, (std::vector<int>{0, 1, 1, 2}));

    // The log keeps its own format, and still only the answered test.
    EXPECT_EQ(ReadFile(State().LogFileName),
              QByteArray::fromStdString(W("15.03.2024 10:31:20 Тест \"Столицы\"; 1 Иван  Петров "
                                          "Оценка = 2. Баллов 3,5. Не верные ответы: 2 4\r\n")));
}

TEST_F(ResultsJournalTest, LogOffWritesNoJournal) {
    Load(FourQuestions());
    State().ProgramOptions.AddToLog = false;
    TakeTest([](QWidget* tester, int) { Type(tester, "AnswerEdit", "да"); });

    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 1;
    TModalScript()
        .Then(LogIn("Анна", "Смирнова"))
        .Then([&](QWidget*) { PassSeconds(60); })
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });

    EXPECT_FALSE(QFile::exists(Journal()));
    EXPECT_FALSE(QFile::exists(State().LogFileName));
}

}  // namespace
}  // namespace kvelta::test
