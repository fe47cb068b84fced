// Every text the windows show is Russian and spelt right: all windows and
// dialogs the application holds are walked (shown or not), with their menus,
// and every caption, label, button, item, hint and placeholder is checked
// against the misspellings once found in them and for words in Latin letters
// that are not a file name, an extension or a product's own name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeWidget>

#include "editors/picture_slot.h"
#include "platform/qt/ui_services.h"
#include "support/app_fixture.h"
#include "support/packet_builders.h"

namespace kvelta::test {
namespace {

struct TShownText {
    QString Where;
    QString Text;
};

void Add(QList<TShownText>& texts, const QObject* owner, const QString& text) {
    if (text.trimmed().isEmpty()) return;
    QString where = owner->objectName();
    for (const QObject* up = owner->parent(); up; up = up->parent())
        if (!up->objectName().isEmpty()) where = up->objectName() + u'/' + where;
    texts.push_back({where + QStringLiteral(" (") +
                         QString::fromLatin1(owner->metaObject()->className()) + u')',
                     QString(text).remove(u'&')});
}

QList<TShownText> AllShownTexts() {
    QList<TShownText> texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->isWindow()) Add(texts, widget, widget->windowTitle());
        Add(texts, widget, widget->toolTip());
        Add(texts, widget, widget->accessibleName());
        if (auto* label = qobject_cast<QLabel*>(widget)) Add(texts, label, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            Add(texts, button, button->text());
        if (auto* box = qobject_cast<QGroupBox*>(widget)) Add(texts, box, box->title());
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            Add(texts, edit, edit->placeholderText());
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i) Add(texts, combo, combo->itemText(i));
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i) Add(texts, tabs, tabs->tabText(i));
        if (auto* tree = qobject_cast<QTreeWidget*>(widget))
            for (int i = 0; i < tree->columnCount(); ++i)
                Add(texts, tree, tree->headerItem()->text(i));
        for (QAction* action : widget->actions()) {
            Add(texts, action, action->text());
            Add(texts, action, action->toolTip());
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) Add(texts, menu, menu->title());
        if (auto* slot = qobject_cast<TCaptionPanel*>(widget)) Add(texts, slot, slot->Caption());
    }
    return texts;
}

// Names that stay as their owners write them, and the keys' names.
const QSet<QString> kLatinAllowed = {
    "OK",     "Moodle",     "XML",    "GIFT",  "Aiken",   "PDF",     "HTML",   "CSV",
    "SQLite", "PostgreSQL", "Ctrl",   "Shift", "Alt",     "Esc",     "Enter",  "Tab",
    "Del",    "Delete",     "Insert", "Home",  "End",     "PgUp",    "PgDown", "Up",
    "Down",   "Left",       "Right",  "F1",    "Windows", "Unicode", "UTF",    "Qt",
};

// Misspellings once shown by the windows, and the English they had.
const char* const kKnownWrong[] = {
    "Добавть",
    "Подтвеждение",
    "не правильный",
    "Не верные",
    "Электоника",
    "( Пусто)",
    "Выбор из изображения",
    "Ok",
    "Cancel",
    "Help ID",
    "Log файл",
    "Test files",
    "Folder",
};

// A token with a dot, a star or a slash is a file name or a pattern ("*.tst",
// "test.log"); every other run of Latin letters must be a known name.
QStringList LatinWords(const QString& text) {
    QStringList words;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression latinWord(QStringLiteral("\\b[A-Za-z]+\\b"));
    for (const QString& token : text.split(blanks, Qt::SkipEmptyParts)) {
        if (token.contains(u'.') && token.length() > 1 && !token.endsWith(u'.')) continue;
        if (token.contains(u'*') || token.contains(u'/')) continue;
        // "a)" to "h)": the letters of a matching question's right column.
        if (token.size() == 2 && token[1] == u')') continue;
        for (const auto& match : latinWord.globalMatch(token))
            if (!kLatinAllowed.contains(match.captured())) words << match.captured();
    }
    return words;
}

// As the program runs: Qt's own texts (its buttons, its tab bar's arrows)
// come from its Russian translations, loaded before the first window.
class Words : public TAppFixture {
protected:
    void SetUp() override {
        TAppFixture::SetUp();
        ASSERT_TRUE(InstallQtTranslations(*qApp));
    }
    void TearDown() override {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        TAppFixture::TearDown();
    }
};

TEST_F(Words, EveryWindowSpeaksPlainRussian) {
    Scripted().Files->PushFileName(
        WritePacketFile(TempPath("all.tst"), MakePacket("Пакет", "Физика", {0, 1, 2, 3, 4})));
    Click("SpeedButton7");
    const QList<TShownText> texts = AllShownTexts();
    ASSERT_GT(texts.size(), 100);  // the walk reached the windows

    for (const TShownText& shown : texts) {
        for (const char* wrong : kKnownWrong) {
            const QString word = QString::fromUtf8(wrong);
            // "Ok" as a word only, "OK" is the form the windows use.
            const bool found =
                word == u"Ok" ? shown.Text.contains(QRegularExpression(QStringLiteral("\\bOk\\b")))
                              : shown.Text.contains(word);
            EXPECT_FALSE(found) << shown.Where.toStdString() << ": «" << shown.Text.toStdString()
                                << "» holds «" << wrong << "»";
        }
        const QStringList latin = LatinWords(shown.Text);
        EXPECT_TRUE(latin.isEmpty())
            << shown.Where.toStdString() << ": «" << shown.Text.toStdString()
            << "» has English: " << latin.join(u' ').toStdString();
    }
}

// The picture page's empty slots and the question list's labels use the one
// name of the type; Qt's own buttons read in Russian.
TEST_F(Words, OneNameForPictureQuestionsAndQtButtonsInRussian) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QString::fromUtf8(TypeNameUtf8(qtSelectPicture)),
              QStringLiteral("Выбор из картинок"));
    EXPECT_EQ(QString::fromUtf8(TypeLabelUtf8(qtSelectPicture)),
              QStringLiteral(" - Выбор из картинок"));
}

}  // namespace
}  // namespace kvelta::test
