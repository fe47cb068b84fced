// The question list: status line per node, double click, the drag-and-drop
// move with its guards, and what showing and hiding the panel switches.

#include <QDrag>
#include <QMimeData>

#include "platform/qt/model_text.h"
#include "shell/question_list_panel.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

const QStringList kPackage = {
    "N6",           "N11",          "N13",           "N16",         "N17", "N18", "bttnAddQuestion",
    "SpeedButton2", "SpeedButton5", "SpeedButton13", "SpeedButton3"};

class QuestionList : public TAppFixture {
protected:
    TfrmQuestionList& List() { return *Forms().frmQuestionList; }
    void Open(const TPacketInfo& packet) {
        Scripted().Files->PushFileName(WritePacketFile(TempPath("p.tst"), packet));
        Click("SpeedButton7");
    }
    void ClickNode(int position) {
        List().SelectNode(List().NodeAt(position));
        List().treeQuestionClick();
    }
    // Drags the node at `from` onto the node at `to` (display positions).
    void Drop(int from, int to) {
        List().SelectNode(List().NodeAt(from));
        List().treeQuestionDragDrop(List().NodeAt(to));
    }
    QStringList Questions() {
        QStringList texts;
        const TPacketInfo& packet = *State().CurrentPacket;
        for (int i = 0; i < packet.Number; ++i) texts << QuestionText(packet, i);
        return texts;
    }
    QStringList EnabledOf(const QStringList& names) {
        QStringList enabled;
        for (const QString& name : names)
            if (Enabled(name)) enabled << name;
        return enabled;
    }
};

TEST_F(QuestionList, PanelIsDockedLeftInTheMainWindow) {
    EXPECT_EQ(List().parentWidget(), Main().ClientArea());
    EXPECT_EQ(List().windowTitle(), QStringLiteral("Пакет"));
    Open(MakePacket("T", "", {0}));
    EXPECT_EQ(List().x(), 0);
    EXPECT_EQ(List().width(), 212);
    EXPECT_EQ(List().treeQuestion->indentation(), 19);
    EXPECT_EQ(List().treeQuestion->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(QuestionList, ClickingANodeDescribesItInTheStatusLine) {
    Open(MakePacket("Смешанный", "Химия", {2, 0, 4}));
    const std::pair<int, const char*> cases[] = {
        {2, "2 - Выбор из текста"},
        {0, "1 - Дополнение"},  // the package node reads as question 1
        {3, "3 - Последовательность"},
        {1, "1 - Дополнение"}};
    for (const auto& [position, text] : cases) {
        ClickNode(position);
        EXPECT_EQ(Main().StatusText(), QString::fromUtf8(text)) << position;
    }
    const std::pair<int, const char*> suffixes[] = {{0, " - Выбор из текста"},
                                                    {1, " - Выбор из картинок"},
                                                    {2, " - Дополнение"},
                                                    {3, " - Соответствие"},
                                                    {4, " - Последовательность"}};
    for (const auto& [type, suffix] : suffixes) {
        State().CurrentPacket->Questions[0].Type = static_cast<std::int8_t>(type);
        ClickNode(1);
        EXPECT_EQ(Main().StatusText(), "1" + QString::fromUtf8(suffix));
    }
    // An unknown type leaves the line as it was.
    State().CurrentPacket->Questions[1].Type = 9;
    ClickNode(2);
    EXPECT_EQ(Main().StatusText(), QStringLiteral("1 - Последовательность"));
}

TEST_F(QuestionList, DroppingAQuestionMovesItToTheTargetsPlace) {
    struct TCase {
        int from, to;
        QStringList order;
    };
    const TCase cases[] = {
        {1, 3, {"Вопрос 2", "Вопрос 3", "Вопрос 1"}},  // down: the ones between move up
        {3, 1, {"Вопрос 3", "Вопрос 1", "Вопрос 2"}},  // up: they move down
        {2, 3, {"Вопрос 1", "Вопрос 3", "Вопрос 2"}},  // next to each other
        {2, 2, {"Вопрос 1", "Вопрос 2", "Вопрос 3"}},  // onto itself: nothing
    };
    for (const TCase& c : cases) {
        Open(MakePacket("Пакет", "", {1, 0, 2}));
        Drop(c.from, c.to);
        EXPECT_EQ(Questions(), c.order) << c.from << "->" << c.to;
        // Nothing is asked: the move can be undone.
        EXPECT_TRUE(Scripted().Messages->Shown().empty());
        EXPECT_EQ(List().SelectedNode(), List().NodeAt(c.to));
        EXPECT_EQ(List().NodeAt(1)->text(0), "1");
        EXPECT_EQ(List().NodeAt(3)->text(0), "3");
        EXPECT_EQ(State().Modified, c.from != c.to);
        // One undo puts it back, and the package is as it was saved.
        if (c.from != c.to) State().History->undo();
        EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 2", "Вопрос 3"}));
        EXPECT_FALSE(State().Modified);
    }
    // The whole question moves, not only its text: the picture question's
    // six answers and its key go with it.
    Open(MakePacket("Пакет", "", {1, 0, 2}));
    Drop(1, 3);
    EXPECT_EQ(State().CurrentPacket->Questions[2].Type, 1);
    EXPECT_EQ(State().CurrentPacket->Questions[2].Count, 6);
    EXPECT_EQ(State().CurrentPacket->Questions[2].RightAnswer, "1");
    EXPECT_EQ(State().CurrentPacket->Questions[0].Type, 0);
}

TEST_F(QuestionList, ThePackageNodeTakesNoPartInAMove) {
    Open(MakePacket("Пакет", "", {0, 1, 2}));
    Drop(0, 2);
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(2));
    Drop(1, 0);
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(0));
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 2", "Вопрос 3"}));
    // No target: nothing happens, the selection stays.
    List().SelectNode(List().NodeAt(1));
    List().treeQuestionDragDrop(nullptr);
    EXPECT_EQ(List().SelectedNode(), List().NodeAt(1));
    EXPECT_FALSE(State().Modified);
}

