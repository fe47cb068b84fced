// The five editing pages as the author meets them: their controls and
// default texts, the main window's commands locked while a page is shown,
// the OK button's check of required fields, and the page geometry.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <set>

#include "app/client_area.h"
#include "editors/editor_pages.h"
#include "editors/picture_slot.h"
#include "editors_helpers.h"
#include "model/question_kind.h"

namespace kvelta::test {
namespace {

// The order is relied on below. Tests that build one question per entry get question i of type
// kAllTypes[i], so their branches on i and the tables `required` and `strip` follow this order: 0
// text, 1 picture, 2 completion, 3 matching, 4 sequence.
const std::int8_t kAllTypes[] = {qtSelectText, qtSelectPicture, qtCompletion, qtMatching,
                                 qtSequence};

// Commands that must be disabled for as long as an editing page is shown and enabled again after
// OK. SpeedButton13 and N6 have to stay in this list, because the lock test disables both before
// opening a page.
const char* const kLocked[] = {"N7",           "N15",          "N11",          "N13",
                               "N16",          "N17",          "N18",          "N6",
                               "SpeedButton3", "SpeedButton7", "SpeedButton1", "bttnAddQuestion",
                               "SpeedButton2", "SpeedButton5", "SpeedButton13"};
// The counterpart of kLocked: these must stay enabled while a page is shown, so a lock that simply
// disabled everything would fail here.
const char* const kUntouched[] = {"SpeedButton8", "N22", "SpeedButton10", "N21", "N5", "N9"};

// Reads the visible text of a control whatever its class, so that one table of name and text pairs
// can describe a whole page. Check boxes, radio buttons and push buttons all go through the
// QAbstractButton branch.
QString TextOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
    if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* panel = qobject_cast<TCaptionPanel*>(control)) return panel->Caption();
    // Not an empty string: many expected texts are empty, and a control of an unexpected class
    // would then pass as an empty field.
    return QStringLiteral("<no text>");
}

class EditorPagesTest : public TEditorsFixture {
protected:
    // Compares every listed control with its expected text. An expected "" still demands that the
    // control exists.
    void ExpectTexts(QWidget* page, const std::vector<std::pair<QString, QString>>& expected) {
        for (const auto& [name, text] : expected) {
            QObject* control = FindObject(page, name);
            if (!control) {
                // A missing control is recorded as a failure and the loop goes on, so one run
                // reports all the differences of a page.
                ADD_FAILURE() << page->objectName().toStdString() << " has no "
                              << name.toStdString();
                continue;
            }
            EXPECT_EQ(TextOf(control).toStdString(), text.toStdString())
                << page->objectName().toStdString() << "." << name.toStdString();
        }
    }

    // Texts shared by the five pages. The flag adds the right answer field together with its
    // label, as the text and picture pages have them. The completion page has the field under
    // another caption, so its caller passes false and lists both itself.
    std::vector<std::pair<QString, QString>> CommonTexts(bool rightAnswerInGroup) {
        std::vector<std::pair<QString, QString>> texts = {{"QuestionMemo", ""},
                                                          {"GroupBox1", "Параметры вопроса"},
                                                          {"GroupBox2", "Помощь"},
                                                          {"WeightEdit", ""},
                                                          {"WeightEditLabel", "Сложность ответа:"},
                                                          {"HelpEdit", ""},
                                                          {"HelpEditLabel", "Файл:"},
                                                          {"ContextEdit", ""},
                                                          {"ContextEditLabel", "Раздел:"},
                                                          {"Button1", "OK"}};
        if (rightAnswerInGroup) {
            texts.push_back({"RightAnswerEdit", ""});
            texts.push_back({"RightAnswerEditLabel", "Правильный ответ:"});
        }
        return texts;
    }

    // Puts "1" into the required fields the page has; a page without RightAnswerEdit gives a null
    // cast and is skipped. The value serves both fields: as an answer it names variant 1, as a
    // weight it is stored as 1.0.
    void FillRequired(TEditorPage* page) {
        for (const char* name : {"RightAnswerEdit", "WeightEdit"})
            if (auto* edit = qobject_cast<QLineEdit*>(FindObject(page, QString::fromLatin1(name))))
                edit->setText(QStringLiteral("1"));
    }
};

