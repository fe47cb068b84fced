// The "Импорт..." and "Экспорт..." items of the "Файл" menu, driven through
// the real main window with scripted dialogs: when they can be used, the files
// they write, the questions they append and what the author is told.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "exchange/moodle_xml.h"
#include "model/packet_file.h"
#include "platform/qt/model_text.h"
#include "shell/exchange_commands.h"
#include "shell/question_list_panel.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

// The examples' directory comes from the build as a macro, so the tests read the example package
// from there and copy it before opening it through the menu.
const QString kExamples = QStringLiteral(KVELTA_EXAMPLES);
const QString kMoodle = QString::fromUtf16(MoodleXmlFilter);
const QString kMoodleMatching = QString::fromUtf16(MoodleXmlMatchingFilter);
const QString kGift = QString::fromUtf16(GiftFilter);
const QString kAiken = QString::fromUtf16(AikenFilter);

// A file that cannot be opened reads as empty, so an export that wrote nothing fails at the text
// its caller looks for.
QByteArray ReadBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// ASSERT needs a function returning void, and it leaves this function, not the test that called
// it. The file is flushed and closed when it goes out of scope.
void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    file.write(bytes);
}

class ExchangeMenu : public TAppFixture {
protected:
    // The example package and its pictures, copied into `dir` below the
    // temporary directory; returns the package's file name.
    QString CopyExample(const QString& dir) {
        QDir(TempDir()).mkpath(dir);
        for (const char* name : {"geography.tst", "flag_france.bmp", "flag_russia.bmp"}) {
            const QString to = TempPath(dir + u'/' + QString::fromLatin1(name));
            EXPECT_TRUE(QFile::copy(kExamples + u'/' + QString::fromLatin1(name), to)) << name;
        }
        return TempPath(dir + QStringLiteral("/geography.tst"));
    }
    void Open(const QString& fileName) {
        // The name is queued first because the scripted dialog takes it during the click.
        Scripted().Files->PushFileName(fileName);
        Click("SpeedButton7");
    }
    // A saved package of one question in its own directory, opened.
    QString OpenSmallPackage() {
        // The package gets a directory of its own, apart from the bank files in the temporary
        // directory, so a picture found under "mine" was put there by the import.
        QDir(TempDir()).mkpath("mine");
        const QString file =
            WritePacketFile(TempPath("mine/mine.tst"), MakePacket("Мой пакет", "Тема", {0}));
        Open(file);
        return file;
    }
    QStringList TreeTexts() {
        QStringList texts;
        // Node 0 is the package title and the questions follow. NodeAt gives null past the last
        // node, which ends the loop.
        for (int i = 0; QTreeWidgetItem* node = Forms().frmQuestionList->NodeAt(i); ++i)
            texts << node->text(0);
        return texts;
    }
    void Import(const QString& fileName) {
        Scripted().Files->PushFileName(fileName);
        Click("N23");
    }
    // What an import must not touch when it is refused.
    struct TSnapshot {
        // The package is held by value: an import that went wrong halfway would change the open
        // package in place, and a reference would show the same damage on both sides.
        TPacketInfo Packet;
        bool Modified;
        QStringList Tree;
    };
    TSnapshot Snapshot() { return {*State().CurrentPacket, State().Modified, TreeTexts()}; }
    // The three checks belong together. A refused import could leave the package alone and still
    // mark it as modified or add rows to the tree.
    void ExpectUnchanged(const TSnapshot& before) {
        EXPECT_EQ(*State().CurrentPacket, before.Packet);
        EXPECT_EQ(State().Modified, before.Modified);
        EXPECT_EQ(TreeTexts(), before.Tree);
    }
};

