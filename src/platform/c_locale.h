#pragma once
// Number text read or written by C libraries (printf, strtod and their kin)
// follows the calling thread's locale, and a window application runs in the
// user's locale, where the decimal separator is a comma. Formats such as SVG
// and XML always want a point.

#include <locale.h>

namespace kvelta {

// While alive, the calling thread reads and writes numbers as the "C" locale
// does; the process's locale, which the regional settings and Qt rely on,
// is left alone, and other threads are not touched.
class TCLocaleScope {
public:
    TCLocaleScope();
    ~TCLocaleScope();
    TCLocaleScope(const TCLocaleScope&) = delete;
    TCLocaleScope& operator=(const TCLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// The "C" locale object, for the *_l functions (strtod_l and so on).
locale_t CLocale();

}  // namespace kvelta
