// A long message (the notes after exporting many questions) in the real
// message box: its opening sentence is the box's text and the notes scroll
// in a list under it, so that the box and its OK stay on a small screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include "platform/qt/ui_services.h"

namespace kvelta {
namespace {

QString Notes(int count) {
    QString text = QStringLiteral("Вопросы записаны в файл «география.xml».\n\nНе перенесено:");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("\nВопрос %1: выбор из картинок в GIFT не переносится").arg(i);
    return text;
}

TEST(LongMessage, SplitsTheOpeningFromTheList) {
    const auto [shortText, none] = SplitLongMessage(Notes(3));
    EXPECT_EQ(shortText, Notes(3));
    EXPECT_TRUE(none.isEmpty());

    const auto [summary, details] = SplitLongMessage(Notes(60));
    EXPECT_EQ(summary, QStringLiteral("Вопросы записаны в файл «география.xml»."));
    EXPECT_TRUE(details.startsWith(QStringLiteral("Не перенесено:")));
    EXPECT_TRUE(
        details.endsWith(QStringLiteral("Вопрос 60: выбор из картинок в GIFT не переносится")));

    // One long paragraph: its first line stays, the rest scrolls; nothing is lost.
    const QString lines = QStringLiteral("строка\n").repeated(40) + QStringLiteral("конец");
    const auto [first, rest] = SplitLongMessage(lines);
    EXPECT_EQ(first, QStringLiteral("строка"));
    EXPECT_EQ(rest.count(u'\n'), 39);
}

TEST(LongMessage, TheBoxShowsTheNotesScrolledAndFitsTheScreen) {
    TServices services = MakeQtServices();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        const auto* notes = box->findChild<QTextEdit*>();
        EXPECT_TRUE(notes && notes->isVisible());
        EXPECT_TRUE(notes && notes->toPlainText().contains(QStringLiteral("Вопрос 60:")));
        EXPECT_EQ(box->text(), QStringLiteral("Вопросы записаны в файл «география.xml»."));
        EXPECT_LE(box->frameGeometry().height(),
                  QGuiApplication::primaryScreen()->availableGeometry().height());
        checked = true;
        box->done(QMessageBox::Ok);
    });
    services.Messages->Show(nullptr, QStringLiteral("Экспорт вопросов"), Notes(60),
                            TMsgIcon::Information, mbOK);
    EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace kvelta
