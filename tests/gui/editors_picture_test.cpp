// The select-from-pictures page and the picture loader: every format a
// teacher may bring, the slots' popup menu, the immediate write of the
// question's entries, and what a file that cannot be read leaves behind.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>

#include "editors/picture_slot.h"
#include "editors_helpers.h"
#include "platform/errors.h"
#include "platform/qt/picture_loader.h"

namespace kvelta::test {
namespace {

// Names given here are relative to the editors_pictures test data. The tests compare stored
// answers and dialog messages with this same path, so it has to be built in one place.
QString Fixture(const QString& name) {
    return TestData(QStringLiteral("editors_pictures/") + name);
}

// The limits are wide because JPEG does not keep colours exactly and a metafile is redrawn. The
// two tests cannot both hold for one colour: blue has to be above 150 here and below 110 in
// IsYellow. White fails both, so an empty canvas does not pass.
bool IsBlue(QColor c) { return c.blue() > 150 && c.red() < 110; }
bool IsYellow(QColor c) { return c.red() > 180 && c.green() > 150 && c.blue() < 110; }

// ---- the loader -------------------------------------------------------------

class PictureLoaderTest : public ::testing::TestWithParam<const char*> {};

// Each fixture is a blue field with yellow in the middle: a picture drawn by
// the right reader shows both colours where they belong.
TEST_P(PictureLoaderTest, ReadsEveryFormat) {
    const QString name = QString::fromLatin1(GetParam());
    const QImage image = LoadPicture(Fixture(name)).toImage();
    ASSERT_FALSE(image.isNull());
    // The icon fixture is 32x32 and the others are 100x80. A new fixture of another size needs its
    // own case here.
    const QSize expected = name.endsWith(QStringLiteral(".ico")) ? QSize(32, 32) : QSize(100, 80);
    // An enhanced metafile's bounds are inclusive; the converter may take one pixel less.
    EXPECT_NEAR(image.width(), expected.width(), 1);
    EXPECT_NEAR(image.height(), expected.height(), 1);
    EXPECT_TRUE(IsYellow(image.pixelColor(image.width() / 2, image.height() / 2)))
        << image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
    // The second sample lies just inside the top left corner: (7, 6) in a 100x80 picture and (3,
    // 3) in a 32x32 one, while the middle is (50, 40) or (16, 16). The extra pixel keeps the
    // sample off the outermost edge, where a converter may leave a blank line.
    EXPECT_TRUE(IsBlue(image.pixelColor(image.width() / 16 + 1, image.height() / 16 + 1)))
        << image.pixelColor(image.width() / 16 + 1, image.height() / 16 + 1).name().toStdString();
}

// Each file name becomes a test of its own, so one broken format does not hide the others. A new
// format needs its fixture file and an entry in this list.
INSTANTIATE_TEST_SUITE_P(Formats, PictureLoaderTest,
                         ::testing::Values("picture.bmp", "picture.ico", "picture.wmf",
                                           "picture.emf", "picture.png", "picture.jpg",
                                           "picture.gif"));

class PictureFilesTest : public TEditorsFixture {};

TEST_F(PictureFilesTest, RelativeNamesAndLetterCase) {
    // The copies get mixed-case names so that the lookups below can differ from the disk in letter
    // case alone.
    ASSERT_TRUE(
        QFile::copy(Fixture(QStringLiteral("picture.bmp")), TempPath(QStringLiteral("Ris.BMP"))));
    // The directory is made through a relative name and filled through TempPath. This works
    // because the fixture's current directory is its temporary one.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Sub")));
    ASSERT_TRUE(QFile::copy(Fixture(QStringLiteral("picture.png")),
                            TempPath(QStringLiteral("Sub/Two.png"))));
    // Relative to the current directory (the fixture's temporary one).
    EXPECT_FALSE(LoadPicture(QStringLiteral("Ris.BMP")).isNull());
    // Names from a system that ignores letter case.
    EXPECT_FALSE(LoadPicture(QStringLiteral("ris.bmp")).isNull());
    // Both the directory and the file name differ in case here (Sub/Two.png on disk), so matching
    // the last part of the path alone would not be enough.
    EXPECT_FALSE(LoadPicture(QStringLiteral("sub/TWO.PNG")).isNull());
    EXPECT_FALSE(LoadPicture(TempPath(QStringLiteral("RIS.bmp"))).isNull());
}

TEST_F(PictureFilesTest, UnreadableFilesNameTheFile) {
    // The same plain text is used four times: under its own name and under three picture
    // extensions, so that different readers are handed bytes they cannot decode.
    QFile text(TempPath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing flushes the text to disk. Without it the copies below could be made from a file that
    // is still empty.
    text.close();
    ASSERT_TRUE(
        QFile::copy(TempPath(QStringLiteral("notes.txt")), TempPath(QStringLiteral("broken.png"))));
    ASSERT_TRUE(
        QFile::copy(TempPath(QStringLiteral("notes.txt")), TempPath(QStringLiteral("broken.wmf"))));
    ASSERT_TRUE(
        QFile::copy(TempPath(QStringLiteral("notes.txt")), TempPath(QStringLiteral("broken.emf"))));
    for (const char* name :
         {"missing.bmp", "notes.txt", "broken.png", "broken.wmf", "broken.emf", "Sub"}) {
        SCOPED_TRACE(name);
        try {
            // Returning normally is the failure, so the next line is reached when LoadPicture
            // accepts the file. An exception of another type is not caught here and fails the test
            // as well.
            LoadPicture(QString::fromLatin1(name));
            ADD_FAILURE() << "no error";
        } catch (const EKveltaError& error) {
            // The names are plain ASCII, so a search by bytes finds them whatever encoding the
            // message uses for the rest of its text.
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

// A metafile cut short anywhere is refused with the file's name or drawn as
// far as it goes; the converters never take the application down.
TEST_F(PictureFilesTest, TruncatedMetafiles) {
    for (const char* name : {"picture.wmf", "picture.emf"}) {
        QFile source(Fixture(QString::fromLatin1(name)));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // The cut copy keeps the extension of its source (cut.wmf or cut.emf), so it is offered to
        // the loader under the same kind of name as the whole file.
        const QString cut = TempPath(QStringLiteral("cut.") + QFileInfo(source).suffix());
        // Lengths run from 0, an empty file, to one byte less than the whole. Both outcomes pass,
        // a picture or an EKveltaError that names the file; another exception or a crash in a
        // converter fails the test.
        for (qsizetype length = 0; length < bytes.size(); ++length) {
            QFile target(cut);
            // One path is used again for each length, so the old contents have to go before the
            // new prefix is written. The file is closed before loading so that the loader sees
            // exactly that many bytes.
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(bytes.left(length));
            target.close();
            try {
                LoadPicture(cut);
            } catch (const EKveltaError& error) {
                EXPECT_NE(std::string(error.what()).find("cut."), std::string::npos);
            }
        }
    }
}

// ---- the page ---------------------------------------------------------------

class PicturePageTest : public TEditorsFixture {
protected:
    TfrmSelectPicture* Page() { return Forms().frmSelectPicture; }
    // Slots are numbered from 1, as in the object names Image1 to Image6, while a question's
    // Answers are numbered from 0. Slot 4 is therefore Answers[3] in the checks below.
    TImageControl* Image(int slot) {
        return On<TImageControl>(Page(), QStringLiteral("Image%1").arg(slot));
    }
    // The search stays inside the page's own popup menu because the main window has items with the
    // same names, N1 among them.
    QAction* Item(const char* name) {
        for (QAction* action : On<QMenu>(Page(), QStringLiteral("PicturePopupMenu"))->actions())
            if (action->objectName() == QLatin1String(name)) return action;
        ADD_FAILURE() << "no menu item " << name;
        // The function has to return a usable pointer, so a missing item ends the test here
        // instead of giving its callers a null to call trigger() on.
        throw TTestAbort(name);
    }

    // Sends a whole click, press then release, straight to the slot's control. sendEvent delivers
    // at once, so the page has already reacted when this returns and the caller can check the
    // selected slot or the menu. The press lists the button as held down; the release lists none,
    // as Qt does for a real mouse.
    void MouseUp(int slot, Qt::MouseButton button) {
        TImageControl* image = Image(slot);
        const QPointF at(10, 12);
        QMouseEvent press(QEvent::MouseButtonPress, at, image->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(image, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, image->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(image, &release);
    }

    // Right-click on a slot and choose a menu item, as the author does.
    void Choose(int slot, const char* item) {
        // The click has to come before the trigger: the menu belongs to the whole page, and its
        // items act on the slot where the button was last released.
        MouseUp(slot, Qt::RightButton);
        QMenu* menu = On<QMenu>(Page(), QStringLiteral("PicturePopupMenu"));
        EXPECT_TRUE(menu->isVisible()) << "the right button shows the menu";
        // The menu is hidden again so that the visibility check in the next call proves that the
        // new click showed it, not an earlier one.
        menu->hide();
        Item(item)->trigger();
    }

    void LoadInto(int slot, const QString& file) {
        // The answer is queued before the menu item is chosen, because the scripted dialog takes
        // it while the item's handler is running.
        Scripted().Files->PushFileName(file);
        Choose(slot, "N1");
    }

    // Element 0 stands for slot 1. Comparing the whole vector also catches a picture that landed
    // in a second slot.
    std::vector<bool> Filled() {
        std::vector<bool> filled;
        for (int slot = 1; slot <= 6; ++slot) filled.push_back(!Image(slot)->IsEmpty());
        return filled;
    }
};

TEST_F(PicturePageTest, MenuHoldsItsItemsInOrder) {
    App();
    QMenu* menu = On<QMenu>(Page(), QStringLiteral("PicturePopupMenu"));
    QStringList shown;
    // Names, texts, order and separators go into one string, so a single comparison covers them
    // and a failure prints the whole menu. A separator shows as its name and a dash, for example
    // N5=-.
    for (QAction* action : menu->actions())
        shown << action->objectName() + u'=' +
                     (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(shown.join(u' ').toStdString(),
              "N1=Загрузить N5=- N6=Вырезать N7=Копировать N8=Вставить N2=Очистить N3=- N4=Отмена");
    // A search for the main window's menus and commands never lands on the page's items.
    for (const char* name : {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"})
        EXPECT_FALSE(menu->actions().contains(FindControl<QObject>(QString::fromLatin1(name))))
            << name;
}

TEST_F(PicturePageTest, LoadGoesIntoTheQuestionAtOk) {
    // The picture question is the second one, so an entry written to the wrong question would show
    // up: the checks look at Q(1).
    UsePacket({Question(qtSelectText), Question(qtSelectPicture, {}, "1")});
    TEditorPage* page = Edit(1);
    const QString file = Fixture(QStringLiteral("picture.bmp"));
    const QString dir = QDir::currentPath();
    // The flag is cleared after the page is open, so that the check at the end shows a change made
    // since then.
    State().Modified = false;
    LoadInto(4, file);
    EXPECT_EQ(Filled(), (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_EQ(Page()->SelectedPictureSlot, 4);
    // The question changes at OK, so Esc can still drop the picture.
    EXPECT_EQ(U(Q(1).Answers[3]), "");
    // Other pictures are found beside the package, never through the current directory.
    EXPECT_EQ(QDir::currentPath(), dir);
    // The count is asserted first because the next lines read element 0, which must exist.
    ASSERT_EQ(Scripted().Files->Requests().size(), 1u);
    EXPECT_EQ(Scripted().Files->Requests()[0].Kind, TFileDialogKind::OpenPicture);
    EXPECT_EQ(Scripted().Files->Requests()[0].Request.Filter, PictureDialogFilter());
    // The right answer has to name a filled slot, or OK refuses to store the question. Slot 4 is
    // the one loaded above.
    Set(page, QStringLiteral("RightAnswerEdit"), QStringLiteral("4"));
    PressOK(page);
    // At OK the entry holds the full path as it was chosen. No save takes place in this test, so
    // the name is not yet shortened to one beside the package.
    EXPECT_EQ(U(Q(1).Answers[3]), file.toStdString());
    EXPECT_TRUE(State().Modified);
}

TEST_F(PicturePageTest, EachFormatFromTheDialog) {
    UsePacket({Question(qtSelectPicture, {}, "1")});
    TEditorPage* page = Edit(0);
    const char* files[] = {"picture.bmp", "picture.ico", "picture.wmf",
                           "picture.emf", "picture.png", "picture.jpg"};
    // Slot 1 gets files[0], slot 6 gets files[5]. There are seven formats for six slots, so the
    // GIF is tried afterwards as a replacement.
    for (int slot = 1; slot <= 6; ++slot)
        LoadInto(slot, Fixture(QString::fromLatin1(files[slot - 1])));
    EXPECT_EQ(Filled(), std::vector<bool>(6, true));
    // A GIF replaces the first picture.
    LoadInto(1, Fixture(QStringLiteral("picture.gif")));
    PressOK(page);
    EXPECT_EQ(U(Q(0).Answers[0]), Fixture(QStringLiteral("picture.gif")).toStdString());
    EXPECT_EQ(Q(0).Count, 6);
}

TEST_F(PicturePageTest, MenuActsOnTheSlotLastReleased) {
    UsePacket({Question(qtSelectPicture, {}, "1")});
    TEditorPage* page = Edit(0);
    // Selecting slot 2 first gives the later load a wrong slot to fall into. LoadInto makes its
    // own click on slot 5, and that later release has to win.
    MouseUp(2, Qt::LeftButton);
    EXPECT_EQ(Page()->SelectedPictureSlot, 2);
    EXPECT_FALSE(On<QMenu>(Page(), QStringLiteral("PicturePopupMenu"))->isVisible())
        << "the left button shows no menu";
    LoadInto(5, Fixture(QStringLiteral("picture.png")));
    EXPECT_EQ(Filled(), (std::vector<bool>{false, false, false, false, true, false}));
    Set(page, QStringLiteral("RightAnswerEdit"), QStringLiteral("5"));
    PressOK(page);
    EXPECT_EQ(Q(0).Answers[1], "");
    EXPECT_NE(Q(0).Answers[4], "");
}

TEST_F(PicturePageTest, ClearRemovesThePictureFromTheQuestion) {
    UsePacket({Question(qtSelectPicture, {}, "1")});
    TEditorPage* page = Edit(0);
    LoadInto(1, Fixture(QStringLiteral("picture.bmp")));
    // Slots 1 and 3 hold the same file, so clearing has to go by slot. A removal by file name
    // would empty slot 1 too.
    LoadInto(3, Fixture(QStringLiteral("picture.bmp")));
    Choose(3, "N2");
    EXPECT_TRUE(Image(3)->IsEmpty());
    Set(page, QStringLiteral("WeightEdit"), QStringLiteral("1"));
    StoreAndReload(page);
    EXPECT_EQ(Filled(), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(Q(0).Answers[2], "");
    // A cleared slot leaves an empty entry and the count stays at 6. The entries are not moved
    // together, because the right answer refers to a slot by its number.
    EXPECT_EQ(Q(0).Count, 6);
}

TEST_F(PicturePageTest, OtherItemsChangeNothing) {
    UsePacket({Question(qtSelectPicture, {}, "1")});
    Edit(0);
    LoadInto(2, Fixture(QStringLiteral("picture.bmp")));
    // The copy is taken before OK is pressed, so it does not contain the loaded picture yet. The
    // comparison below shows that these items write nothing to the question on their own.
    const TQuestProperties before = Q(0);
    for (const char* item : {"N6", "N7", "N8", "N4"}) Choose(2, item);
    EXPECT_EQ(Q(0), before);
    EXPECT_EQ(Filled(), (std::vector<bool>{false, true, false, false, false, false}));
}

TEST_F(PicturePageTest, CancelledDialogChangesNothing) {
    UsePacket({Question(qtSelectPicture, {}, "1")});
    Edit(0);
    const QString dir = QDir::currentPath();
    // An empty optional is the scripted form of a dialog closed without a choice.
    Scripted().Files->PushFileName(std::nullopt);
    Choose(1, "N1");
    EXPECT_EQ(Filled(), std::vector<bool>(6, false));
    EXPECT_EQ(Q(0), Question(qtSelectPicture, {}, "1"));
    EXPECT_EQ(QDir::currentPath(), dir);
}

TEST_F(PicturePageTest, UnreadableFileChangesNeitherSlotNorQuestion) {
    UsePacket({Question(qtSelectPicture, {}, "1")});
    Edit(0);
    LoadInto(1, Fixture(QStringLiteral("picture.bmp")));
    const TQuestProperties before = Q(0);
    // The first file exists but is not a picture, the second does not exist. Both have to end in
    // an error box that names the file, not in an exception leaving the menu handler.
    for (const QString& file :
         {Fixture(QStringLiteral("make_pictures.py")), TempPath(QStringLiteral("gone.png"))}) {
        LoadInto(1, file);
        const TShownMessage& shown = Scripted().Messages->Last();
        EXPECT_EQ(shown.Caption.toStdString(), "Квелта");
        EXPECT_EQ(shown.Icon, TMsgIcon::Error);
        EXPECT_TRUE(shown.Text.contains(file)) << shown.Text.toStdString();
    }
    EXPECT_EQ(Q(0), before);
    // Slot 1 held a picture before the failed loads, so this shows that the old picture stays
    // until a new one has been read.
    EXPECT_FALSE(Image(1)->IsEmpty());
}

TEST_F(PicturePageTest, AQuestionWithFewerEntriesGetsItsSixSlots) {
    // A question read from a file with three entries only.
    UsePacket({Question(qtSelectPicture, {"", "", ""}, "1")});
    TEditorPage* page = Edit(0);
    // Slot 5 is Answers[4], which lies past the end of a list of three entries. The list has to
    // grow to six before the picture can be stored.
    LoadInto(5, Fixture(QStringLiteral("picture.bmp")));
    EXPECT_FALSE(Image(5)->IsEmpty());
    Set(page, QStringLiteral("RightAnswerEdit"), QStringLiteral("5"));
    PressOK(page);
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(Q(0).Answers.Length(), 6);
    EXPECT_EQ(Q(0).Count, 6);
    EXPECT_EQ(U(Q(0).Answers[4]), Fixture(QStringLiteral("picture.bmp")).toStdString());
}

TEST_F(PicturePageTest, ReloadShowsTheFilledSlotsOnly) {
    const std::string bmp = Fixture(QStringLiteral("picture.bmp")).toStdString();
    const std::string wmf = Fixture(QStringLiteral("picture.wmf")).toStdString();
    UsePacket({Question(qtSelectPicture, {bmp, "", wmf, "", "", ""}, "3")});
    TEditorPage* page = Edit(0);
    EXPECT_EQ(Filled(), (std::vector<bool>{true, false, true, false, false, false}));
    EXPECT_EQ(Text(page, QStringLiteral("RightAnswerEdit")), QStringLiteral("3"));
    // The new right answer names another filled slot, so OK accepts it. Slot 2 would be empty.
    Set(page, QStringLiteral("RightAnswerEdit"), QStringLiteral("1"));
    PressOK(page);
    EXPECT_EQ(Filled(), std::vector<bool>(6, false)) << "OK resets the page";
    // The page is blank at this point but the question keeps its entries: resetting the page after
    // OK must not write the empty slots back.
    EXPECT_EQ(Entries(Q(0)), (std::vector<std::string>{bmp, "", wmf, "", "", ""}));
    EXPECT_EQ(Q(0).RightAnswer, "1");
}

// Each slot has a one-line description for screen readers: stored at OK,
// shown again when the question is opened, and taken back by undo.
TEST_F(PicturePageTest, DescriptionsAreStoredShownAgainAndUndone) {
    const std::string bmp = Fixture(QStringLiteral("picture.bmp")).toStdString();
    // Two slots are filled with the same picture, so a description kept by file name instead of by
    // slot would appear for both.
    UsePacket({Question(qtSelectPicture, {bmp, bmp, "", "", "", ""}, "1")});
    TEditorPage* page = Edit(0);
    for (int slot = 1; slot <= 6; ++slot) {
        auto* edit = On<QLineEdit>(page, QStringLiteral("PictureTextEdit%1").arg(slot));
        EXPECT_EQ(edit->accessibleName(), QStringLiteral("Описание картинки %1").arg(slot));
        EXPECT_TRUE(edit->text().isEmpty());
    }
    State().Modified = false;
    // The spaces at both ends are there to be trimmed at OK. Slot 2 is index 1 for PictureText,
    // which counts from 0.
    Set(page, QStringLiteral("PictureTextEdit2"), QStringLiteral("  Синий квадрат "));
    PressOK(page);
    EXPECT_TRUE(State().Modified);
    EXPECT_EQ(U(PictureText(Q(0), 1)), "Синий квадрат");
    EXPECT_EQ(PictureText(Q(0), 0), "");

    page = Edit(0);
    EXPECT_EQ(Text(page, QStringLiteral("PictureTextEdit2")), QStringLiteral("Синий квадрат"));
    // A character Windows-1251 cannot hold is reported, and nothing is stored.
    Scripted().Messages->ClearShown();
    Set(page, QStringLiteral("PictureTextEdit1"), QStringLiteral("звезда ★"));
    PressOK(page);
    EXPECT_EQ(Scripted().Messages->Shown().size(), 1u);
    EXPECT_EQ(PictureText(Q(0), 0), "");
    EXPECT_FALSE(page->isHidden());
    Scripted().Messages->ClearShown();
    // The text that was refused has to go, or OK would refuse again and the page would stay open.
    Set(page, QStringLiteral("PictureTextEdit1"), QString());
    PressOK(page);

    // The OK just pressed changed nothing in the question. A single undo must still take back the
    // description stored by the first OK, so an OK without changes may not leave an undo step of
    // its own.
    Click(QStringLiteral("EditUndo"));
    EXPECT_TRUE(State().CurrentPacket->Questions[0].PictureTexts.empty());
}

TEST_F(PicturePageTest, NewQuestionNeedsThePictureItsAnswerNames) {
    UsePacket({});
    // RunModal takes two steps: the first opens the dialog, the second works inside it while it is
    // shown. The button for type 1 selects the picture question, and Button1 confirms the choice.
    RunModal([this] { Click(QStringLiteral("bttnAddQuestion")); },
             [](QWidget* dialog) {
                 FindControl<QAbstractButton>(QStringLiteral("rgQuestionType1"))->click();
                 static_cast<QDialog*>(dialog)
                     ->findChild<QPushButton*>(QStringLiteral("Button1"))
                     ->click();
             });
    TEditorPage* page = Forms().frmSelectPicture;
    ASSERT_FALSE(page->isHidden());
    // Slot 2 is named as the right answer while it is still empty, which is what the first OK has
    // to refuse.
    Set(page, QStringLiteral("RightAnswerEdit"), QStringLiteral("2"));
    Set(page, QStringLiteral("WeightEdit"), QStringLiteral("1"));
    PressOK(page);
    EXPECT_FALSE(page->isHidden()) << "no picture is there to be the right one";
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains(QStringLiteral("Правильный ответ")));
    LoadInto(2, Fixture(QStringLiteral("picture.bmp")));
    PressOK(page);
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(Q(0).Count, 6);
    // The first entry stays empty. If the entries were packed as on the text page, the picture
    // would become number 1 and the right answer 2 would point at nothing.
    EXPECT_EQ(Entries(Q(0)),
              (std::vector<std::string>{"", Fixture(QStringLiteral("picture.bmp")).toStdString(),
                                        "", "", "", ""}));
    EXPECT_EQ(Q(0).RightAnswer, "2");
}

TEST_F(PicturePageTest, MissingPictureOpensThePageWithItsSlotMarked) {
    const std::string bmp = Fixture(QStringLiteral("picture.bmp")).toStdString();
    UsePacket({Question(qtSelectPicture, {bmp, "gone.bmp", "", "", "", ""}, "2")});
    // Node 0 of the tree is the package itself, so the first question is node 1.
    Forms().frmQuestionList->SelectNode(Forms().frmQuestionList->NodeAt(1));
    Click(QStringLiteral("SpeedButton5"));
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    ASSERT_FALSE(Page()->isHidden()) << "the teacher can load another picture there";
    // The missing picture leaves its slot empty while its name appears in the panel's caption. The
    // right answer still reads 2, so loading a new picture into slot 2 is enough to repair the
    // question.
    EXPECT_EQ(Filled(), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_TRUE(On<TCaptionPanel>(Page(), QStringLiteral("Panel2"))
                    ->Caption()
                    .contains(QStringLiteral("gone.bmp")));
    EXPECT_EQ(Text(Page(), QStringLiteral("RightAnswerEdit")), QStringLiteral("2"));
}

}  // namespace
}  // namespace kvelta::test