TEST_F(EditorPagesTest, FreshPagesShowTheirDefaults) {
    App();
    auto texts = CommonTexts(true);
    texts.push_back({"Label10", "Варианты ответов:"});
    for (int n = 1; n <= 5; ++n) {
        texts.push_back({QStringLiteral("Label%1").arg(n), QStringLiteral("%1)").arg(n)});
        texts.push_back({QStringLiteral("Memo%1").arg(n), ""});
    }
    texts.push_back({"AnswersCheckBox", "Варианты ответов"});
    ExpectTexts(Forms().frmSelectText, texts);
    auto* box = On<QCheckBox>(Forms().frmSelectText, "AnswersCheckBox");
    EXPECT_TRUE(box->isChecked());
    // isHidden() asks about the box itself. isVisible() would be false for any child of a page
    // that is not on the screen and would prove nothing.
    EXPECT_TRUE(box->isHidden());

    texts = CommonTexts(true);
    texts.push_back({"Label10", "Варианты ответов:"});
    for (int n = 1; n <= 6; ++n) {
        texts.push_back({QStringLiteral("Label%1").arg(n), QStringLiteral("%1)").arg(n)});
        texts.push_back({QStringLiteral("Panel%1").arg(n), "(Пусто)"});
        EXPECT_TRUE(On<TImageControl>(Forms().frmSelectPicture, QStringLiteral("Image%1").arg(n))
                        ->IsEmpty());
        EXPECT_EQ(On<QWidget>(Forms().frmSelectPicture, QStringLiteral("Panel%1").arg(n))->size(),
                  QSize(150, 120));
    }
    ExpectTexts(Forms().frmSelectPicture, texts);

    texts = CommonTexts(false);
    texts.push_back({"Label1", "Впишите в это поле правильный ответ:"});
    texts.push_back({"RightAnswerEdit", ""});
    ExpectTexts(Forms().frmDopoln, texts);

    texts = CommonTexts(false);
    texts.push_back({"Label30", "Введите слова соответствия:"});
    texts.push_back({"Label38", "Ответы:"});
    // Three runs of eight labels: for n = 1 they are Label1 "1)", Label9 "a)" and Label17 "1)";
    // for n = 8 they are Label8 "8)", Label16 "h)" and Label24 "8)".
    for (int n = 1; n <= 8; ++n) {
        texts.push_back({QStringLiteral("Label%1").arg(n), QStringLiteral("%1)").arg(n)});
        texts.push_back(
            {QStringLiteral("Label%1").arg(n + 8), QString(QChar(u'a' + n - 1)) + u')'});
        texts.push_back({QStringLiteral("Label%1").arg(n + 16), QStringLiteral("%1)").arg(n)});
    }
    for (int n = 1; n <= 24; ++n) texts.push_back({QStringLiteral("Edit%1").arg(n), ""});
    ExpectTexts(Forms().frmSoot, texts);

    texts = CommonTexts(false);
    texts.push_back({"Label10", "Элементы последовательности:"});
    texts.push_back({"Label9", "Верная последовательность:"});
    // Label9 is a heading on this page, so the numbered labels stop at 8 while the edits run to 9.
    for (int n = 1; n <= 8; ++n)
        texts.push_back({QStringLiteral("Label%1").arg(n), QStringLiteral("%1)").arg(n)});
    for (int n = 1; n <= 9; ++n) texts.push_back({QStringLiteral("Edit%1").arg(n), ""});
    ExpectTexts(Forms().frmPosled, texts);

    for (std::int8_t type : kAllTypes) {
        EXPECT_TRUE(PageOf(type)->isHidden());
        EXPECT_EQ(PageOf(type)->parentWidget(), Main().ClientArea());
    }
    EXPECT_FALSE(IsEditorPageShown(Forms()));
}

// Opens and closes each page in turn and checks both command lists in both states, so a page that
// locks or unlocks differently from the others is named by its index.
TEST_F(EditorPagesTest, ShownPageLocksTheFifteenCommands) {
    std::vector<TQuestProperties> questions;
    for (std::int8_t type : kAllTypes) questions.push_back(Answerable(type));
    UsePacket(questions);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Whatever state a command had before, OK leaves it enabled.
        Main().SetCommandEnabled(QStringLiteral("SpeedButton13"), false);
        Main().SetCommandEnabled(QStringLiteral("N6"), false);
        TEditorPage* page = Edit(i);
        EXPECT_FALSE(page->isHidden());
        EXPECT_TRUE(IsEditorPageShown(Forms()));
        for (const char* name : kLocked) EXPECT_FALSE(Enabled(QString::fromLatin1(name))) << name;
        for (const char* name : kUntouched) EXPECT_TRUE(Enabled(QString::fromLatin1(name))) << name;
        PressOK(page);
        EXPECT_TRUE(page->isHidden());
        EXPECT_FALSE(IsEditorPageShown(Forms()));
        for (const char* name : kLocked) EXPECT_TRUE(Enabled(QString::fromLatin1(name))) << name;
        for (const char* name : kUntouched) EXPECT_TRUE(Enabled(QString::fromLatin1(name))) << name;
        // Asks the main window for its focus widget, which Qt remembers even while the window is
        // not the active one. After OK the keyboard must be back in the question list.
        EXPECT_EQ(Main().focusWidget(), Forms().frmQuestionList->treeQuestion);
    }
}

