// High contrast for a pupil who needs it: from the options (the machine
// policy's HighContrast) or the session's GTK_THEME, every window of the run
// is drawn white on black, the start-up password dialog included.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>

#include "settings/high_contrast.h"
#include "settings/password_dialog.h"
#include "settings_test_support.h"

namespace kvelta::test {
namespace {

// The share (per cent) of a window's pixels that are dark, as drawn.
int DarkShare(QWidget* window) {
    const QImage image = window->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 64) ++dark;
    return dark * 100 / (image.width() * image.height());
}

class HighContrastTest : public TAppFixture {
protected:
    void SetUp() override {
        TAppFixture::SetUp();
        style_ = QApplication::style()->name();
        palette_ = QApplication::palette();
        theme_ = qgetenv("GTK_THEME");
        qunsetenv("GTK_THEME");
    }
    // The look is the whole process's: the next test starts from the usual one.
    void TearDown() override {
        TAppFixture::TearDown();
        QApplication::setStyle(style_);
        QApplication::setPalette(palette_);
        if (theme_.isNull())
            qunsetenv("GTK_THEME");
        else
            qputenv("GTK_THEME", theme_);
    }

    void Preset(const char* highContrast, const char* password) {
        TStoredValues values = StoredValues("0", "0", "0", "1", "1", password, "x", "1");
        values["HighContrast"] = highContrast;
        Scripted().Registry->Keys["\\Software\\KV"] = values;
    }

private:
    QString style_;
    QPalette palette_;
    QByteArray theme_;
};

TEST_F(HighContrastTest, TheDesktopsThemeNameAsksForIt) {
    const struct {
        const char* theme;
        bool asks;
    } cases[] = {{"HighContrast", true},
                 {"HighContrastInverse", true},
                 {"Adwaita:highcontrast", true},
                 {"", false},
                 {"Adwaita", false},
                 {"Adwaita:dark", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ThemeAsksHighContrast(QString::fromLatin1(c.theme)), c.asks) << c.theme;
}

TEST_F(HighContrastTest, OffTheWindowsKeepTheUsualLook) {
    Preset("0", "0");
    StartApplication();
    EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_LT(DarkShare(&Main()), 20);
}

TEST_F(HighContrastTest, TheOptionDrawsTheMainWindowWhiteOnBlack) {
    Preset("1", "0");
    StartApplication();
    EXPECT_TRUE(State().ProgramOptions.HighContrast);
    const QPalette palette = Main().palette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor(Qt::yellow));
    EXPECT_GT(DarkShare(&Main()), 80);
}

TEST_F(HighContrastTest, TheSessionsThemeDrawsThePasswordDialogWhiteOnBlack) {
    qputenv("GTK_THEME", "HighContrast");
    Preset("0", "1");
    bool seen = false;
    RunModal([this] { StartApplication(); },
             [&](QWidget* modal) {
                 ASSERT_NE(qobject_cast<TPasswordDlg*>(modal), nullptr);
                 seen = true;
                 EXPECT_GT(DarkShare(modal), 80);
                 modal->close();
             });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(State().ProgramOptions.HighContrast);  // the session's, not stored
}

}  // namespace
}  // namespace kvelta::test