TEST_F(QuestionList, AQuestionWhoseNumberIsTheTitleMovesLikeAnyOther) {
    // The package node is known by its place, not by its text.
    Open(MakePacket("2", "", {0, 1, 2}));
    Drop(2, 3);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 1", "Вопрос 3", "Вопрос 2"}));
}

TEST_F(QuestionList, DroppingMovesInTestingModeToo) {
    State().StudentSession = true;
    Open(MakePacket("Пакет", "", {0, 1}));
    Drop(1, 2);
    EXPECT_EQ(Questions(), QStringList({"Вопрос 2", "Вопрос 1"}));
}

TEST_F(QuestionList, DoubleClickEditsOnlyWhenTheEditButtonIsEnabled) {
    Open(MakePacket("Пакет", "", {0, 1}));
    List().SelectNode(List().NodeAt(2));
    State().CurrentQuestion = 0;
    Main().SetCommandEnabled("SpeedButton5", false);
    List().treeQuestionDblClick();
    EXPECT_EQ(State().CurrentQuestion, 0);
    Main().SetCommandEnabled("SpeedButton5", true);
    List().treeQuestionDblClick();
    EXPECT_EQ(State().CurrentQuestion, 1);
}

TEST_F(QuestionList, ShowingAndHidingSwitchThePackageCommands) {
    StartApplication();
    State().CurrentPacket = std::make_unique<TPacketInfo>(MakePacket("Пусто", "", {}));
    List().ShowPanel();
    EXPECT_EQ(EnabledOf(kPackage), QStringList({"N16", "bttnAddQuestion"}));
    // Showing a shown panel does not run FormShow again.
    State().CurrentPacket = std::make_unique<TPacketInfo>(MakePacket("Три", "", {0, 0, 0}));
    List().ShowPanel();
    EXPECT_EQ(EnabledOf(kPackage), QStringList({"N16", "bttnAddQuestion"}));
    List().HidePanel();
    EXPECT_EQ(EnabledOf(kPackage), QStringList());
    List().ShowPanel();
    EXPECT_EQ(EnabledOf(kPackage), kPackage);
    List().HidePanel();
    State().StudentSession = true;
    List().ShowPanel();
    EXPECT_EQ(EnabledOf(kPackage), QStringList({"SpeedButton13"}));
}

}  // namespace
}  // namespace kvelta::test
