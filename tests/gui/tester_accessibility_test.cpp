// What a screen reader is given of the tester: the tree of accessible
// objects the platform's bridge (AT-SPI on Linux) hands on, walked from the
// window down as a reader lists it. Every control a pupil can reach has a
// name, and the control the keyboard starts on carries the question.
//
// The tree is read in-process, offscreen, rather than over D-Bus from an
// AT-SPI client: the machines that run the suite have the registry daemon
// but no client headers or bindings to list it with, and the bridge only
// passes on what these interfaces say.

#include <QAccessible>
#include <QApplication>
#include <QStringList>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

struct TNode {
    QAccessible::Role Role;
    QString Name;
    QString Description;
    QString Object;  // the object's name, for the message when a check fails
};

// The roles a pupil acts on: each must be named for a reader to say it.
bool Actionable(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::List:
        case QAccessible::ListItem:
        case QAccessible::SpinBox:
            return true;
        default:
            return false;
    }
}

// Every shown object under `root`, depth first, as a reader walks it.
void Walk(QAccessibleInterface* node, QList<TNode>& out, int depth = 0) {
    if (!node || !node->isValid() || depth > 40) return;
    if (node->state().invisible) return;
    out.append({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description),
                node->object() ? node->object()->objectName() : QString()});
    for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), out, depth + 1);
}

QList<TNode> Listing(QWidget* window) {
    QList<TNode> nodes;
    Walk(QAccessible::queryAccessibleInterface(window), nodes);
    return nodes;
}

class TesterAccessibilityTest : public TTesterFixture, public ::testing::WithParamInterface<int> {};

// Each question type in turn, in the flow of the parameter (0 free, 1 one-way).
TEST_P(TesterAccessibilityTest, EveryControlOfEveryQuestionTypeIsNamedAndTheQuestionIsSaid) {
    State().ProgramOptions.Navigation = GetParam();
    // The picture file is not there: the question is still said, though the
    // window stops building its controls at that picture.
    Load(Packet({SelectText({"Москва", "Париж"}, "1"), SelectPicture({"", "red.png"}, "2"),
                 Completion("Да"), Matching("а;б", "x;y", "a;b"), Sequence({"а", "б"}, "21")}));
    const int count = State().CurrentPacket->Number;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            for (int shown = 1; shown <= count; ++shown) {
                QApplication::processEvents();
                const int index = State().Test.TestQuestionIndex;
                SCOPED_TRACE(index);
                const QString question = QString::fromStdString(
                    Cp1251ToUtf8(State().CurrentPacket->Questions[index].Question));
                const QList<TNode> nodes = Listing(tester);
                QStringList names;
                int actionable = 0;
                for (const TNode& node : nodes) {
                    names << node.Name;
                    if (!Actionable(node.Role)) continue;
                    ++actionable;
                    EXPECT_FALSE(node.Name.trimmed().isEmpty())
                        << node.Object.toStdString() << ", a control of role " << int(node.Role)
                        << " without a name; description: " << node.Description.toStdString();
                }
                // The buttons, the answer controls: more than the buttons alone.
                EXPECT_GE(actionable, 3);
                EXPECT_TRUE(names.contains(QStringLiteral("Вопрос %1 из %2").arg(shown).arg(count)))
                    << names.join(" | ").toStdString();
                EXPECT_TRUE(names.contains("Далее")) << names.join(" | ").toStdString();
                // The strip's buttons are named by the listing's check above.
                // The reader says the question when the first control gets the keyboard.
                bool described = false;
                for (const TNode& node : nodes)
                    if (Actionable(node.Role) && node.Description == question) described = true;
                EXPECT_TRUE(described) << question.toStdString();
                if (shown < count) Press(tester, "NextButton");
            }
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            tester->close();
        })
        .Run([this] { Click("SpeedButton13"); });
}

INSTANTIATE_TEST_SUITE_P(Flows, TesterAccessibilityTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Free") : std::string("OneWay");
                         });

}  // namespace
}  // namespace kvelta::test
