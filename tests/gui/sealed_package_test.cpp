// Sealed packages in the application: opened through the real password
// dialog for testing only, pictures shown from memory, and sealed from the
// "Файл" menu.

#include <sys/prctl.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editors/select_picture_page.h"
#include "model/packet_file.h"
#include "model/sealed_packet.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "platform/qt/picture_loader.h"
#include "results/results_store.h"
#include "settings/registry.h"
#include "shell/package_dialog.h"
#include "shell/question_list_panel.h"
#include "shell/sealed_package_commands.h"
#include "support/packet_builders.h"
#include "tester/question_controls.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

constexpr const char* kPassword = "Пароль 9А";

// The test password dialog's driver: types `password` and presses OK.
std::function<void(QWidget*)> TypePassword(const QString& password,
                                           const QString& confirm = QString()) {
    return [password, confirm](QWidget* window) {
        ASSERT_EQ(window->objectName(), "TestPasswordDlg");
        Type(window, "PasswordEdit", password);
        if (auto* again = window->findChild<QLineEdit*>("ConfirmEdit"))
            again->setText(confirm.isNull() ? password : confirm);
        Press(window, "OKBtn");
    };
}

// A wrong password first: the dialog says so, stays open with an empty field,
// and the right one then opens the package.
std::function<void(QWidget*)> WrongThenRight() {
    return [](QWidget* window) {
        ASSERT_EQ(window->objectName(), "TestPasswordDlg");
        Type(window, "PasswordEdit", "неверный");
        Press(window, "OKBtn");
        ASSERT_TRUE(window->isVisible());
        auto* message = ChildOf<QLabel>(window, "MessageLabel");
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), "Неверный пароль теста. Попробуйте ещё раз.");
        EXPECT_EQ(ChildOf<QLineEdit>(window, "PasswordEdit")->text(), "");
        Type(window, "PasswordEdit", QString::fromUtf8(kPassword));
        Press(window, "OKBtn");
    };
}