// Ties the list of question kinds to the things that must exist for each: a page, a radio button
// numbered by the kind's code and carrying its name, and an anchor in the guide. A new kind
// without one of them fails here.
TEST_F(EditorPagesTest, EveryTypeOfTheCoreHasAPageAChoiceAndASectionOfTheGuide) {
    QFile guide(QStringLiteral(":/help/guide.html"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(guide.readAll());
    std::set<TEditorPage*> pages;
    for (const TQuestionKind& kind : QuestionKinds()) {
        SCOPED_TRACE(kind.NameUtf8);
        TEditorPage* page = EditorPageFor(Forms(), kind.Code);
        ASSERT_NE(page, nullptr);
        // insert() reports false for a pointer already in the set, so two kinds sharing one page
        // are caught.
        EXPECT_TRUE(pages.insert(page).second);
        auto* choice = Find<QRadioButton>(QStringLiteral("rgQuestionType%1").arg(kind.Code));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->text(), QString::fromUtf8(kind.NameUtf8));
    }
    // The loop above walks the kinds only; equal sizes also catch a page entry that belongs to no
    // kind.
    ASSERT_EQ(EditorPages().size(), QuestionKinds().size());
    for (const TEditorPageEntry& entry : EditorPages())
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(entry.GuideSection)))
            << entry.GuideSection;
}

TEST_F(EditorPagesTest, AQuestionOfACodeNoTypeHasOpensNoPageAndLocksNothing) {
    TQuestProperties unknown = Answerable(qtSelectText);
    // None of the five types has this code. Were the commands locked before a page is found, they
    // would stay disabled with no page whose OK could release them.
    unknown.Type = 9;
    UsePacket({unknown, Answerable(qtSequence)});
    Edit(0);
    EXPECT_FALSE(IsEditorPageShown(Forms()));
    for (const char* name : kLocked) EXPECT_TRUE(Enabled(QString::fromLatin1(name))) << name;
    // The next question of a known type still opens.
    EXPECT_FALSE(Edit(1)->isHidden());
}

// Adds one question of each type to an empty packet through the type dialog, then checks what an
// almost empty page stores.
TEST_F(EditorPagesTest, NewQuestionFromTheTypeDialog) {
    UsePacket({});
    for (std::int8_t type : kAllTypes) {
        SCOPED_TRACE(type);
        // The first function opens the dialog and the second works on it while it is open,
        // choosing the type and pressing its OK.
        RunModal(
            [this] { Click(QStringLiteral("bttnAddQuestion")); },
            [type](QWidget* dialog) {
                FindControl<QAbstractButton>(QStringLiteral("rgQuestionType%1").arg(type))->click();
                dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            });
        TEditorPage* page = PageOf(type);
        ASSERT_FALSE(page->isHidden());
        for (const char* name : kLocked) EXPECT_FALSE(Enabled(QString::fromLatin1(name))) << name;
        if (type == qtSelectText) {
            EXPECT_TRUE(On<QCheckBox>(page, "AnswersCheckBox")->isHidden());
        }
        // OK stores the page into the new question, once it names a right answer.
        FillRequired(page);
        // The right answer "1" must name an existing variant, so the text page needs its first
        // memo filled and the picture page a picture in slot 1.
        if (type == qtSelectText) Set(page, "Memo1", "a");
        if (type == qtSelectPicture) {
            // The file name is queued and the slot chosen before N1Click, which needs both to load
            // the picture.
            Scripted().Files->PushFileName(
                TestData(QStringLiteral("editors_pictures/picture.bmp")));
            Forms().frmSelectPicture->SelectedPictureSlot = 1;
            Forms().frmSelectPicture->N1Click();
        }
        PressOK(page);
        ASSERT_TRUE(page->isHidden());
        // Number counts from 1 and Q() from 0: after the first addition Number is 1 and the new
        // question is Q(0).
        const TQuestProperties& q = Q(State().CurrentPacket->Number - 1);
        EXPECT_EQ(q.Type, type);
        EXPECT_EQ(U(q.Question), "") << "the hint is not stored";
        EXPECT_FLOAT_EQ(q.Weight, 1.0f);
    }
    EXPECT_EQ(State().CurrentPacket->Number, 5);
    // The text question counts just its one filled variant, whereas the picture question counts
    // all 6 slots though only the first holds a picture. An unfilled matching question still has
    // two entries, both empty.
    EXPECT_EQ(Q(0).Count, 1);
    EXPECT_EQ(Q(1).Count, 6);
    EXPECT_EQ(U(Q(2).RightAnswer), "1");
    EXPECT_EQ(Entries(Q(3)), (std::vector<std::string>{"", ""}));
}