TEST_F(ExchangeMenu, ItemsFollowSaveAsAfterItInTheFileMenu) {
    QStringList order;
    // The whole menu is compared, so adding or moving another item of this menu means changing
    // this list too.
    for (QAction* action : Find<QMenu>("N1")->actions()) order << action->objectName();
    EXPECT_EQ(order, QStringList({"N7", "N8", "N15", "RecentFilesItem", "N14", "N11", "N13", "N25",
                                  "N23", "N24", "PrepareForStudents", "PrintTest", "N12", "N9"}));
    EXPECT_TRUE(Find<QAction>("N25")->isSeparator());
    EXPECT_EQ(Find<QAction>("N23")->text(), QStringLiteral("&Импорт..."));
    EXPECT_EQ(Find<QAction>("N24")->text(), QStringLiteral("&Экспорт..."));

    // No package.
    EXPECT_FALSE(Enabled("N23"));
    EXPECT_FALSE(Enabled("N24"));
    Open(CopyExample("pkg"));
    EXPECT_TRUE(Enabled("N13"));
    EXPECT_TRUE(Enabled("N23"));
    EXPECT_TRUE(Enabled("N24"));
    // Switched off with Save As by whoever switches it: here, deleting the
    // last question.
    Open(WritePacketFile(TempPath("one.tst"), MakePacket("Один", "", {0})));
    // The package has one question, so deleting node 1 leaves none, and the commands that need
    // questions must switch off. The answer is queued before the click because the confirmation is
    // asked during it.
    Forms().frmQuestionList->SelectNode(Forms().frmQuestionList->NodeAt(1));
    Scripted().Messages->PushAnswer(TModalResult::Yes);  // deleting asks first
    Click("SpeedButton2");
    EXPECT_FALSE(Enabled("N13"));
    EXPECT_FALSE(Enabled("N23"));
    EXPECT_FALSE(Enabled("N24"));
}

TEST_F(ExchangeMenu, TestingModeLeavesThemDisabled) {
    // The session flag and the four commands are set before the package is opened. Opening one
    // switches Import and Export on in the test above, and here it must not.
    State().StudentSession = true;
    for (const char* name : {"SpeedButton1", "SpeedButton8", "N7", "N22"})
        Main().SetCommandEnabled(QString::fromLatin1(name), false);
    Open(CopyExample("pkg"));
    // SpeedButton13 shows that the package did open and that not everything is off, so the two
    // disabled items are not just the state without a package.
    EXPECT_TRUE(Enabled("SpeedButton13"));
    EXPECT_FALSE(Enabled("N23"));
    EXPECT_FALSE(Enabled("N24"));
}

TEST_F(ExchangeMenu, ExportWritesTheChosenFormatAndLeavesThePackage) {
    // The empty strings switch checks off: an empty mustLack skips the absence check, an empty
    // note means that no message box may appear.
    struct Case {
        QString filter;
        QString name;      // as typed in the dialog
        QString written;   // the file that must appear
        QString mustHave;  // in the file
        QString mustLack;  // not in the file
        QString note;      // in the message box; "" when no box is expected
    };
    // The last two names have no extension, and the chosen filter supplies it: out/g becomes
    // out/g.gift and out/a becomes out/a.txt. Neither format carries the picture question, so the
    // flag's file name must not appear in them and the note must name question 2.
    const Case cases[] = {
        {kMoodle, "out/g.xml", "out/g.xml", "<file name=\"flag_russia.bmp\"", "", ""},
        {kMoodleMatching, "out/m.xml", "out/m.xml", "type=\"matching\"", "type=\"ordering\"", ""},
        {kGift, "out/g", "out/g.gift", "$CATEGORY: $course$/top/География России", "flag_russia",
         "Вопрос 2: выбор из картинок в GIFT не переносится; вопрос пропущен"},
        {kAiken, "out/a", "out/a.txt", "ANSWER: ", "flag_russia",
         "Вопрос 2: Aiken переносит только выбор из текста; вопрос пропущен"},
    };
    const QString package = CopyExample("pkg");
    Open(package);
    QDir(TempDir()).mkpath("out");
    // The copy is made once, before the first export, so a small change made by one format would
    // still be seen after the following ones.
    const TPacketInfo before = *State().CurrentPacket;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        Scripted().Messages->ClearShown();
        // The second argument is the filter picked in the dialog. It selects the format: the two
        // Moodle rows share the extension .xml and still have to give different files.
        Scripted().Files->PushFileName(TempPath(c.name), c.filter);
        Click("N24");

        const TFileDialogCall& call = Scripted().Files->Requests().back();
        EXPECT_EQ(call.Kind, TFileDialogKind::Save);
        // The dialog is offered a full file name, not just a directory: the package's own path
        // with .tst replaced by .xml.
        EXPECT_EQ(call.Request.Directory, TempPath("pkg/geography.xml"));
        EXPECT_EQ(call.Request.Filter,
                  kMoodle + ";;" + kMoodleMatching + ";;" + kGift + ";;" + kAiken);
        const QString text = QString::fromUtf8(ReadBytes(TempPath(c.written)));
        EXPECT_TRUE(text.contains(c.mustHave)) << text.left(400).toStdString();
        if (!c.mustLack.isEmpty()) {
            EXPECT_FALSE(text.contains(c.mustLack));
        }
        if (c.note.isEmpty()) {
            EXPECT_TRUE(Scripted().Messages->Shown().empty());
        } else {
            ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
            const TShownMessage& shown = Scripted().Messages->Last();
            EXPECT_TRUE(shown.Text.contains(c.note)) << shown.Text.toStdString();
            EXPECT_TRUE(shown.Text.contains(c.filter == kGift
                                                ? "Веса вопросов в GIFT не переносятся"
                                                : "Веса вопросов в Aiken не переносятся"));
            EXPECT_EQ(shown.Icon, TMsgIcon::Warning);
        }
        EXPECT_EQ(*State().CurrentPacket, before);
        EXPECT_FALSE(State().Modified);
        // An export must not take over as the package's file, or the next plain save would write
        // the package over the exported one.
        EXPECT_EQ(State().PacketFileName, package);
    }
}