QRgb CentreColour(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

class SealedPackageTest : public TTesterFixture {
protected:
    // A picture question (right: slot 2, a red picture) and a completion
    // question, sealed into "class.tstx"; the plain package and its pictures
    // are then removed, and a green picture of the same name is left in the
    // current directory, where a plain package would look for it.
    QString MakeSealedFile() {
        QDir(TempDir()).mkdir("teacher");
        WritePicture(TempPath("teacher/one.bmp"), Qt::blue);
        WritePicture(TempPath("teacher/two.bmp"), Qt::red);
        TPacketInfo packet =
            Packet({SelectPicture({"one.bmp", "two.bmp"}, "2"), Completion("Москва")}, "Секрет");
        const QString plain = WritePacketFile(TempPath("teacher/class.tst"), packet);
        plainBytes_ = ReadWholeFile(ToPath(plain));
        const QString sealed = TempPath("class.tstx");
        SealPackageFile(ToPath(plain), ToPath(sealed), kPassword, MinimalSealCost());
        QDir(TempPath("teacher")).removeRecursively();
        WritePicture(TempPath("two.bmp"), Qt::green);
        WritePicture(TempPath("one.bmp"), Qt::green);
        return sealed;
    }

    std::string plainBytes_;
};

TEST_F(SealedPackageTest, OpensForTestingOnlyAndShowsPicturesFromMemory) {
    // As the program starts, whatever a test before did in this process.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    const QString sealed = MakeSealedFile();
    // A plain package first, so that its author commands are on.
    WritePacketFile(TempPath("plain.tst"), Packet({Completion("Да")}));
    Scripted().Files->PushFileName(TempPath("plain.tst"));
    Click("SpeedButton7");
    ASSERT_TRUE(Enabled("SpeedButton5"));
    ASSERT_TRUE(Enabled("PrepareForStudents"));
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "a plain package hides nothing";

    Scripted().Files->PushFileName(sealed);
    TModalScript().Then(WrongThenRight()).Run([this] { Click("SpeedButton7"); });
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    // The key and the answers are in memory now: no other process of the
    // student's may read it, no core file may hold it.
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

    // The open dialog offers sealed files.
    EXPECT_TRUE(Scripted().Files->Requests().back().Request.Filter.contains("*.tstx"));
    ASSERT_NE(State().CurrentPacket, nullptr);
    EXPECT_EQ(State().CurrentPacket->Number, 2);
    EXPECT_NE(State().SealedPackage, nullptr);
    EXPECT_EQ(Main().windowTitle(), "Квелта - Секрет");
    EXPECT_EQ(Main().StatusText(), "Пакет для учеников: только тестирование");
    EXPECT_TRUE(Enabled("SpeedButton13"));
    EXPECT_TRUE(Enabled("N6"));
    for (const char* name : {"SpeedButton3", "N11", "N13", "SpeedButton5", "N18", "SpeedButton2",
                             "N17", "bttnAddQuestion", "N16", "N23", "N24", "PrepareForStudents"})
        EXPECT_FALSE(Enabled(name)) << name;
    // The same package's hash as its plain copy's.
    EXPECT_EQ(CurrentPackageHash(State()), PackageHash(plainBytes_));

    // A double click in the tree does not open an editing page.
    TfrmQuestionList& list = *Forms().frmQuestionList;
    list.SelectNode(list.NodeAt(1));
    list.treeQuestionDblClick();
    EXPECT_FALSE(Forms().frmSelectPicture->isVisible());

    std::vector<QRgb> colours;
    const std::vector<int> shown = TakeTest(
        [&](QWidget* tester, int index) {
            if (index == 0) {
                for (const char* image : {"PictureImage1", "PictureImage2"})
                    colours.push_back(
                        CentreColour(ChildOf<TAnswerImage>(tester, image)->Picture()));
                Choose(tester, "PictureRadio2");
            } else {
                Type(tester, "AnswerEdit", "москва");
            }
        },
        [](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "2"); });
    EXPECT_EQ(shown, (std::vector<int>{0, 1}));
    // The sealed pictures, not the green ones on disk under the same names.
    EXPECT_EQ(colours, (std::vector<QRgb>{QColor(Qt::blue).rgb(), QColor(Qt::red).rgb()}));

    // Nothing of the package was written anywhere near it but the results
    // store, which knows it by the plain package's hash and without its key.
    QStringList files = QDir(TempDir()).entryList(QDir::Files);
    files.removeIf([](const QString& name) { return name.startsWith("results.sqlite"); });
    files.sort();
    EXPECT_EQ(files, (QStringList{"class.tstx", "one.bmp", "plain.tst", "two.bmp"}));
    {
        auto store = results::TResultsStore::Open(DataPath("results.sqlite").toStdString());
        const auto attempts = store->Attempts();
        ASSERT_EQ(attempts.size(), 1u);
        EXPECT_EQ(attempts[0].PackageHash, results::HashBytes(plainBytes_));
        const auto package = store->Package(attempts[0].PackageHash);
        ASSERT_TRUE(package);
        ASSERT_EQ(package->Questions.size(), 2u);
        for (const auto& question : package->Questions) EXPECT_EQ(question.RightAnswer, "");
    }

    // "Создать пакет" gives the sealed package up once its dialog's OK takes
    // the new one; until then it stays.
    Click("SpeedButton1");
    EXPECT_NE(State().SealedPackage, nullptr);
    Forms().OKBottomDlg->OKBtn->click();
    EXPECT_EQ(State().SealedPackage, nullptr);
    EXPECT_FALSE(HasInMemoryPictures());
}