// Empties one required field at a time. OK must then show one message, store nothing and leave the
// page open with its edits; once the field is filled, OK must close it.
TEST_F(EditorPagesTest, RequiredFieldsStopOK) {
    std::vector<TQuestProperties> questions;
    for (std::int8_t type : kAllTypes) questions.push_back(Answerable(type));
    UsePacket(questions);
    // One row per question in the order of kAllTypes; the last two pages require only the weight.
    const std::vector<std::vector<const char*>> required = {{"RightAnswerEdit", "WeightEdit"},
                                                            {"RightAnswerEdit", "WeightEdit"},
                                                            {"RightAnswerEdit", "WeightEdit"},
                                                            {"WeightEdit"},
                                                            {"WeightEdit"}};
    for (int i = 0; i < 5; ++i) {
        for (const char* field : required[i]) {
            SCOPED_TRACE(std::to_string(i) + " " + field);
            // A copy, taken anew for each field: the previous round ended with a successful OK
            // that changed the stored question.
            const TQuestProperties before = Q(i);
            TEditorPage* page = Edit(i);
            Set(page, "QuestionMemo", "changed");
            Set(page, "HelpEdit", "f.hlp");
            // Gives the focus a known starting place, so the check below can tell whether the
            // refused OK moved it.
            On<QWidget>(page, "QuestionMemo")->setFocus();
            Scripted().Messages->ClearShown();
            Set(page, field, "");
            PressOK(page);
            ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
            const TShownMessage& shown = Scripted().Messages->Last();
            EXPECT_EQ(shown.Caption.toStdString(), "Квелта");
            EXPECT_EQ(shown.Text.toStdString(), "Вы ввели не все параметры!");
            EXPECT_EQ(shown.Icon, TMsgIcon::None);
            EXPECT_EQ(shown.Buttons, unsigned(mbOK));
            EXPECT_FALSE(page->isHidden());
            EXPECT_EQ(Text(page, "QuestionMemo"), "changed");
            EXPECT_EQ(Q(i), before);
            // Only the sequence page puts the cursor into the weight.
            QWidget* focused = page->window()->focusWidget();
            EXPECT_EQ(focused, On<QWidget>(page, i == 4 ? "WeightEdit" : "QuestionMemo"));
            // Blanks count as filled.
            Set(page, field, " ");
            // The weight has to be a number, so a lone blank is replaced by one with blanks around
            // it, which must be accepted.
            if (std::string(field) == "WeightEdit") Set(page, field, " 2 ");
            PressOK(page);
            if (i < 2 && std::string(field) == "RightAnswerEdit") {
                // Filled, so the next check speaks: a blank names no variant.
                EXPECT_FALSE(page->isHidden());
                EXPECT_TRUE(
                    Scripted().Messages->Last().Text.contains(QStringLiteral("Правильный ответ")));
                Set(page, field, "1");
                PressOK(page);
            }
            EXPECT_TRUE(page->isHidden());
            if (i == 2 && std::string(field) == "RightAnswerEdit") {
                // The completion answer is stored exactly as typed, without trimming the blank.
                EXPECT_EQ(Q(i).RightAnswer, " ");
            }
        }
    }
}

