// Metafile pictures in the tester under the locale the students' desktops
// run: ru_RU.UTF-8, whose decimal comma once turned every WMF and EMF
// picture into a white field. The same test runs in CI once more with the
// locale absent (KVELTA_LOCALE_ABSENT=1 and an empty LOCPATH).

#include <locale.h>

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

bool IsBlue(QColor c) { return c.blue() > 150 && c.red() < 110; }
bool IsYellow(QColor c) { return c.red() > 180 && c.green() > 150 && c.blue() < 110; }

bool LocaleAbsentRun() {
    const char* absent = std::getenv("KVELTA_LOCALE_ABSENT");
    return absent && std::strcmp(absent, "1") == 0;
}

class TesterMetafileLocaleTest : public TTesterFixture {};

TEST_F(TesterMetafileLocaleTest, WmfAndEmfPicturesShowTheirColours) {
    // The run must be what it claims: with the Russian locale in force (as the
    // application sets it from the environment at start), or without it.
    const locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", static_cast<locale_t>(0));
    if (russian) freelocale(russian);
    if (LocaleAbsentRun()) {
        ASSERT_FALSE(russian) << "the run without the Russian locale can still load it";
    } else {
        ASSERT_TRUE(russian) << "ru_RU.UTF-8 is not installed: run scripts/install-deps.sh";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",")
            << "the process does not number in the Russian locale";
    }

    for (const char* name : {"picture.wmf", "picture.emf"})
        ASSERT_TRUE(QFile::copy(TestData(QStringLiteral("editors_pictures/") + name),
                                TempPath(QString::fromLatin1(name))));
    Load(Packet({SelectPicture({"picture.wmf", "picture.emf"}, "2")}));

    int checked = 0;
    TakeTest([&](QWidget* tester, int) {
        for (const char* image : {"PictureImage1", "PictureImage2"}) {
            SCOPED_TRACE(image);
            auto* label = ChildOf<QLabel>(tester, QString::fromLatin1(image));
            const QImage shown = label->pixmap().toImage();
            ASSERT_FALSE(shown.isNull());
            const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
            const QColor edge = shown.pixelColor(shown.width() / 16 + 1, shown.height() / 16 + 1);
            EXPECT_TRUE(IsYellow(middle)) << middle.name().toStdString();
            EXPECT_TRUE(IsBlue(edge)) << edge.name().toStdString();
            // And on the screen: the label draws what it holds.
            const QImage screen = label->grab().toImage();
            const QColor centre = screen.pixelColor(screen.width() / 2, screen.height() / 2);
            EXPECT_TRUE(IsYellow(centre)) << centre.name().toStdString();
            ++checked;
        }
        Choose(tester, "PictureRadio2");
    });
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(State().Test.RightCount, 1.0);
}

}  // namespace
}  // namespace kvelta::test
