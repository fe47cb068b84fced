// "Недавние файлы" in "Файл", the open and save dialogs starting in the last
// package's folder (in the next run too), and the hint file's "Обзор...".

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "editors/editor_page_base.h"
#include "shell/question_list_panel.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

class RecentFiles : public TAppFixture {
protected:
    QString Package(const QString& name) {
        return WritePacketFile(TempPath(name), MakePacket(QFileInfo(name).baseName(), "", {0}));
    }
    void Open(const QString& file) {
        Scripted().Files->PushFileName(file);
        Click("SpeedButton7");
    }
    QStringList Entries() {
        QStringList texts;
        for (QAction* item : Find<QMenu>("RecentFiles")->actions())
            if (item->isEnabled()) texts << item->text();
        return texts;
    }
    QString Entry(int n, const QString& file) { return QStringLiteral("&%1 %2").arg(n).arg(file); }
};

TEST_F(RecentFiles, OpenedAndSavedPackagesComeFirstAndStayForTheNextRun) {
    QDir(TempDir()).mkdir(QStringLiteral("старые"));
    QStringList files;
    for (int i = 1; i <= 9; ++i) files << Package(QStringLiteral("старые/p%1.tst").arg(i));
    EXPECT_TRUE(Entries().isEmpty());
    for (const QString& file : files) Open(file);
    // The newest first, at most eight.
    ASSERT_EQ(Entries().size(), 8);
    EXPECT_EQ(Entries()[0], Entry(1, files[8]));
    EXPECT_EQ(Entries()[7], Entry(8, files[1]));

    // Opening from the list moves the entry up; a save under a new name adds it.
    Click("RecentFile5");
    EXPECT_EQ(State().PacketFileName, files[4]);
    EXPECT_EQ(Entries()[0], Entry(1, files[4]));
    EXPECT_EQ(Entries().size(), 8);
    const QString copy = TempPath("copy.tst");
    Scripted().Files->PushFileName(copy);
    Click("N13");
    EXPECT_EQ(Entries()[0], Entry(1, copy));
    EXPECT_EQ(Entries()[1], Entry(2, files[4]));

    RestartApplication();
    EXPECT_EQ(Entries()[0], Entry(1, copy));
    EXPECT_EQ(Entries().size(), 8);
    // While a page is being edited nothing else opens, from the list neither.
    Open(files[4]);
    Forms().frmQuestionList->SelectNode(Forms().frmQuestionList->NodeAt(1));
    Click("SpeedButton5");
    EXPECT_FALSE(Enabled("RecentFilesItem"));
}

TEST_F(RecentFiles, AMissingFileIsRemovedWithANote) {
    const QString kept = Package("kept.tst");
    const QString gone = Package("gone.tst");
    Open(kept);
    Open(gone);
    QFile::remove(gone);
    Click("RecentFile1");
    const TShownMessage box = Scripted().Messages->Last();
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Файл «%1» не найден").arg(gone)));
    EXPECT_TRUE(box.Text.contains(QStringLiteral("убран из списка недавних файлов")));
    EXPECT_EQ(Entries(), QStringList{Entry(1, kept)});
    // The open package (the one that went) stays as it was.
    EXPECT_EQ(State().PacketFileName, gone);
}

TEST_F(RecentFiles, DialogsStartInTheLastPackagesFolder) {
    QDir(TempDir()).mkdir(QStringLiteral("география"));
    const QString file = Package(QStringLiteral("география/geo.tst"));
    Open(file);
    RestartApplication();
    QDir::setCurrent(TempDir());  // another start folder

    Scripted().Files->PushFileName(std::nullopt);
    Click("SpeedButton7");
    EXPECT_EQ(Scripted().Files->Requests().back().Request.Directory, QFileInfo(file).path());

    // "Сохранить как..." starts beside the open package, wherever the current folder is.
    Open(file);
    QDir::setCurrent(TempDir());
    Scripted().Files->PushFileName(std::nullopt);
    Click("N13");
    EXPECT_EQ(Scripted().Files->Requests().back().Request.Directory, QFileInfo(file).path());
}

TEST_F(RecentFiles, HintFileIsChosenByBrowsing) {
    QDir(TempDir()).mkdir(QStringLiteral("подсказки"));
    Open(Package("geo.tst"));
    Forms().frmQuestionList->SelectNode(Forms().frmQuestionList->NodeAt(1));
    Click("SpeedButton5");
    // Beside the package: its bare name, as hints are looked up there.
    Scripted().Files->PushFileName(TempPath("geo.html"));
    Click("HelpBrowseButton");
    EXPECT_EQ(Find<QLineEdit>("HelpEdit")->text(), QStringLiteral("geo.html"));
    EXPECT_EQ(Scripted().Files->Requests().back().Request.Directory, TempDir());
    // Elsewhere: the whole name. Cancel leaves the field as it was.
    const QString elsewhere = TempPath("подсказки/реки.html");
    Scripted().Files->PushFileName(elsewhere);
    Click("HelpBrowseButton");
    EXPECT_EQ(Find<QLineEdit>("HelpEdit")->text(), elsewhere);
    Scripted().Files->PushFileName(std::nullopt);
    Click("HelpBrowseButton");
    EXPECT_EQ(Find<QLineEdit>("HelpEdit")->text(), elsewhere);
}

}  // namespace
}  // namespace kvelta::test