TEST_F(ExchangeMenu, ExportThatCannotWriteSaysSoInRussian) {
    Open(CopyExample("pkg"));
    // The directory in this name is not created, so the file cannot be opened for writing.
    Scripted().Files->PushFileName(TempPath("no-such-dir/g.xml"), kMoodle);
    Click("N24");
    const TShownMessage& shown = Scripted().Messages->Last();
    EXPECT_EQ(shown.Icon, TMsgIcon::Error);
    EXPECT_TRUE(shown.Text.startsWith("Не удалось записать файл «")) << shown.Text.toStdString();
    EXPECT_FALSE(QFile::exists(TempPath("no-such-dir/g.xml")));
}

TEST_F(ExchangeMenu, AnExportWithNothingToWriteIsAnErrorAndLeavesNoFile) {
    struct TCase {
        const char* name;
        TPacketInfo packet;
        QString filter;
        const char* file;
        const char* why;
    };
    // The numbers given to MakePacket are question types. {2, 1} holds no select-from-text
    // question and {1} just a picture question, so all questions are dropped by the chosen format.
    // The empty list has nothing to drop and needs its own reason.
    const std::vector<TCase> cases = {
        {"Aiken, no select-from-text question", MakePacket("П", "Т", {2, 1}), kAiken, "none/a.txt",
         "Вопрос 1: Aiken переносит только выбор из текста; вопрос пропущен"},
        {"GIFT, pictures only", MakePacket("П", "Т", {1}), kGift, "none/g.gift",
         "в GIFT не переносится"},
        {"Moodle XML, no questions at all", MakePacket("П", "Т", {}), kMoodle, "none/m.xml",
         "В пакете нет вопросов"},
    };
    // The target directory exists, so a missing file at the end is due to the refusal and not to a
    // bad path.
    QDir(TempDir()).mkpath("none");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WritePacketFile(TempPath("none/p.tst"), c.packet);
        Open(file);
        const TPacketInfo before = *State().CurrentPacket;
        Scripted().Messages->ClearShown();
        Scripted().Files->PushFileName(TempPath(c.file), c.filter);
        Click("N24");
        // One box has to carry both the refusal and the reasons. A separate list of notes or a
        // success message would raise the count.
        ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Icon, TMsgIcon::Error);
        EXPECT_TRUE(shown.Text.contains(QStringLiteral("Файл не записан")))
            << shown.Text.toStdString();
        EXPECT_TRUE(shown.Text.contains(QString::fromUtf8(c.why))) << shown.Text.toStdString();
        EXPECT_FALSE(shown.Text.contains(QStringLiteral("Вопросы записаны")));
        EXPECT_FALSE(QFile::exists(TempPath(c.file)));
        EXPECT_EQ(*State().CurrentPacket, before);
    }
}

