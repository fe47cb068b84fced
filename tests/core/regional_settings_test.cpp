/*
 * Checks how a locale name becomes a decimal separator, a short date pattern and a long time
 * pattern, and how those patterns are then filled in. The name is passed directly in the first
 * test and taken from the environment in the fixture tests, where LC_ALL comes first, then the
 * category's own variable, then LANG. Environment variables belong to the whole process, so the
 * fixture records and restores them.
 */
#include "platform/regional_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kvelta {
namespace {

TEST(RegionalSettings, ForLocaleName) {
    struct Case {
        const char* locale;
        char separator;
        const char* date;
        const char* time;
    };
    // The encoding and the modifier after the name do not matter, and a bare language is enough.
    // The territory does count: de_DE has a comma and de_CH a point. C, POSIX and an empty name
    // share the ISO date.
    const Case cases[] = {
        {"ru_RU.UTF-8", ',', "dd.MM.yyyy", "H:mm:ss"},
        {"ru_RU", ',', "dd.MM.yyyy", "H:mm:ss"},
        {"ru", ',', "dd.MM.yyyy", "H:mm:ss"},
        {"uk_UA.KOI8-U", ',', "dd.MM.yyyy", "H:mm:ss"},
        {"be_BY@latin", ',', "dd.MM.yyyy", "H:mm:ss"},
        {"de_DE.UTF-8", ',', "dd.MM.yyyy", "HH:mm:ss"},
        {"fr_FR", ',', "dd/MM/yyyy", "HH:mm:ss"},
        {"de_CH.UTF-8", '.', "dd.MM.yyyy", "HH:mm:ss"},
        {"en_US.UTF-8", '.', "M/d/yyyy", "h:mm:ss tt"},
        {"en_GB.UTF-8", '.', "dd/MM/yyyy", "HH:mm:ss"},
        {"C", '.', "yyyy-MM-dd", "HH:mm:ss"},
        {"C.UTF-8", '.', "yyyy-MM-dd", "HH:mm:ss"},
        {"POSIX", '.', "yyyy-MM-dd", "HH:mm:ss"},
        {"", '.', "yyyy-MM-dd", "HH:mm:ss"},
    };
    for (const auto& c : cases) {
        const auto s = TRegionalSettings::ForLocale(c.locale);
        EXPECT_EQ(s.DecimalSeparator, c.separator) << c.locale;
        EXPECT_EQ(s.ShortDateFormat, c.date) << c.locale;
        EXPECT_EQ(s.LongTimeFormat, c.time) << c.locale;
    }
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment : public ::testing::Test {
protected:
    // A value of nullopt unsets the variable, which differs from setting it to an empty string.
    void Set(std::map<std::string, std::optional<std::string>> values) {
        for (auto& [name, value] : values) {
            // Only the first call for a name records the old value; a later Set in the same test
            // would otherwise save the test's own value as the original.
            if (!saved_.count(name)) {
                const char* old = std::getenv(name.c_str());
                saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            }
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    // Holds the value from before the test for each name touched, with nullopt for one that was
    // not set.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, LcAllWinsOverEverything) {
    // The other variables disagree with LC_ALL on purpose: LC_NUMERIC alone would give a point and
    // LC_TIME alone the ISO date.
    Set({{"LC_ALL", "ru_RU.UTF-8"},
         {"LC_NUMERIC", "en_US.UTF-8"},
         {"LC_TIME", "C"},
         {"LANG", "C"}});
    const auto s = TRegionalSettings::FromEnvironment();
    EXPECT_EQ(s.DecimalSeparator, ',');
    EXPECT_EQ(s.ShortDateFormat, "dd.MM.yyyy");
}

TEST_F(LocaleEnvironment, CategoriesThenLang) {
    Set({{"LC_ALL", std::nullopt},
         {"LC_NUMERIC", "en_US.UTF-8"},
         {"LC_TIME", std::nullopt},
         {"LANG", "ru_RU.UTF-8"}});
    auto s = TRegionalSettings::FromEnvironment();
    // The separator follows LC_NUMERIC, while both patterns fall through the unset LC_TIME to
    // LANG, so one result mixes two locales.
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(s.LongTimeFormat, "H:mm:ss");

    // An empty variable counts as unset.
    Set({{"LC_ALL", ""}, {"LC_NUMERIC", ""}, {"LC_TIME", "en_US"}, {"LANG", "ru_RU"}});
    s = TRegionalSettings::FromEnvironment();
    // The empty LC_ALL and LC_NUMERIC are passed over and LANG supplies the comma, while LC_TIME
    // still decides the date.
    EXPECT_EQ(s.DecimalSeparator, ',');
    EXPECT_EQ(s.ShortDateFormat, "M/d/yyyy");

    // With nothing set the result is that of the C locale.
    Set({{"LC_ALL", std::nullopt},
         {"LC_NUMERIC", std::nullopt},
         {"LC_TIME", std::nullopt},
         {"LANG", std::nullopt}});
    s = TRegionalSettings::FromEnvironment();
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.ShortDateFormat, "yyyy-MM-dd");
}

TEST(RegionalSettings, FormatDateTime) {
    std::tm when{};
    // The tm structure counts years from 1900 and months from 0, so this is 5 March 2024,
    // 09:07:03. Single digits show whether a doubled letter pads with a zero.
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    when.tm_sec = 3;
    EXPECT_EQ(FormatDateTime("dd.MM.yyyy", when), "05.03.2024");
    EXPECT_EQ(FormatDateTime("H:mm:ss", when), "9:07:03");
    EXPECT_EQ(FormatDateTime("HH:mm:ss", when), "09:07:03");
    EXPECT_EQ(FormatDateTime("M/d/yyyy", when), "3/5/2024");
    EXPECT_EQ(FormatDateTime("h:mm:ss tt", when), "9:07:03 AM");
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd", when), "2024-03-05");
    EXPECT_EQ(FormatDateTime("d.M.yy", when), "5.3.24");
    // The 12-hour clock has no hour 0: midnight is 12 AM and noon is 12 PM, while 23 becomes 11
    // PM.
    when.tm_hour = 0;
    EXPECT_EQ(FormatDateTime("h:mm:ss tt", when), "12:07:03 AM");
    when.tm_hour = 12;
    EXPECT_EQ(FormatDateTime("h:mm:ss tt", when), "12:07:03 PM");
    when.tm_hour = 23;
    EXPECT_EQ(FormatDateTime("h:mm:ss tt", when), "11:07:03 PM");
    EXPECT_EQ(FormatDateTime("H:mm:ss", when), "23:07:03");
}

}  // namespace
}  // namespace kvelta
