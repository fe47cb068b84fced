#pragma once
// The title word of the application: message-box captions and "Квелта - <title>".

#include <QString>

namespace kvelta {

inline constexpr const char16_t* ApplicationTitle = u"Квелта";

inline QString TitleWord() { return QString::fromUtf16(ApplicationTitle); }

}  // namespace kvelta