TEST_F(ExchangeMenu, MoodleImportAppendsQuestionsAndWritesPicturesBesideThePackage) {
    // The example as a platform would hand it back.
    const TPacketInfo example = LoadPacket(ToPath(kExamples + "/geography.tst"));
    TExchangeReport exportNotes;
    // The exporter is given the examples' directory so that it can read the pictures and put them
    // into the XML. The import below has just that one file to take them from.
    const std::string xml =
        ExportMoodleXml(example, ToPath(kExamples), TMoodleOptions{}, exportNotes);
    // With no notes the example is carried in full, so the import can be compared with it question
    // by question.
    ASSERT_TRUE(exportNotes.empty());
    WriteBytes(TempPath("bank.xml"), QByteArray::fromStdString(xml));

    OpenSmallPackage();
    // This is a copy, since the import adds to the same Questions array that the element lives in.
    const TQuestProperties own = State().CurrentPacket->Questions[0];
    Import(TempPath("bank.xml"));

    const TFileDialogCall& call = Scripted().Files->Requests().back();
    EXPECT_EQ(call.Kind, TFileDialogKind::Open);
    EXPECT_EQ(call.Request.Directory, TempPath("mine"));
    EXPECT_EQ(call.Request.Filter, kMoodle + ";;" + kGift + ";;" + kAiken + ";;Все файлы (*.*)");

    const TPacketInfo& packet = *State().CurrentPacket;
    // The package's own question comes first and the example's eight follow, nine in all. Question
    // i of the example is therefore Questions[i + 1], and the tree has ten rows with the title.
    ASSERT_EQ(packet.Number, 1 + example.Number);
    ASSERT_EQ(packet.Questions.Length(), packet.Number);
    EXPECT_EQ(packet.Title, ToModel("Мой пакет"));
    EXPECT_EQ(packet.Theme, ToModel("Тема"));
    EXPECT_EQ(packet.Questions[0], own);
    for (int i = 0; i < example.Number; ++i) {
        EXPECT_EQ(packet.Questions[i + 1].Type, example.Questions[i].Type) << i;
        EXPECT_EQ(packet.Questions[i + 1].Question, example.Questions[i].Question) << i;
    }
    for (const char* picture : {"flag_france.bmp", "flag_russia.bmp"}) {
        // The pictures are compared byte for byte, so they must come out of the XML unchanged and
        // under their old names.
        EXPECT_EQ(ReadBytes(TempPath("mine/") + picture), ReadBytes(kExamples + "/" + picture))
            << picture;
    }
    EXPECT_TRUE(State().Modified);
    EXPECT_EQ(TreeTexts(), QStringList({"Мой пакет", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(Forms().frmQuestionList->SelectedPosition(), 1);
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Мой пакет"));

    const TShownMessage& shown = Scripted().Messages->Last();
    EXPECT_EQ(shown.Text, QStringLiteral("Импортировано вопросов: 8."));
    EXPECT_EQ(shown.Icon, TMsgIcon::Information);
}

TEST_F(ExchangeMenu, GiftImportListsWhatWasNotCarried) {
    // Any name: the text decides, and it does not start with "<".
    WriteBytes(TempPath("bank.dat"),
               "\xEF\xBB\xBF// из платформы\n"
               "::q1:: Столица России? {=Москва ~Казань ~Самара}\n\n"
               "::q2:: Волга впадает в Каспийское море. {T}\n");
    OpenSmallPackage();
    Import(TempPath("bank.dat"));
    const TPacketInfo& packet = *State().CurrentPacket;
    // The package's own question and q1 make two. The true/false question is dropped but still
    // counted, so the message calls it question 2, its number in the file.
    ASSERT_EQ(packet.Number, 2);
    EXPECT_EQ(packet.Questions[1].Type, qtSelectText);
    EXPECT_TRUE(State().Modified);
    const TShownMessage& shown = Scripted().Messages->Last();
    EXPECT_EQ(shown.Text, QStringLiteral("Импортировано вопросов: 1.\n\n"
                                         "Не перенесено (номера вопросов — по файлу):\n"
                                         "Вопрос 2: вопрос «верно/неверно» не переносится; "
                                         "вопрос пропущен"));
    // Something was left out, so the icon is a warning. An import that carries everything shows
    // the information icon, as in the Moodle test.
    EXPECT_EQ(shown.Icon, TMsgIcon::Warning);
}

TEST_F(ExchangeMenu, AikenSavedInWindows1251IsImported) {
    // "Столица России?" with two options, as Notepad saves it in Windows-1251.
    WriteBytes(TempPath("bank.txt"),
               "\xD1\xF2\xEE\xEB\xE8\xF6\xE0 \xD0\xEE\xF1\xF1\xE8\xE8?\r\n"
               "A) \xCA\xE0\xE7\xE0\xED\xFC\r\nB) \xCC\xEE\xF1\xEA\xE2\xE0\r\nANSWER: B\r\n");
    OpenSmallPackage();
    Import(TempPath("bank.txt"));
    const TPacketInfo& packet = *State().CurrentPacket;
    ASSERT_EQ(packet.Number, 2);
    EXPECT_EQ(packet.Questions[1].Type, qtSelectText);
    EXPECT_EQ(packet.Questions[1].Question, ToModel("Столица России?"));
    EXPECT_EQ(packet.Questions[1].Answers[1], ToModel("Москва"));
    // Aiken names the answer by letter and the package by number from 1, so B becomes "2" and its
    // text is Answers[1].
    EXPECT_EQ(packet.Questions[1].RightAnswer, "2");
    EXPECT_EQ(Scripted().Messages->Last().Text, QStringLiteral("Импортировано вопросов: 1."));
}

TEST_F(ExchangeMenu, ACancelledImportChangesNothing) {
    // Large enough that the worker is still reading when "Отмена" is pressed.
    QByteArray bank;
    for (int i = 0; i < 200000; ++i) bank += "Вопрос " + QByteArray::number(i) + "? {=да ~нет}\n\n";
    WriteBytes(TempPath("big.gift"), bank);
    OpenSmallPackage();
    const TSnapshot before = Snapshot();
    Scripted().Messages->ClearShown();
    bool cancelled = false;
    QTimer press;
    // Import() does not return until the import has ended, so the button has to be pressed from a
    // timer that fires while the progress dialog runs its events.
    QObject::connect(&press, &QTimer::timeout, [&] {
        // The dialog is created by the command itself, so it is looked for among the top-level
        // windows at each tick. The flag keeps later ticks from pressing the button a second time
        // while the worker is stopping.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && !cancelled) {
                EXPECT_EQ(progress->labelText(),
                          QStringLiteral("Импорт вопросов из файла «big.gift»..."));
                cancelled = true;
                // Through its own button, as the author presses it.
                QPushButton* button = progress->findChild<QPushButton*>();
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), QStringLiteral("Отмена"));
                button->click();
            }
    });
    // The timer has to be started before the import. Ticks that come before the dialog is there
    // find nothing and do no harm.
    press.start(5);
    Import(TempPath("big.gift"));
    press.stop();
    // Without this check the test could pass for the wrong reason, for example if the import had
    // never started.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    ExpectUnchanged(before);
}