// A sealed package with a time limit and a scale of its own runs by them on
// a machine whose options set no limit, and grades by the teacher's scale.
TEST_F(SealedPackageTest, RunsWithItsOwnTimeLimitWhateverTheMachineSays) {
    TPacketInfo packet = Packet({Completion("Да"), Completion("Да"), Completion("Да")}, "Свой");
    packet.Questions[0].Weight = 3;
    packet.Settings.TimeLimitMinutes = 2;
    packet.Settings.Scale = TGradeScale{TGradeBasis::PassFail};
    packet.Settings.Scale->Pass = 0.6;
    QDir(TempDir()).mkdir("teacher");
    const QString plain = WritePacketFile(TempPath("teacher/own.tst"), packet);
    const QString sealed = TempPath("own.tstx");
    SealPackageFile(ToPath(plain), ToPath(sealed), kPassword, MinimalSealCost());
    QDir(TempPath("teacher")).removeRecursively();

    State().ProgramOptions.UseTime = false;
    State().ProgramOptions.TimeCount = 30;
    State().ProgramOptions.AddToLog = true;
    Scripted().Files->PushFileName(sealed);
    TModalScript().Then(TypePassword(QString::fromUtf8(kPassword))).Run([this] {
        Click("SpeedButton7");
    });
    ASSERT_NE(State().SealedPackage, nullptr);
    ASSERT_EQ(State().CurrentPacket->Settings.TimeLimitMinutes, 2);

    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            EXPECT_TRUE(Main().Timer1->isActive()) << "the package's limit, not the machine's";
            Type(tester, "AnswerEdit", "да");  // the question of 3 of the 5 points
            Press(tester, "NextButton");
            PassSeconds(119);
            EXPECT_TRUE(tester->isVisible());
            PassSeconds(1);  // the package's two minutes
        })
        .Then(ReadResults([&](TfrmResult& results) {
            EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");
            EXPECT_EQ(results.NRightEdit->text(), "1");
            EXPECT_EQ(results.OcenkaEdit->text(), "зачёт");
            EXPECT_EQ(results.OcenkaEdit->toolTip(),
                      "Оценка по шкале учителя: зачёт от 60 % баллов");
        }))
        .Run([this] { Click("SpeedButton13"); });
    // The journal names the scale after the ending, and the store after its rule.
    const std::string journal = ReadWholeFile(ToPath(DataPath("test-results.csv")));
    EXPECT_NE(journal.find("\"зачёт\";\"2\";\"истекло время; шкала учителя: зачёт от 60 % "
                           "баллов\""),
              std::string::npos)
        << journal;
    {
        auto store = results::TResultsStore::Open(DataPath("results.sqlite").toStdString());
        const auto attempts = store->Attempts();
        ASSERT_EQ(attempts.size(), 1u);
        EXPECT_EQ(attempts[0].Grade, "зачёт");
        EXPECT_EQ(attempts[0].GradeRule, "time_limit; зачёт от 60 % баллов");
    }
    // The machine's options are as they were.
    EXPECT_FALSE(State().ProgramOptions.UseTime);
    EXPECT_EQ(State().ProgramOptions.TimeCount, 30);
}

// A test password the machine holds opens the day's package without the
// proctor; a package sealed with another one is asked for as before.
TEST_F(SealedPackageTest, APasswordTheMachineHoldsOpensWithoutAsking) {
    const QString sealed = MakeSealedFile();
    ASSERT_TRUE(QDir(TempDir()).mkpath("etc/kvelta"));
    SetMachineRegistryFileForTesting(ToPath(TempPath("etc/kvelta/registry.ini")));
    struct TRestore {
        ~TRestore() { SetMachineRegistryFileForTesting({}); }
    } restore;
    const auto held = ToPath(TempPath("etc/kvelta/test-password"));

    WriteFileAtomically(held, std::string(kPassword) + "\n", 0640, false);
    Scripted().Files->PushFileName(sealed);
    TModalScript().Run([this] { Click("SpeedButton7"); });
    EXPECT_NE(State().SealedPackage, nullptr);
    EXPECT_EQ(Main().windowTitle(), "Квелта - Секрет");

    // Another day's password: the proctor is asked, and the right one opens.
    WriteFileAtomically(held, "вчерашний\n", 0640, false);
    Scripted().Files->PushFileName(sealed);
    TModalScript().Then(TypePassword(QString::fromUtf8(kPassword))).Run([this] {
        Click("SpeedButton7");
    });
    EXPECT_NE(State().SealedPackage, nullptr);

    // A held password every account may read is not used.
    WriteFileAtomically(held, std::string(kPassword) + "\n", 0644, false);
    Scripted().Files->PushFileName(sealed);
    bool asked = false;
    TModalScript()
        .Then([&](QWidget* window) {
            asked = true;
            TypePassword(QString::fromUtf8(kPassword))(window);
        })
        .Run([this] { Click("SpeedButton7"); });
    EXPECT_TRUE(asked);
}

