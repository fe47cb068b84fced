/*
 * Derives a decimal separator and date and time patterns from a locale's name alone, by looking
 * its language and territory up in fixed lists. FromEnvironment picks one name for numbers and one
 * for times, passes each to ForLocale and merges the two results. FormatDateTime then expands such
 * a pattern for a given time. The pattern letters chosen in ForLocale must stay among those its
 * switch handles, since other characters are copied out literally.
 */
#include "platform/regional_settings.h"

#include <cstdlib>
#include <string_view>

namespace kvelta {
namespace {

// Folds ASCII letters by hand, so the result does not depend on the process's own C locale, as
// std::tolower would.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool OneOf(const std::string& value, std::initializer_list<std::string_view> list) {
    for (auto item : list)
        if (value == item) return true;
    return false;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The first of the variables that is set and not empty, as POSIX orders them.
std::string LocaleFor(const char* category) {
    // An empty variable counts as unset, so an empty LC_ALL falls through to the category and then
    // to LANG. With none left the name is empty, which ForLocale treats like "C".
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        std::string value = Environment(name);
        if (!value.empty()) return value;
    }
    return {};
}

}  // namespace

TRegionalSettings TRegionalSettings::ForLocale(const std::string& localeName) {
    // "language[_territory][.codeset][@modifier]"
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    // Without an underscore find gives npos and substr keeps the whole name. "pt_BR.UTF-8" is
    // "pt_BR" by now and yields language "pt" and territory "br"; plain "en" leaves the territory
    // empty.
    std::string language = Lower(name.substr(0, name.find('_')));
    std::string territory;
    if (auto underscore = name.find('_'); underscore != std::string::npos)
        territory = Lower(name.substr(underscore + 1));

    TRegionalSettings s;
    if (language.empty() || language == "c" || language == "posix") {
        s.DecimalSeparator = '.';
        s.ShortDateFormat = "yyyy-MM-dd";
        s.LongTimeFormat = "HH:mm:ss";
        return s;
    }

    // Both tests must hold: "de_DE" gets a comma, "de_CH" a point because of its territory. A
    // language not listed, such as "en" or "ja", gets a point too. The "sv" among the territories
    // is a country code, unrelated to the language "sv" above.
    const bool comma =
        OneOf(language,
              {"ru", "uk", "be", "bg", "kk", "ky", "uz", "tg", "tt", "az", "hy", "ka", "mn", "de",
               "fr", "es", "it", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "et", "lv", "lt",
               "pl", "cs", "sk", "sl", "hr", "sr", "bs", "mk", "sq", "ro", "hu", "el", "tr", "ca",
               "gl", "eu", "is", "id", "vi", "af", "fo", "lb", "br", "oc", "fy"}) &&
        // Switzerland, Liechtenstein and some of the Americas write a point.
        !OneOf(territory, {"ch", "li", "mx", "us", "pr", "gt", "hn", "ni", "sv", "do", "pa"});
    s.DecimalSeparator = comma ? ',' : '.';

    // Apart from English, the date and time patterns depend on the language alone, so "de_CH"
    // keeps the German date beside its decimal point.
    if (OneOf(language, {"ru", "uk", "be", "kk", "ky", "uz", "tg", "tt", "az", "hy", "ka",
                         "mn", "bg", "et", "lv", "ro", "sr", "bs", "mk", "hr", "sl", "is"})) {
        s.ShortDateFormat = "dd.MM.yyyy";
        s.LongTimeFormat = "H:mm:ss";
    } else if (OneOf(language,
                     {"de", "pl", "cs", "sk", "fi", "nb", "nn", "no", "tr", "da", "lb", "fo"})) {
        s.ShortDateFormat = "dd.MM.yyyy";
        s.LongTimeFormat = "HH:mm:ss";
    } else if (OneOf(language,
                     {"fr", "es", "it", "pt", "el", "ca", "gl", "vi", "id", "br", "oc", "eu"})) {
        s.ShortDateFormat = "dd/MM/yyyy";
        s.LongTimeFormat = "HH:mm:ss";
    } else if (OneOf(language, {"sv", "lt", "hu", "af", "fy"})) {
        s.ShortDateFormat = "yyyy-MM-dd";
        s.LongTimeFormat = "HH:mm:ss";
    } else if (language == "nl") {
        s.ShortDateFormat = "d-M-yyyy";
        s.LongTimeFormat = "HH:mm:ss";
    } else if (OneOf(language, {"ja", "zh", "ko"})) {
        s.ShortDateFormat = "yyyy/MM/dd";
        s.LongTimeFormat = "H:mm:ss";
    } else if (language == "en") {
        if (territory.empty() || OneOf(territory, {"us", "ph"})) {
            s.ShortDateFormat = "M/d/yyyy";
            s.LongTimeFormat = "h:mm:ss tt";
        } else if (territory == "ca") {
            s.ShortDateFormat = "yyyy-MM-dd";
            s.LongTimeFormat = "h:mm:ss tt";
        } else {
            s.ShortDateFormat = "dd/MM/yyyy";
            s.LongTimeFormat = "HH:mm:ss";
        }
    } else {
        s.ShortDateFormat = "yyyy-MM-dd";
        s.LongTimeFormat = "HH:mm:ss";
    }
    return s;
}

TRegionalSettings TRegionalSettings::FromEnvironment() {
    // LC_NUMERIC=en_US with LC_TIME=de_DE gives a point together with "dd.MM.yyyy".
    TRegionalSettings numbers = ForLocale(LocaleFor("LC_NUMERIC"));
    TRegionalSettings times = ForLocale(LocaleFor("LC_TIME"));
    numbers.ShortDateFormat = times.ShortDateFormat;
    numbers.LongTimeFormat = times.LongTimeFormat;
    return numbers;
}

std::string FormatDateTime(const std::string& format, const std::tm& when) {
    auto number = [](int value, std::size_t width) {
        std::string digits = std::to_string(value);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return digits;
    };
    std::string out;
    std::size_t i = 0;
    // Consumes one run of equal characters per turn, so "dd" is one field and not two.
    // "dd.MM.yyyy" is read as runs of 2, 1, 2, 1 and 4.
    while (i < format.size()) {
        char c = format[i];
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        std::size_t width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'd':
                out += number(when.tm_mday, width);
                break;
            case 'M':
                out += number(when.tm_mon + 1, width);
                break;
            // tm_year counts from 1900: 126 prints "26" for one or two letters and "2026" for
            // more.
            case 'y':
                out += run <= 2 ? number((when.tm_year + 1900) % 100, 2)
                                : number(when.tm_year + 1900, 4);
                break;
            case 'H':
                out += number(when.tm_hour, width);
                break;
            case 'h':
                // A 12-hour clock has no zero: hours 0 and 12 print as 12, hour 13 as 1.
                out += number(when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12, width);
                break;
            case 'm':
                out += number(when.tm_min, width);
                break;
            case 's':
                out += number(when.tm_sec, width);
                break;
            case 't':
                out += when.tm_hour < 12 ? "AM" : "PM";
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace kvelta