TEST_F(ExchangeMenu, AFileThatCannotBeImportedChangesNothing) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // The XML rows are a document cut short, a well-formed one with another root element, and one
    // that declares an encoding the importer refuses. The GIFT row is not valid UTF-8. A null
    // reason in the last row means that the file is not written at all and the wording of the
    // cause is left open.
    const Case cases[] = {
        {"broken.xml", "<quiz><question type=\"multichoice\">", "Moodle XML"},
        {"other.xml", "<?xml version=\"1.0\"?><html></html>", "Moodle XML"},
        {"cp1251.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><quiz/>",
         "кодировке windows-1251"},
        {"cp1251.gift", "::q:: \xD1\xF2\xEE\xEB\xE8\xF6\xE0? {=\xCC\xEE\xF1\xEA\xE2\xE0}", "UTF-8"},
        {"missing.gift", QByteArray(), nullptr},
    };
    OpenSmallPackage();
    // One snapshot serves all rows: since no refused file may change anything, the state before
    // the first is also the state before the last.
    const TSnapshot before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason) WriteBytes(TempPath(c.name), c.bytes);
        Import(TempPath(c.name));
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Icon, TMsgIcon::Error);
        EXPECT_TRUE(
            shown.Text.startsWith(QStringLiteral("Не удалось импортировать вопросы из "
                                                 "файла «")))
            << shown.Text.toStdString();
        if (c.reason) {
            EXPECT_TRUE(shown.Text.contains(c.reason)) << shown.Text.toStdString();
        }
        ExpectUnchanged(before);
    }
}