TEST_F(SealedPackageTest, CancelAndDamagedFileLeaveTheOpenPackage) {
    const QString sealed = MakeSealedFile();
    WritePacketFile(TempPath("plain.tst"), Packet({Completion("Да")}, "Открытый"));
    Scripted().Files->PushFileName(TempPath("plain.tst"));
    Click("SpeedButton7");

    // Esc in the password dialog: nothing changes.
    Scripted().Files->PushFileName(sealed);
    TModalScript()
        .Then([](QWidget* dialog) {
            Type(dialog, "PasswordEdit", "что-то");
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
        })
        .Run([this] { Click("SpeedButton7"); });
    EXPECT_EQ(Main().windowTitle(), "Квелта - Открытый");
    EXPECT_EQ(State().SealedPackage, nullptr);
    EXPECT_TRUE(Enabled("SpeedButton5"));

    // One changed byte: the right password gets the damaged-file message.
    QFile file(sealed);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[bytes.size() - 30] = static_cast<char>(bytes[bytes.size() - 30] ^ 0x10);
    file.seek(0);
    file.write(bytes);
    file.close();
    Scripted().Files->PushFileName(sealed);
    TModalScript().Then(TypePassword(QString::fromUtf8(kPassword))).Run([this] {
        Click("SpeedButton7");
    });
    EXPECT_TRUE(Scripted().Messages->Last().Text.startsWith("Файл пакета для учеников повреждён"))
        << Scripted().Messages->Last().Text.toStdString();
    EXPECT_EQ(Main().windowTitle(), "Квелта - Открытый");
    EXPECT_EQ(State().SealedPackage, nullptr);
}

TEST_F(SealedPackageTest, PrepareForStudentsSealsTheSavedPackage) {
    QDir(TempDir()).mkdir("pics");
    WritePicture(TempPath("pics/a.bmp"), Qt::yellow);
    const QString plain = WritePacketFile(
        TempPath("pics/test.tst"), Packet({SelectPicture({"a.bmp"}, "1"), Completion("Да")}));
    Scripted().Files->PushFileName(plain);
    Click("SpeedButton7");

    const QString target = TempPath("pics/for-class");
    Scripted().Files->PushFileName(target);
    TModalScript()
        .Then([](QWidget* dialog) {
            // Two different passwords: asked again.
            TypePassword("раз", "два")(dialog);
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(ChildOf<QLabel>(dialog, "MessageLabel")->text(),
                      "Пароли не совпадают. Введите пароль дважды ещё раз.");
            TypePassword("класс")(dialog);
        })
        .Run([this] { Click("PrepareForStudents"); });

    const TFileDialogCall& call = Scripted().Files->Requests().back();
    EXPECT_EQ(call.Kind, TFileDialogKind::Save);
    EXPECT_EQ(call.Request.Filter, "Пакет для учеников (*.tstx)");
    EXPECT_EQ(call.Request.Directory, TempPath("pics/test.tstx"));
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains("for-class.tstx"));

    const std::string sealed = ReadWholeFile(ToPath(target + ".tstx"));
    const TSealedContents contents = UnsealContents(sealed, "класс");
    EXPECT_EQ(contents.PackageBytes, ReadWholeFile(ToPath(plain)));
    ASSERT_EQ(contents.Pictures.size(), 1u);
    EXPECT_EQ(contents.Pictures[0].Bytes, ReadWholeFile(ToPath(TempPath("pics/a.bmp"))));
    // The plain package is still what is open, editable as before.
    EXPECT_EQ(State().SealedPackage, nullptr);
    EXPECT_TRUE(Enabled("SpeedButton5"));
}

TEST_F(SealedPackageTest, UnsavedChangesAreSavedBeforeSealing) {
    const QString plain = WritePacketFile(TempPath("test.tst"), Packet({Completion("Да")}));
    Scripted().Files->PushFileName(plain);
    Click("SpeedButton7");
    State().CurrentPacket->Questions[0].RightAnswer = W("Нет");
    State().Modified = true;

    // Declined: nothing is asked further and nothing written.
    Scripted().Messages->PushAnswer(TModalResult::Cancel);
    Click("PrepareForStudents");
    EXPECT_TRUE(Scripted().Files->Requests().size() == 1);

    Scripted().Messages->PushAnswer(TModalResult::OK);
    Scripted().Files->PushFileName(TempPath("test.tstx"));
    TModalScript().Then(TypePassword("п")).Run([this] { Click("PrepareForStudents"); });
    EXPECT_FALSE(State().Modified);
    const TSealedContents contents =
        UnsealContents(ReadWholeFile(ToPath(TempPath("test.tstx"))), "п");
    EXPECT_EQ(ParsePacket(contents.PackageBytes).Questions[0].RightAnswer, W("Нет"));
}

}  // namespace
}  // namespace kvelta::test
