/*
 * Turns a database value into the type its reader wants, whichever form the engine delivered it
 * in, and chooses the engine from the location string.
 */
#include "results/database.h"

#include <charconv>
#include <cstdlib>

namespace kvelta::results {

bool IsNull(const TValue& value) { return std::holds_alternative<std::monostate>(value); }

std::int64_t AsInt(const TValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::int64_t result = 0;
        const auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), result);
        // Parsing stops at the first unusable character, so the end check makes "12abc" throw
        // instead of giving 12; empty or overflowing text sets `ec`.
        if (ec == std::errc{} && ptr == s->data() + s->size()) return result;
        throw TStoreError("База результатов: число не прочитано: " + *s);
    }
    // Only null gets here; ask IsNull first where null and 0 differ.
    return 0;
}

double AsDouble(const TValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&value)) {
        double result = 0;
        const auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), result);
        // The decimal mark is a point in every locale, so "1,5" throws.
        if (ec == std::errc{} && ptr == s->data() + s->size()) return result;
        throw TStoreError("База результатов: число не прочитано: " + *s);
    }
    return 0;
}

std::string AsText(const TValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, *d);
        // to_chars writes no terminator, so `result.ptr` marks the end.
        return std::string(text, result.ptr);
    }
    return {};
}

std::unique_ptr<IDatabase> OpenDatabase(const std::string& location) {
    // Whatever is not recognised as a server is taken as a file name.
    if (IsServerLocation(location)) return OpenPostgres(location);
    return OpenSqlite(location);
}

}  // namespace kvelta::results
