// "Просмотр": the selected question shown with the tester's own answer
// controls, answered through them and judged by "Проверить", with nothing
// written anywhere; the command is there only where the teacher works on a
// package.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "model/sealed_packet.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "shell/question_list_panel.h"
#include "shell/question_preview.h"
#include "support/packet_builders.h"
#include "tester/question_controls.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Opens packages with the teacher's command, selects a node in the question list and, where the
// preview is offered, drives its modal window from a callback that must also close it. Recording
// is switched on in the set-up, so a preview that wrote a log or a result would leave a file to
// find. Judging is tested for four question families and for a picture question from a sealed
// package. Availability is tested apart from that and depends on the selected node, on testing
// mode and on the state of the edit command.
class QuestionPreview : public TTesterFixture {
protected:
    void SetUp() override {
        TTesterFixture::SetUp();
        // Every test would write here if recording were on.
        State().ProgramOptions.AddToLog = true;
    }

    // A package of one question per family, opened as the teacher opens it.
    void OpenFamilies() {
        // The order fixes the node numbers used by the tests: 1 choice, 2 text, 3 matching, 4
        // sequence. The matching key gives one letter per left-hand row, so c;a;b pairs Франция
        // with Париж, Италия with Рим and Россия with Москва. The sequence key lists item numbers
        // in their right order: 3,1,2 reads Первый, Второй, Третий.
        WritePacketFile(
            TempPath("families.tst"),
            Packet({SelectText({"Париж", "Москва", "Лондон"}, "2"), Completion("Москва"),
                    Matching("Франция;Италия;Россия", "Рим;Москва;Париж", "c;a;b"),
                    Sequence({"Второй", "Третий", "Первый"}, "3,1,2")}));
        Scripted().Files->PushFileName(TempPath("families.tst"));
        Click("SpeedButton7");
    }

    void Select(int question) {
        TfrmQuestionList& list = *Forms().frmQuestionList;
        list.SelectNode(list.NodeAt(question));  // node 0 is the package
    }

    // Opens "Просмотр" and hands the window to `drive`; the window must be
    // closed by then.
    void Preview(const std::function<void(TfrmQuestionPreview&)>& drive) {
        const bool ran = RunModal([this] { Click("QuestionPreview"); },
                                  [&drive](QWidget* window) {
                                      auto* preview = qobject_cast<TfrmQuestionPreview*>(window);
                                      // A failed ASSERT leaves just this callback, not the test,
                                      // so `drive` is skipped but the test goes on. The check of
                                      // `ran` below covers the other case, where no window came up
                                      // at all.
                                      ASSERT_NE(preview, nullptr);
                                      drive(*preview);
                                      EXPECT_FALSE(preview->isVisible());
                                  });
        EXPECT_TRUE(ran);
    }

    // Opening a package notes it among the recent files; a test would add these.
    void ExpectNothingRecorded() {
        // Files are looked up by name, because a comparison of the whole folder would also catch
        // what opening a package writes there.
        for (const char* name : {"test.log", "test-results.csv", "results.sqlite"})
            EXPECT_FALSE(QFile::exists(DataPath(name))) << name;
        EXPECT_FALSE(QFile::exists(TempPath("test.log")));
    }

