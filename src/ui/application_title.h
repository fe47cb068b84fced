#pragma once
// The title word of the application: message-box captions and "Квелта - <title>".

namespace kvelta {

inline constexpr const char16_t* ApplicationTitle = u"Квелта";

}  // namespace kvelta
