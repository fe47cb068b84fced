/*
 * Turns the texts of a group of fields into one ";" list and cuts such a list back into fields.
 * One join packs the filled fields together, the other keeps the gaps. Neither escapes a ";"
 * inside a text, so callers have to keep it out.
 */
#include "editors/field_list.h"

#include "model/answer_text.h"

namespace kvelta {

std::string JoinFieldList(const std::vector<std::string>& fields) {
    std::string list;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;
        list += fields[i];
        if (i + 1 < fields.size()) list += ';';
    }
    return list;
}

std::string JoinFieldListInPlace(const std::vector<std::string>& fields) {
    std::size_t filled = 0;  // one past the last filled field
    // Trailing empty fields are not written: four fields "", "b", "", "" make filled 2 and give
    // ";b;".
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].empty()) filled = i + 1;
    std::string list;
    for (std::size_t i = 0; i < filled; ++i) {
        list += fields[i];
        if (i + 1 < fields.size() && (i + 1 < filled || !fields[i].empty())) list += ';';
    }
    return list;
}

std::vector<std::string> SplitFieldList(std::string list, std::size_t count, std::string* rest) {
    std::vector<std::string> pieces;
    pieces.reserve(count);
    // CutField shortens the by-value copy, so what is left after the loop is the untaken rest.
    for (std::size_t i = 0; i < count; ++i) pieces.push_back(CutField(list, ';'));
    if (rest) *rest = list;
    return pieces;
}

std::string AppendFieldListRest(std::string list, const std::string& rest) {
    if (rest.empty()) return list;
    // A list whose last field was filled has no closing ";" of its own.
    if (!list.empty() && list.back() != ';') list += ';';
    return list + rest;
}

}  // namespace kvelta
