#include "settings/store_location.h"

#include <libpq-fe.h>

#include <cstring>

namespace kvelta {

bool IsServerLocation(std::string_view location) {
    // libpq's URI forms, and a key=value connection string (a file name with
    // a '=' in it is unlikely enough to be read as one).
    return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
           location.find('=') != std::string_view::npos;
}

bool ConnectionHasPassword(const std::string& location) {
    if (!IsServerLocation(location)) return false;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
    PQfreemem(error);
    // Unreadable: the connection will say so; nothing to keep out of the options.
    if (!options) return false;
    bool found = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) found = true;
    PQconninfoFree(options);
    return found;
}

}  // namespace kvelta
