// The author's whole road through the editing pages: a new package made in
// the shell, one question of each type added and filled in on its page,
// saved, opened again in a new run, and every page showing what was typed.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>

#include "editors/picture_slot.h"
#include "editors_helpers.h"

namespace kvelta::test {
namespace {

using TFields = std::vector<std::pair<QString, QString>>;

class EditorRoundTripTest : public TEditorsFixture {
protected:
    // Adds a question through the type dialog and returns the page that opened for it. The caller
    // fills that page and presses OK; until then what is typed is not in the package.
    TEditorPage* AddQuestion(std::int8_t type) {
        RunModal(
            [this] { Click(QStringLiteral("bttnAddQuestion")); },
            [type](QWidget* dialog) {
                FindControl<QAbstractButton>(QStringLiteral("rgQuestionType%1").arg(type))->click();
                dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            });
        TEditorPage* page = PageOf(type);
        EXPECT_FALSE(page->isHidden());
        return page;
    }

    void Fill(TEditorPage* page, const TFields& fields) {
        for (const auto& [name, text] : fields) Set(page, name, text);
    }

    // Checks just the fields listed, so a page's expectations can leave out fields that do not
    // matter. The page and field names are printed because many pages share names such as Edit1
    // and WeightEdit.
    void ExpectShown(TEditorPage* page, const TFields& fields) {
        for (const auto& [name, text] : fields)
            EXPECT_EQ(Text(page, name).toStdString(), text.toStdString())
                << page->objectName().toStdString() << "." << name.toStdString();
    }

