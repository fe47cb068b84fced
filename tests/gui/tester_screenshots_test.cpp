// Pictures of the tester window for each question type and of the results
// window, taken from a whole test, for a person to look at. Runs only when
// KVELTA_SCREENSHOT_DIR names a directory to write them to.

#include <QDir>
#include <QPainter>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Splits the 120-pixel height evenly between the stripes, top to bottom in list order: three
// stripes get 40 rows each, at y = 0, 40 and 80. The list must not be empty, since its size is the
// divisor.
void DrawFlag(const QString& fileName, std::vector<QColor> stripes) {
    QImage image(180, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    const int height = image.height() / static_cast<int>(stripes.size());
    for (std::size_t i = 0; i < stripes.size(); ++i)
        painter.fillRect(0, static_cast<int>(i) * height, image.width(), height, stripes[i]);
    // The painter lets go of the image before it is saved, so the file holds the finished stripes.
    painter.end();
    // A failed ASSERT here returns from this helper only; the calling test is marked failed but
    // runs on.
    ASSERT_TRUE(image.save(fileName));
}

class TesterScreenshotsTest : public TTesterFixture {};

TEST_F(TesterScreenshotsTest, EveryQuestionTypeAndTheResults) {
    const QString outDir = qEnvironmentVariable("KVELTA_SCREENSHOT_DIR");
    // Leaves before anything is written, so an ordinary run makes no files.
    if (outDir.isEmpty()) GTEST_SKIP() << "KVELTA_SCREENSHOT_DIR not set";
    QDir().mkpath(outDir);

    // The file names must match those the picture question lists below.
    DrawFlag(TempPath("russia.png"), {Qt::white, QColor(0, 57, 166), QColor(213, 43, 30)});
    DrawFlag(TempPath("germany.png"), {Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)});
    DrawFlag(TempPath("bulgaria.png"), {Qt::white, QColor(0, 150, 110), QColor(214, 38, 18)});
    DrawFlag(TempPath("hungary.png"), {QColor(206, 41, 57), Qt::white, QColor(71, 112, 80)});

    TQuestProperties select = SelectText(
        {"Париж", "Москва", "Санкт-Петербург", "Рим — столица Италии, а не России"}, "2");
    select.Question = W("Какой город является столицей России?");
    // Empty names still take up a slot, so germany.png is option 3 and bulgaria.png option 4,
    // while the key "1" means russia.png.
    TQuestProperties pictures =
        SelectPicture({"russia.png", "", "germany.png", "bulgaria.png", "hungary.png", ""}, "1");
    pictures.Question = W("Выберите флаг России.");
    TQuestProperties completion = Completion("Москва");
    // The key gives a letter for each country in turn: "d" pairs Франция with Париж, the fourth
    // capital, and "b" pairs Россия with Москва.
    TQuestProperties matching = Matching("Франция;Италия;Германия;Испания;Россия",
                                         "Рим;Москва;Берлин;Париж;Мадрид", "d;a;c;e;b");
    matching.Question = W("Сопоставьте страны и их столицы.");
    TQuestProperties sequence =
        Sequence({"Екатеринбург", "Москва", "Новосибирск", "Владивосток"}, "2 1 3 4");
    sequence.Question = W("Расположите города с запада на восток.");
    Load(Packet({select, pictures, completion, matching, sequence}, "География России",
                "Столицы и флаги"));

    // Opened with show(), which returns at once, so the test itself can fill in the name and take
    // the picture.
    TfrmLogin& login = *Forms().frmLogin;
    login.show();
    login.NameEdit->setText("Иван");
    QApplication::processEvents();
    EXPECT_TRUE(login.grab().save(outDir + "/login.png"));
    login.hide();

    // Indexed by question number, so the order must follow the packet's.
    const char* names[] = {"select_text", "select_picture", "completion", "matching", "sequence"};
    TakeTest(
        [&](QWidget* tester, int index) {
            switch (index) {
                case 0:
                    Choose(tester, "OptionRadio2");
                    break;
                case 1:
                    // Picks Bulgaria against the key's Russia, so the results picture includes a
                    // wrong answer.
                    Choose(tester, "PictureRadio4");
                    break;
                case 2:
                    Type(tester, "AnswerEdit", "Москва");
                    break;
                case 3:
                    // Two of the five rows are filled, so the picture shows both chosen and empty
                    // fields.
                    ChooseLetter(tester, "AnswerChoice1", "d");
                    ChooseLetter(tester, "AnswerChoice2", "a");
                    break;
                case 4:
                    Arrange(tester, {2, 1, 3, 4});
                    break;
            }
            QApplication::processEvents();
            EXPECT_TRUE(tester->grab().save(outDir + "/tester_" + names[index] + ".png"));
            if (index == 1) {
                TPictureViewer& viewer = *Forms().PictureViewer;
                // The 180x120 flag grows four times each way, which keeps its proportions.
                viewer.SetPicture(QPixmap(TempPath("russia.png")).scaled(720, 480));
                viewer.show();
                QApplication::processEvents();
                EXPECT_TRUE(viewer.grab().save(outDir + "/picture_viewer.png"));
                viewer.hide();
            }
        },
        [&](TfrmResult& results) {
            QApplication::processEvents();
            EXPECT_TRUE(results.grab().save(outDir + "/results.png"));
        });
}

}  // namespace
}  // namespace kvelta::test