    QStringList DataFiles() {
        return QDir(DataDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(QuestionPreview, JudgesAnswersGivenThroughTheTestersControlsAndRecordsNothing) {
    struct TCase {
        const char* name;
        int question;
        std::function<void(QWidget*)> answer;
        bool right;
    };
    const std::vector<TCase> cases = {
        {"choice right", 1, [](QWidget* w) { Choose(w, "OptionRadio2"); }, true},
        {"choice wrong", 1, [](QWidget* w) { Choose(w, "OptionRadio3"); }, false},
        {"text right", 2, [](QWidget* w) { Type(w, "AnswerEdit", "Москва"); }, true},
        {"text wrong", 2, [](QWidget* w) { Type(w, "AnswerEdit", "Киев"); }, false},
        {"matching right", 3,
         [](QWidget* w) {
             ChooseLetter(w, "AnswerChoice1", "c");
             ChooseLetter(w, "AnswerChoice2", "a");
             ChooseLetter(w, "AnswerChoice3", "b");
         },
         true},
        {"matching one row wrong", 3,
         [](QWidget* w) {
             // Against the key c;a;b this gives c;b;a: the first row agrees and the other two are
             // swapped. One right row must not be enough for a right answer.
             ChooseLetter(w, "AnswerChoice1", "c");
             ChooseLetter(w, "AnswerChoice2", "b");
             ChooseLetter(w, "AnswerChoice3", "a");
         },
         false},
        {"sequence right", 4,
         [](QWidget* w) {
             Arrange(w, {3, 1, 2});
         },
         true},
        {"sequence wrong", 4,
         [](QWidget* w) {
             Arrange(w, {3, 2, 1});
         },
         false},
    };
    OpenFamilies();
    // Taken after the package is opened, since opening itself may add to the data folder; from
    // here on a new file or directory there would come from the previews.
    const QStringList before = DataFiles();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.question);
        // Stops the test here if the command is off, before the preview is opened.
        ASSERT_TRUE(Enabled("QuestionPreview"));
        Preview([&](TfrmQuestionPreview& preview) {
            EXPECT_EQ(preview.QuestNumberLabel->text(),
                      QStringLiteral("Вопрос %1 из 4").arg(c.question));
            EXPECT_EQ(preview.QuestionMemo->toPlainText(),
                      QuestionText(*State().CurrentPacket, c.question - 1));
            c.answer(&preview);
            Press(&preview, "CheckButton");
            // Just the beginning is compared, so the verdict may go on with further text.
            const QString verdict = preview.VerdictLabel->text();
            EXPECT_TRUE(verdict.startsWith(c.right ? "Ответ верный" : "Ответ неверный"))
                << verdict.toStdString();
            Press(&preview, "CloseButton");
        });
    }
    // No test was taken: nothing in the data folder, no answers kept, the package unchanged.
    EXPECT_EQ(DataFiles(), before);
    ExpectNothingRecorded();
    EXPECT_TRUE(State().Test.Given.empty());
    EXPECT_FALSE(Main().windowTitle().contains(u'*'));
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
}

TEST_F(QuestionPreview, NoAnswerIsSaidAndEscCloses) {
    OpenFamilies();
    Select(4);
    Preview([](TfrmQuestionPreview& preview) {
        // A sequence left as shown is no answer, as on the tester.
        Press(&preview, "CheckButton");
        EXPECT_TRUE(preview.VerdictLabel->text().startsWith("Ответ не дан"));
        // The same window is used again: an attempt without an answer must not block a later one,
        // and the new verdict replaces the old.
        Arrange(&preview, {3, 1, 2});
        Press(&preview, "CheckButton");
        EXPECT_TRUE(preview.VerdictLabel->text().startsWith("Ответ верный"));
        QTest::keyClick(&preview, Qt::Key_Escape);
    });
}

TEST_F(QuestionPreview, OfferedOnlyWhereTheTeacherWorksOnAQuestion) {
    EXPECT_FALSE(Enabled("QuestionPreview")) << "no package";
    OpenFamilies();
    Select(0);
    EXPECT_FALSE(Enabled("QuestionPreview")) << "the package node";
    Select(2);
    EXPECT_TRUE(Enabled("QuestionPreview"));
    // An editing page over the list: the list's commands are off, so is this one.
    Main().SetCommandEnabled("N18", false);
    // The selection has not changed since the command was last on, so its state has to follow N18
    // directly and come back with it.
    EXPECT_FALSE(Enabled("QuestionPreview"));
    Main().SetCommandEnabled("N18", true);
    EXPECT_TRUE(Enabled("QuestionPreview"));
}

// A real question is selected, which would be enough in author mode, so testing mode alone
// accounts for the command being off.
TEST_F(QuestionPreview, TestingModeHasNoPreview) {
    State().StudentSession = true;
    OpenFamilies();
    Select(1);
    EXPECT_FALSE(Enabled("QuestionPreview"));
}

TEST_F(QuestionPreview, SealedPackageOpenedByTheTeacherShowsItsPicturesFromMemory) {
    QDir(TempDir()).mkdir("teacher");
    WritePicture(TempPath("teacher/one.bmp"), Qt::blue);
    WritePicture(TempPath("teacher/two.bmp"), Qt::red);
    const QString plain = WritePacketFile(TempPath("teacher/class.tst"),
                                          Packet({SelectPicture({"one.bmp", "two.bmp"}, "2")}));
    const QString sealed = TempPath("class.tstx");
    SealPackageFile(ToPath(plain), ToPath(sealed), "Пароль", MinimalSealCost());
    // Removed after sealing, which needs the pictures, and before opening. With the loose files
    // gone, the preview can take the pictures from nowhere but the sealed package.
    QDir(TempPath("teacher")).removeRecursively();

    Scripted().Files->PushFileName(sealed);
    // The password is asked while the opening click is still running, so the step that fills in
    // the dialog is set up before Run() makes the click.
    TModalScript()
        .Then([](QWidget* window) {
            ASSERT_EQ(window->objectName(), "TestPasswordDlg");
            Type(window, "PasswordEdit", "Пароль");
            Press(window, "OKBtn");
        })
        .Run([this] { Click("SpeedButton7"); });
    ASSERT_NE(State().SealedPackage, nullptr);
    Select(1);
    ASSERT_TRUE(Enabled("QuestionPreview"));
    Preview([](TfrmQuestionPreview& preview) {
        EXPECT_TRUE(preview.NoticeLabel->isHidden()) << preview.NoticeLabel->text().toStdString();
        auto* red = ChildOf<TAnswerImage>(&preview, "PictureImage2");
        // The middle pixel is compared because it lies clear of the edges. Red is the second
        // picture, two.bmp, and also the right answer, so the click below must be judged right.
        const QImage image = red->Picture().toImage();
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), QColor(Qt::red).rgb());
        // A click on the picture chooses it, as on the tester.
        QTest::mouseClick(red, Qt::LeftButton);
        Press(&preview, "CheckButton");
        EXPECT_TRUE(preview.VerdictLabel->text().startsWith("Ответ верный"));
        Press(&preview, "CloseButton");
    });
    ExpectNothingRecorded();
}

}  // namespace
}  // namespace kvelta::test