TEST_F(EditorPagesTest, PagesFillTheAreaBesideTheListAndFollowResizes) {
    std::vector<TQuestProperties> questions;
    for (std::int8_t type : kAllTypes) questions.push_back(Answerable(type));
    UsePacket(questions);
    // Height of the bottom strip in pixels, by page in the order of kAllTypes. For a page 500
    // high, the text page's fields end at 500 - 91 = 409 and the strip starts there.
    const int strip[] = {91, 120, 91, 74, 84};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TEditorPage* page = Edit(i);
        int fixedButtonTop = -1;
        // The window grows and then shrinks below its first size, so a layout that follows only
        // one direction fails.
        for (QSize size : {QSize(772, 580), QSize(1000, 760), QSize(760, 580)}) {
            Main().resize(size);
            ProcessEvents();
            QWidget* list = Forms().frmQuestionList;
            const QRect area = Main().ClientArea()->rect();
            // The splitter's handle stands between the list and the page.
            const int left = list->width() + TClientArea::HandleWidth;
            EXPECT_EQ(page->geometry(), QRect(left, 0, area.width() - left, area.height()));
            // The question's fields above the strip, scrolling when they do not fit.
            EXPECT_EQ(On<QWidget>(page, "UpperScroll")->geometry(),
                      QRect(0, 0, page->width(), page->height() - strip[i]));
            auto* button = On<QWidget>(page, "Button1");
            auto* box1 = On<QWidget>(page, "GroupBox1");
            auto* box2 = On<QWidget>(page, "GroupBox2");
            EXPECT_GE(box1->y(), page->height() - strip[i]);
            // mapTo brings both edges into page coordinates, since on some pages the button and
            // GroupBox2 sit inside Panel1. The button must start at or beyond the group's right
            // edge.
            EXPECT_GE(button->mapTo(page, QPoint()).x(),
                      box2->mapTo(page, QPoint(box2->width(), 0)).x());
            if (i == 0 || i == 2) {
                auto* panel = On<QWidget>(page, "Panel1");
                EXPECT_EQ(button->parentWidget(), panel);
                EXPECT_EQ(box2->parentWidget(), panel);
                // QRect::right() is left + width - 1, hence the - 1 for a panel that touches the
                // page's right edge.
                EXPECT_EQ(panel->geometry().right(), page->width() - 1);
                EXPECT_EQ(panel->geometry().top(), page->height() - strip[i]);
                // Here y() is relative to Panel1. The first size records it and the later ones
                // must match, so the button keeps its height within the strip.
                if (fixedButtonTop >= 0) {
                    EXPECT_EQ(button->y(), fixedButtonTop);
                }
                fixedButtonTop = button->y();
            } else if (i == 1) {
                EXPECT_EQ(button->y(), box1->y() + 10);
            } else {
                EXPECT_EQ(button->y(), box2->y() + 5);
            }
            // Nothing of the strip falls off the page.
            EXPECT_LE(box1->geometry().bottom(), page->height());
            EXPECT_LE(button->mapTo(page, QPoint(button->width(), button->height())).x(),
                      page->width());
        }
        PressOK(page);
    }
}

// Pictures of the five pages for a look by eye: written when
// KVELTA_SCREENSHOT_DIR names a directory.
TEST_F(EditorPagesTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KVELTA_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KVELTA_SCREENSHOT_DIR not set";
    const std::string bmp = TestData(QStringLiteral("editors_pictures/picture.bmp")).toStdString();
    const std::string wmf = TestData(QStringLiteral("editors_pictures/picture.wmf")).toStdString();
    const std::string gif = TestData(QStringLiteral("editors_pictures/picture.gif")).toStdString();
    TQuestProperties text = Question(qtSelectText, {"Москва", "Санкт-Петербург", "Новгород"}, "1");
    text.Question = W("Какой город — столица России?");
    // Empty strings keep their slots empty, so the answer "3" names the third slot, the WMF
    // picture.
    TQuestProperties picture = Question(qtSelectPicture, {bmp, "", wmf, gif, "", ""}, "3");
    picture.Question = W("Выберите рисунок с жёлтым эллипсом.");
    TQuestProperties completion = Question(qtCompletion, {}, "Волга");
    completion.Question = W("Самая длинная река Европы — ...");
    // Two lists with a semicolon after each item. The answer "b;a;c;" goes by the first list:
    // Кошка takes b (мяу), Собака a (гав), Корова c (му).
    TQuestProperties matching =
        Question(qtMatching, {"Кошка;Собака;Корова;", "гав;мяу;му;"}, "b;a;c;");
    matching.Question = W("Соедините животных с их голосами.");
    // The answer lists entry numbers in their right order: 1, 3, 2, 4 reads Утро, День, Вечер,
    // Ночь.
    TQuestProperties sequence =
        Question(qtSequence, {"Утро", "Вечер", "День", "Ночь"}, "1, 3, 2, 4");
    sequence.Question = W("Расставьте части суток по порядку.");
    // Iterates over pointers so that the questions themselves are changed; this must come before
    // UsePacket, whose braces copy them.
    for (TQuestProperties* q : {&text, &picture, &completion, &matching, &sequence}) {
        q->Weight = 1.5f;
        q->HelpFile = W("Помощь.hlp");
        q->HelpContext = "10";
    }
    UsePacket({text, picture, completion, matching, sequence});
    Main().resize(772, 580);
    for (int i = 0; i < 5; ++i) {
        TEditorPage* page = Edit(i);
        ProcessEvents();
        Main().grab().save(QDir(dir).filePath(page->objectName() + QStringLiteral(".png")));
        PressOK(page);
    }
}

}  // namespace
}  // namespace kvelta::test
