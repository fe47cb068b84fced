// test.log, test-results.csv and results.sqlite live in one fixed folder (the
// application's data folder, or the one the machine policy names), whatever
// folder the program was started from; files a run before left in the
// start folder are moved there once, with a note.

#include <QDir>
#include <QFile>

#include "platform/cp1251.h"
#include "support/app_fixture.h"

namespace kvelta::test {
namespace {

// Each test lays out files in the start folder (TempPath) or the data folder (DataPath) first,
// then calls App() to start the application, and afterwards compares the bytes found in both
// places. The files must be written before App(), because the move happens while the program
// starts. What the user was told is read from the scripted message boxes, and the machine policy
// is set through the scripted registry, so neither a real dialog nor a real registry is involved.
class DataFolder : public TAppFixture {
protected:
    // Creates the folders above the file as well, so a test can fill the data folder before the
    // application has ever run.
    static void Write(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves
    // that the file exists.
    static QByteArray Read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Only information boxes count as notes; boxes with another icon are left out.
    QStringList Notes() {
        QStringList notes;
        for (const TShownMessage& box : Scripted().Messages->Shown())
            if (box.Icon == TMsgIcon::Information) notes << box.Text;
        return notes;
    }
};

TEST_F(DataFolder, OldFilesOfTheStartFolderAreMovedOnceWithANote) {
    Write(TempPath("test.log"), "old log\r\n");
    Write(TempPath("test-results.csv"), "old rows\r\n");
    Write(TempPath("results.sqlite"), "old store");
    Write(TempPath("notes.txt"), "not ours");

    App();
    EXPECT_EQ(State().LogFileName, DataPath("test.log"));
    EXPECT_EQ(Read(DataPath("test.log")), "old log\r\n");
    EXPECT_EQ(Read(DataPath("test-results.csv")), "old rows\r\n");
    EXPECT_EQ(Read(DataPath("results.sqlite")), "old store");
    // The unrelated notes.txt must be the one file left, which shows both that the three known
    // files were moved rather than copied and that others are not touched.
    EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files), QStringList{"notes.txt"});
    ASSERT_EQ(Notes().size(), 1);
    EXPECT_EQ(Notes()[0],
              QStringLiteral("Результаты тестов теперь хранятся в папке «%1». Из папки «%2» туда "
                             "перенесены файлы: test.log, test-results.csv, results.sqlite.")
                  .arg(DataDir(), TempDir()));

    // With nothing left to move, a second start has to stay silent and keep the log it moved the
    // first time.
    RestartApplication();
    EXPECT_TRUE(Notes().isEmpty());
    EXPECT_EQ(Read(DataPath("test.log")), "old log\r\n");
}

TEST_F(DataFolder, AFileTheDataFolderHasAlreadyStaysWhereItWas) {
    // Both folders have a test.log here, and neither copy may be overwritten; the csv file has no
    // rival and still moves, so files are decided one by one.
    Write(DataPath("test.log"), "new log\r\n");
    Write(TempPath("test.log"), "old log\r\n");
    Write(TempPath("test-results.csv"), "old rows\r\n");

    App();
    EXPECT_EQ(Read(DataPath("test.log")), "new log\r\n");
    EXPECT_EQ(Read(TempPath("test.log")), "old log\r\n");
    EXPECT_EQ(Read(DataPath("test-results.csv")), "old rows\r\n");
    // One box reports both outcomes, the moved file and the one that stayed.
    ASSERT_EQ(Notes().size(), 1);
    EXPECT_TRUE(Notes()[0].contains(QStringLiteral("перенесены файлы: test-results.csv.")));
    EXPECT_TRUE(Notes()[0].contains(QStringLiteral("Файлы test.log остались на старом месте")));
}

TEST_F(DataFolder, TheMachinePolicyNamesTheFolder) {
    const QString school = TempDir() + QStringLiteral("/результаты школы");
    // The policy value is stored as Windows-1251 bytes; the Cyrillic letters and the space in the
    // path show that it is converted back correctly.
    Scripted().Registry->Keys["\\Software\\KV"]["DataFolder"] = Utf8ToCp1251(school.toStdString());
    Write(TempPath("test.log"), "old log\r\n");

    App();
    EXPECT_EQ(State().LogFileName, school + QStringLiteral("/test.log"));
    EXPECT_EQ(Read(school + QStringLiteral("/test.log")), "old log\r\n");
    EXPECT_FALSE(QFile::exists(DataPath("test.log")));
    // The options window leaves the machine's folder as it was.
    StopApplication();
    EXPECT_EQ(Scripted().Registry->Keys["\\Software\\KV"]["DataFolder"],
              Utf8ToCp1251(school.toStdString()));
}

}  // namespace
}  // namespace kvelta::test
