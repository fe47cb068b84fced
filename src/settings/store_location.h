#pragma once
// What the results store's option names: a file or a server. It lives with
// the options, below the results store, because the options must keep a
// password out of the store they write without knowing the store itself.

#include <string>
#include <string_view>

namespace kvelta {

// Whether a store name is a PostgreSQL connection string or URI rather than
// an SQLite file name.
bool IsServerLocation(std::string_view location);

// Whether a connection string or URI carries a password (which belongs in
// ~/.pgpass or PGPASSWORD, never in the options or a log).
bool ConnectionHasPassword(const std::string& location);

}  // namespace kvelta
