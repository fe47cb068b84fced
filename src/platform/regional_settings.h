#pragma once
// The user's regional settings as the POSIX locale variables name them
// (LC_ALL, then LC_NUMERIC or LC_TIME, then LANG). The locale need not be
// installed: only its name is read.

#include <ctime>
#include <string>

namespace kvelta {

struct TRegionalSettings {
    char DecimalSeparator = ',';
    std::string ShortDateFormat = "dd.MM.yyyy";  // d, dd, M, MM, yy, yyyy
    std::string LongTimeFormat = "H:mm:ss";      // H, HH, h, hh, mm, ss, tt

    // From a locale name such as "ru_RU.UTF-8", "en_US", "C" or "".
    static TRegionalSettings ForLocale(const std::string& localeName);
    // From the process environment.
    static TRegionalSettings FromEnvironment();
};

// Formats a broken-down local time with one of the format strings above.
std::string FormatDateTime(const std::string& format, const std::tm& when);

}  // namespace kvelta