    void LoadPictureInto(int slot, const QString& file) {
        TfrmSelectPicture* page = Forms().frmSelectPicture;
        auto* image = On<TImageControl>(page, QStringLiteral("Image%1").arg(slot));
        const QPointF at(5, 5);
        // A release alone is sent here. It is the release of the button that selects the slot and
        // opens the menu.
        QMouseEvent release(QEvent::MouseButtonRelease, at, image->mapToGlobal(at), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(image, &release);
        // The menu is closed before the item is triggered, so that it does not stay open over the
        // page while the file dialog is answered.
        page->PicturePopupMenu->hide();
        Scripted().Files->PushFileName(file);
        for (QAction* action : page->PicturePopupMenu->actions())
            if (action->objectName() == QStringLiteral("N1")) action->trigger();
    }

    std::vector<bool> FilledSlots() {
        std::vector<bool> filled;
        for (int slot = 1; slot <= 6; ++slot)
            filled.push_back(
                !On<TImageControl>(Forms().frmSelectPicture, QStringLiteral("Image%1").arg(slot))
                     ->IsEmpty());
        return filled;
    }
};

TEST_F(EditorRoundTripTest, WriteSaveReopen) {
    // What the author types, page by page. The matching and sequence pages
    // show their fields packed after a store, as the expectations below say;
    // an answer moves up with its left item.
    const TFields selectText = {
        {"QuestionMemo", "Какой город — столица России?\nВыберите один ответ."},
        {"Memo1", "Москва"},
        {"Memo2", ""},
        {"Memo3", "Санкт-Петербург"},
        {"Memo4", "Казань\nна Волге"},
        {"RightAnswerEdit", "1"},
        {"WeightEdit", "0,1"},
        {"HelpEdit", "Помощь.hlp"},
        {"ContextEdit", "12"}};
    // Memo2 was left empty, so the later options move up by one: Memo3 goes to Memo2 and Memo4 to
    // Memo3. The weight 0,1 is kept as a float, whose nearest value printed with 15 digits is
    // 0,100000001490116.
    const TFields selectTextShown = {
        {"QuestionMemo", "Какой город — столица России?\nВыберите один ответ."},
        {"Memo1", "Москва"},
        {"Memo2", "Санкт-Петербург"},
        {"Memo3", "Казань\nна Волге"},
        {"Memo4", ""},
        {"Memo5", ""},
        {"RightAnswerEdit", "1"},
        {"WeightEdit", "0,100000001490116"},
        {"HelpEdit", "Помощь.hlp"},
        {"ContextEdit", "12"}};
    const TFields selectPicture = {{"QuestionMemo", "Где жёлтый эллипс?"},
                                   {"RightAnswerEdit", "3"},
                                   {"WeightEdit", "2"},
                                   {"HelpEdit", ""},
                                   {"ContextEdit", ""}};
    // The spaces around the answer are deliberate. Unlike a picture's description, this field is
    // stored untrimmed, as the last checks of the test confirm.
    const TFields completion = {{"QuestionMemo", "Самая длинная река Европы — ..."},
                                {"RightAnswerEdit", " Волга "},
                                {"WeightEdit", "1,5"},
                                {"HelpEdit", "river.hlp"},
                                {"ContextEdit", "7"}};
    const TFields matching = {{"QuestionMemo", "Соедините животных с их голосами."},
                              {"Edit1", "Кошка"},
                              {"Edit2", "Собака"},
                              {"Edit4", "Корова"},
                              {"Edit9", "гав"},
                              {"Edit10", "мяу"},
                              {"Edit11", "му"},
                              {"Edit17", "b"},
                              {"Edit18", "a"},
                              {"Edit20", "c"},
                              {"WeightEdit", "3"}};
    // Edit3 was left empty, so "Корова" moves from Edit4 to Edit3 and its answer "c" moves with it
    // from Edit20 to Edit19. The right column, Edit9 to Edit11, had no gap and stays as typed.
    const TFields matchingShown = {{"Edit1", "Кошка"}, {"Edit2", "Собака"}, {"Edit3", "Корова"},
                                   {"Edit4", ""},      {"Edit9", "гав"},    {"Edit10", "мяу"},
                                   {"Edit11", "му"},   {"Edit12", ""},      {"Edit17", "b"},
                                   {"Edit18", "a"},    {"Edit19", "c"},     {"Edit20", ""},
                                   {"WeightEdit", "3"}};
    // The order in Edit9 refers to the items after packing: 1 "Утро", 2 "Вечер", 3 "День", 4
    // "Ночь". So 1, 3, 2, 4 reads morning, day, evening, night, although the items were typed into
    // fields 1, 3, 4 and 8.
    const TFields sequence = {{"QuestionMemo", "Расставьте части суток по порядку."},
                              {"Edit1", "Утро"},
                              {"Edit3", "Вечер"},
                              {"Edit4", "День"},
                              {"Edit8", "Ночь"},
                              {"Edit9", "1, 3, 2, 4"},
                              {"WeightEdit", "1"}};
    const TFields sequenceShown = {{"Edit1", "Утро"},  {"Edit2", "Вечер"}, {"Edit3", "День"},
                                   {"Edit4", "Ночь"},  {"Edit5", ""},      {"Edit9", "1, 3, 2, 4"},
                                   {"WeightEdit", "1"}};

    Click(QStringLiteral("SpeedButton1"));
    Find<QLineEdit>(QStringLiteral("PacketTitle"))->setText(QStringLiteral("Проверка редакторов"));
    Find<QComboBox>(QStringLiteral("ThemComboBox"))->setEditText(QStringLiteral("География"));
    Click(QStringLiteral("OKBtn"));
    ASSERT_TRUE(State().CurrentPacket);

    // The lambda runs first and hands PressOK the page it has filled, so adding, filling and
    // storing stay in that order.
    PressOK([&] {
        TEditorPage* page = AddQuestion(qtSelectText);
        Fill(page, selectText);
        return page;
    }());
    {
        TEditorPage* page = AddQuestion(qtSelectPicture);
        Fill(page, selectPicture);
        // The pictures have to be in their slots before OK: the right answer is 3, and OK refuses
        // an answer that names an empty slot. Slots 2, 4 and 5 stay empty to show that gaps
        // survive the save.
        LoadPictureInto(1, TestData(QStringLiteral("editors_pictures/picture.bmp")));
        LoadPictureInto(3, TestData(QStringLiteral("editors_pictures/picture.wmf")));
        LoadPictureInto(6, TestData(QStringLiteral("editors_pictures/picture.emf")));
        PressOK(page);
    }
    // The field lists are passed by pointer, so the pairs do not copy them. The questions are
    // added in the order of their type numbers, which lets Edit(2) to Edit(4) below find them
    // again.
    for (auto [type, fields] :
         {std::pair{qtCompletion, &completion}, std::pair{qtMatching, &matching},
          std::pair{qtSequence, &sequence}}) {
        TEditorPage* page = AddQuestion(type);
        Fill(page, *fields);
        PressOK(page);
    }
    // A page left open means that its OK was refused, and this names the type at fault before the
    // package is saved without that question.
    for (std::int8_t type = qtSelectText; type <= qtSequence; ++type)
        ASSERT_TRUE(PageOf(type)->isHidden()) << int(type);
    ASSERT_EQ(State().CurrentPacket->Number, 5);
    EXPECT_TRUE(State().Modified);

    // Saving asks for a name once and copies the pictures beside the package.
    const QString file = TempPath(QStringLiteral("редакторы.tst"));
    Scripted().Files->PushFileName(file);
    Click(QStringLiteral("SpeedButton3"));
    ASSERT_TRUE(QFileInfo::exists(file));
    for (const char* picture : {"picture.bmp", "picture.wmf", "picture.emf"})
        EXPECT_TRUE(QFileInfo::exists(TempPath(QString::fromLatin1(picture)))) << picture;
    // A copy is needed because the restart below discards the open package. It is taken after the
    // save, when the full picture paths have been replaced by bare file names.
    const TPacketInfo saved = *State().CurrentPacket;
    EXPECT_EQ(Entries(saved.Questions[1]),
              (std::vector<std::string>{"picture.bmp", "", "picture.wmf", "", "", "picture.emf"}));

    // A new run opens the file.
    QDir::setCurrent(QDir::tempPath());
    RestartApplication();
    Scripted().Files->PushFileName(file);
    Click(QStringLiteral("SpeedButton7"));
    ASSERT_TRUE(State().CurrentPacket);
    EXPECT_EQ(*State().CurrentPacket, saved);
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Квелта - Проверка редакторов"));

    ExpectShown(Edit(0), selectTextShown);
    // The OK also matters for the comparison further down: each page reads its fields back from
    // text and stores them. The weight shows the risk, as 0,100000001490116 has to turn into the
    // same float again.
    PressOK(Forms().frmSelectText);
    ExpectShown(Edit(1), selectPicture);
    EXPECT_EQ(FilledSlots(), (std::vector<bool>{true, false, true, false, false, true}));
    PressOK(Forms().frmSelectPicture);
    ExpectShown(Edit(2), completion);
    PressOK(Forms().frmDopoln);
    ExpectShown(Edit(3), matchingShown);
    ExpectShown(Forms().frmSoot, {{"QuestionMemo", "Соедините животных с их голосами."}});
    PressOK(Forms().frmSoot);
    ExpectShown(Edit(4), sequenceShown);
    PressOK(Forms().frmPosled);
    // Pressing OK on unchanged pages gives the same package back.
    EXPECT_EQ(*State().CurrentPacket, saved);

    const TPacketInfo& p = *State().CurrentPacket;
    EXPECT_EQ(U(p.Title), "Проверка редакторов");
    EXPECT_EQ(U(p.Theme), "География");
    // The text question keeps three entries without the empty fields, unlike the picture question
    // with its six fixed slots. A line break typed as \n is stored as \r\n.
    EXPECT_EQ(Entries(p.Questions[0]),
              (std::vector<std::string>{"Москва", "Санкт-Петербург", "Казань\r\nна Волге"}));
    EXPECT_EQ(U(p.Questions[0].Question), "Какой город — столица России?\r\nВыберите один ответ.");
    EXPECT_FLOAT_EQ(p.Questions[0].Weight, 0.1f);
    EXPECT_EQ(U(p.Questions[2].RightAnswer), " Волга ");
    // A completion question has no options to choose from, so its count is 0 and its text sits in
    // RightAnswer alone.
    EXPECT_EQ(p.Questions[2].Count, 0);
    // A matching question has two entries, the left and the right column. The items of a column
    // are joined into one string with a semicolon after each item, the last one included, and the
    // answers follow the same form.
    EXPECT_EQ(Entries(p.Questions[3]),
              (std::vector<std::string>{"Кошка;Собака;Корова;", "гав;мяу;му;"}));
    EXPECT_EQ(U(p.Questions[3].RightAnswer), "b;a;c;");
    EXPECT_EQ(Entries(p.Questions[4]), (std::vector<std::string>{"Утро", "Вечер", "День", "Ночь"}));
    EXPECT_EQ(p.Questions[4].Count, 4);
}

}  // namespace
}  // namespace kvelta::test