TEST_F(ExchangeMenu, ImportIntoAPackageNeverSavedAsksToSaveFirst) {
    OpenSmallPackage();
    // As a package made with "Новый..." and given questions before its first save.
    State().PacketFileName.clear();
    const TSnapshot before = Snapshot();
    // The number of dialogs so far is kept, because opening the small package has already used
    // one.
    const std::size_t dialogs = Scripted().Files->Requests().size();
    // The command is clicked directly. Import() would queue a file name that no dialog takes, as
    // the refusal has to come before a dialog is shown.
    Click("N23");
    EXPECT_EQ(Scripted().Files->Requests().size(), dialogs);
    const TShownMessage& shown = Scripted().Messages->Last();
    EXPECT_TRUE(shown.Text.startsWith("Сначала сохраните пакет")) << shown.Text.toStdString();
    ExpectUnchanged(before);
}

// This is a plain TEST: the format is chosen from a name and some bytes, so no application or
// temporary directory is needed.
TEST(ExchangeFormat, ByExtensionElseByText) {
    struct Case {
        const char* name;
        std::string_view bytes;
        TExchangeFormat format;
    };
    // The extensions .xml and .gift settle the format whatever the text says, and letter case does
    // not matter. A .txt file is Aiken if its text has lettered options and an ANSWER line,
    // otherwise GIFT, even when it looks like XML. For other names a text whose first character
    // after a byte order mark and blanks is "<" is Moodle XML; the rest is told apart as Aiken or
    // GIFT, and an empty text counts as GIFT.
    const Case cases[] = {
        {"a.xml", "::q:: x {=y}", TExchangeFormat::MoodleXml},
        {"a.GIFT", "<quiz/>", TExchangeFormat::Gift},
        {"a.txt", "<quiz/>", TExchangeFormat::Gift},
        {"a.dat", "\xEF\xBB\xBF \r\n\t<?xml version=\"1.0\"?>", TExchangeFormat::MoodleXml},
        {"a", "<quiz/>", TExchangeFormat::MoodleXml},
        {"a.dat", "// <quiz/>", TExchangeFormat::Gift},
        {"a.dat", "", TExchangeFormat::Gift},
        {"a.txt", "Q?\r\nA) x\r\nB) y\r\nANSWER: A\r\n", TExchangeFormat::Aiken},
        {"a", "Q?\nA. <x>\nB. y\nANSWER: B", TExchangeFormat::Aiken},
        {"a.gift", "Q?\nA) x\nANSWER: A", TExchangeFormat::Gift},
        {"a.txt", "ANSWER: {=x}", TExchangeFormat::Gift},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportFormat(QString::fromLatin1(c.name), c.bytes), c.format)
            << c.name << " " << c.bytes;
}

}  // namespace
}  // namespace kvelta::test
