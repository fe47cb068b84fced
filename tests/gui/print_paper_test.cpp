// The test on paper: the sheet and the key rendered to PDF as the print
// dialog would, read back with pdftotext; and "Печать..." through the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include "model/packet.h"
#include "platform/qt/model_text.h"
#include "print/test_document.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"
#include "support/qt_printers.h"

namespace kvelta::test {
namespace {

// Builds one five-question packet in memory and sends it down two routes. The PaperTest cases turn
// it into documents, print them to PDF in a temporary folder and search the text that command-line
// tools read back, so pdftotext and pdfimages must be installed. The PrintMenu case writes the
// same packet to a file, opens it through the window and closes the previews from timers while the
// click is still being handled. The expected strings follow the packet's exact order and numbers,
// so a change to EveryType has to be carried into both PaperTest cases.
TQuestProperties Question(std::int8_t type, const QString& text, const QString& right,
                          const QStringList& answers, float weight = 1.0f) {
    TQuestProperties q = NewQuestion(type);
    q.Question = ToModel(text);
    q.RightAnswer = ToModel(right);
    q.Weight = weight;
    // Sized first, because the loop below assigns by index and does not append.
    q.Answers.Resize(static_cast<std::int32_t>(answers.size()));
    for (qsizetype i = 0; i < answers.size(); ++i)
        q.Answers[static_cast<std::int32_t>(i)] = ToModel(answers[i]);
    // Count repeats the length of Answers and has to agree with it; a completion question gets 0.
    q.Count = static_cast<std::int32_t>(answers.size());
    return q;
}

// One question of every type, Cyrillic everywhere; the picture question has
// one picture that exists, one that does not and empty slots between.
TPacketInfo EveryType() {
    TPacketInfo p;
    p.Title = ToModel(QStringLiteral("Контрольная по географии"));
    p.Theme = ToModel(QStringLiteral("Электоника"));  // a stored theme prints as it is
    p.Questions.Append(
        Question(qtSelectText, QStringLiteral("Столица Франции?"), "2",
                 {QStringLiteral("Лион"), QStringLiteral("Париж"), QStringLiteral("Марсель")}));
    // Six slots with names only in the third and fifth. Pictures are numbered by slot, not by how
    // many are filled, so the right answer "3" means флаг.png and the sheet prints "Рисунок 3" and
    // "Рисунок 5".
    p.Questions.Append(
        Question(qtSelectPicture, QStringLiteral("Где флаг России?"), "3",
                 {"", "", QStringLiteral("флаг.png"), "", QStringLiteral("нет.png"), ""}));
    p.Questions.Append(Question(qtCompletion, QStringLiteral("Самая длинная река Европы — это ..."),
                                QStringLiteral("Волга"), {}, 2.5f));
    // Each answer string is one column, split at the semicolons. The right answer has one letter
    // for each left item in turn: "b;a" pairs Италия with b) Рим and Испания with a) Мадрид.
    p.Questions.Append(Question(qtMatching, QStringLiteral("Сопоставьте страну и столицу"),
                                QStringLiteral("b;a"),
                                {QStringLiteral("Италия;Испания"), QStringLiteral("Мадрид;Рим")}));
    // The right answer lists option numbers in their proper order: 3,1,2 reads Енисей, Обь, Лена.
    p.Questions.Append(
        Question(qtSequence, QStringLiteral("Расположите реки по длине"), QStringLiteral("3,1,2"),
                 {QStringLiteral("Обь"), QStringLiteral("Лена"), QStringLiteral("Енисей")}));
    // Taken from the list after the last Append, so it stays right when questions are added above.
    p.Number = p.Questions.Length();
    return p;
}

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // fails here as well as one that runs past 30 seconds.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        // ADD_FAILURE does not stop the test. The caller goes on with an empty string, which would
        // satisfy a "does not contain" check, but the test is already marked as failed.
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The document as the printer writes it, and its text as a reader of the PDF
// gets it (blanks and line breaks folded, since the layout breaks lines).
class PaperTest : public ::testing::Test {
protected:
    QString Print(QTextDocument& document, const QString& name) {
        const QString file = dir_.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        document.print(&printer);
        return file;
    }
    QString Text(const QString& pdf) {
        // The final "-" sends the text to standard output, where RunTool collects it, and the
        // requested UTF-8 matches how RunTool decodes it.
        return RunTool(QStringLiteral("pdftotext"),
                       {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
            .simplified();
    }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QImage flag(60, 40, QImage::Format_RGB32);
        flag.fill(Qt::red);
        // The name has to equal the third slot of EveryType. нет.png is deliberately not written,
        // so that the sheet must print its "не найден" note.
        ASSERT_TRUE(flag.save(dir_.filePath(QStringLiteral("флаг.png"))));
    }
    // Each test gets its own fixture object, so the folder and its PDFs go away with it.
    QTemporaryDir dir_;
};

TEST_F(PaperTest, TheSheetHoldsEveryQuestionItsOptionsAndPictures) {
    TPaperOptions options;
    options.PictureFolder = dir_.path();
    const auto sheet = BuildTestDocument(EveryType(), options);
    const QString pdf = Print(*sheet, QStringLiteral("тест.pdf"));
    const QString text = Text(pdf);
    for (const QString& expected : {QStringLiteral("Контрольная по географии"),
                                    QStringLiteral("Тема: Электоника"),
                                    QStringLiteral("Фамилия, имя:"),
                                    QStringLiteral("Вопрос 1 Столица Франции?"),
                                    QStringLiteral("1) Лион"),
                                    QStringLiteral("2) Париж"),
                                    QStringLiteral("3) Марсель"),
                                    QStringLiteral("Вопрос 2 Где флаг России?"),
                                    QStringLiteral("Рисунок 3"),
                                    QStringLiteral("[рисунок «нет.png» не найден]"),
                                    QStringLiteral("Рисунок 5"),
                                    QStringLiteral("Вопрос 3 Самая длинная река Европы — это ..."),
                                    QStringLiteral("Вопрос 4 Сопоставьте страну и столицу"),
                                    QStringLiteral("1) Италия"),
                                    QStringLiteral("2) Испания"),
                                    QStringLiteral("a) Мадрид"),
                                    QStringLiteral("b) Рим"),
                                    QStringLiteral("Вопрос 5 Расположите реки по длине"),
                                    QStringLiteral("3) Енисей"),
                                    QStringLiteral("Порядок (номера по порядку):")})
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\nin: " << text.toStdString();
    // Empty slots print nothing, so no number stands for a picture that is not there.
    EXPECT_FALSE(text.contains(QStringLiteral("Рисунок 1"))) << text.toStdString();
    // The sheet gives the answers away nowhere.
    EXPECT_FALSE(text.contains(QStringLiteral("Волга"))) << text.toStdString();
    // Lines to write on: one after each question at least.
    EXPECT_GE(text.count(QRegularExpression(QStringLiteral("_{16,}"))), 5);
    // The picture that exists is in the PDF as an image.
    const QStringList images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(u'\n', Qt::SkipEmptyParts);
    // Drawing the missing picture as an image too would give 4 lines; a failed pdfimages gives 0.
    EXPECT_EQ(images.size(), 3) << images.join(u'\n').toStdString();  // two header lines, one image
}

TEST_F(PaperTest, TheKeyGivesEveryRightAnswerWithItsQuestionNumber) {
    const auto key = BuildAnswerKeyDocument(EveryType());
    const QString text = Text(Print(*key, QStringLiteral("ответы.pdf")));
    for (const QString& expected :
         {QStringLiteral("Контрольная по географии — ответы"), QStringLiteral("1 2) Париж"),
          QStringLiteral("2 Рисунок 3"), QStringLiteral("3 Волга 2,5"),
          QStringLiteral("1) Италия - b) Рим"), QStringLiteral("2) Испания - a) Мадрид"),
          QStringLiteral("5 Енисей - Обь - Лена")})
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\nin: " << text.toStdString();
    // Лион is a wrong option of question 1, so finding it would mean the key lists more than right
    // answers.
    EXPECT_FALSE(text.contains(QStringLiteral("Лион"))) << text.toStdString();
}

class PrintMenu : public TAppFixture {};

// "Печать..." shows the sheet's preview and, when asked for, the key's after it.
TEST_F(PrintMenu, ShowsTheSheetThenTheKeyInPrintPreviews) {
    EXPECT_FALSE(Enabled("PrintTest"));
    // Queued before the click, which asks for the file name while it is being handled.
    Scripted().Files->PushFileName(WritePacketFile(TempPath("geo.tst"), EveryType()));
    Click("SpeedButton7");
    QStringList previews;
    // A named std::function, because the lambda has to pass itself to the next timer.
    std::function<void()> closePreview = [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(window);
            // A rejected dialog may still be among the top-level widgets; without the visibility
            // check it could be counted twice.
            if (preview && preview->isVisible()) {
                previews << preview->windowTitle();
                preview->reject();
                // After the first preview the size is 1, so another pass is queued for the key;
                // after the second it is 2 and the chain ends.
                if (previews.size() < 2) QTimer::singleShot(0, closePreview);
                return;
            }
        }
        // No preview is up yet, so look again in 10 ms.
        QTimer::singleShot(10, closePreview);
    };
    // Has to be queued before the click on PrintTest, since a modal preview keeps that click from
    // returning until something closes it.
    QTimer::singleShot(0, closePreview);
    // The Yes that asks for the key as well; the second title below depends on it.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Click("PrintTest");
    EXPECT_EQ(previews,
              QStringList({QStringLiteral("Печать теста"), QStringLiteral("Печать ответов")}));
}

}  // namespace
}  // namespace kvelta::test
