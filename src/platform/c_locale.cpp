#include "platform/c_locale.h"

namespace kvelta {

locale_t CLocale() {
    // Made once and never freed: it is shared by every thread for the whole run.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

TCLocaleScope::TCLocaleScope() {
    if (const locale_t c = CLocale()) previous_ = uselocale(c);
}

TCLocaleScope::~TCLocaleScope() {
    if (previous_) uselocale(previous_);
}

}  // namespace kvelta
