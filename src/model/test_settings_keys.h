#pragma once
// The key names of the test's settings section, for checks that look at the
// lines it kept unread (model/test_settings.h).

#include <string_view>

namespace kvelta {

// Whether this version reads a key of that name (so a line of it among the
// unknown ones holds a value it could not read, or repeats the key).
bool IsTestSettingKey(std::string_view key);

}  // namespace kvelta
