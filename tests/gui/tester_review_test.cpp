// The review after a test: every question with the pupil's answer, the right
// one only when the teacher allows it, and nothing of it in exam mode or for
// pupils when it is not allowed.

#include <QTreeWidget>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Question 1 answered right ("Москва"), question 2 wrong ("Лиссабон"), question 3 left empty.
TPacketInfo Capitals() {
    TQuestProperties russia = Completion("Москва");
    TQuestProperties spain = Completion("Мадрид");
    TQuestProperties france = Completion("Париж");
    return Packet({russia, spain, france});
}

void AnswerCapitals(QWidget* tester, int index) {
    if (index == 0) Type(tester, "AnswerEdit", "москва");
    if (index == 1) Type(tester, "AnswerEdit", "Лиссабон");
}

// The review's rows as "column|column|…".
QStringList Rows(const TfrmResult& results) {
    QStringList rows;
    if (results.ReviewList->isHidden()) return rows;
    for (int i = 0; i < results.ReviewList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = results.ReviewList->topLevelItem(i);
        QStringList columns;
        for (int c = 0; c < item->columnCount(); ++c)
            if (c != 1) columns << item->text(c);  // the question's text left out
        rows << columns.join(u'|');
    }
    return rows;
}

class TesterReviewTest : public TTesterFixture {};

TEST_F(TesterReviewTest, ATeacherTryingTheTestSeesTheAnswersGiven) {
    Load(Capitals());
    State().StudentSession = false;
    QStringList rows;
    TakeTest(AnswerCapitals, [&](TfrmResult& results) { rows = Rows(results); });
    EXPECT_EQ(rows,
              (QStringList{"1|москва|верно", "2|Лиссабон|неверно", "3|(нет ответа)|без ответа"}));
}

TEST_F(TesterReviewTest, APupilSeesTheRightAnswersOnlyWhenTheTeacherAllowsIt) {
    Load(Capitals());
    State().StudentSession = true;
    QStringList rows;
    TakeTest(AnswerCapitals, [&](TfrmResult& results) {
        rows = Rows(results);
        EXPECT_EQ(results.NRightEdit->text(), "1");
    });
    EXPECT_TRUE(rows.isEmpty()) << rows.join(u'/').toStdString();

    State().ProgramOptions.ShowRightAnswers = true;
    TakeTest(AnswerCapitals, [&](TfrmResult& results) { rows = Rows(results); });
    EXPECT_EQ(rows, (QStringList{"1|москва|Москва|верно", "2|Лиссабон|Мадрид|неверно",
                                 "3|(нет ответа)|Париж|без ответа"}));
}

}  // namespace
}  // namespace kvelta::test
