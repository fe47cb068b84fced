#pragma once
// The ";" lists of the matching page: a group of eight fields written as one
// text and read back. Windows-1251 bytes; no Qt, so the rules are tested alone.

#include <string>
#include <vector>

namespace kvelta {

// Field texts in order; an empty field adds nothing, a filled one adds its
// text and a ";" unless it is the group's last field. {"a", "", "c", "", ...}
// gives "a;c;", eight filled fields "1;2;...;8", only the eighth "h".
std::string JoinFieldList(const std::vector<std::string>& fields);

// The same rule, but an empty field before the last filled one keeps its
// place as an empty piece, so the fields after it keep their positions:
// {"a", "", "c", "", ...} gives "a;;c;". Without such a gap the text is that
// of JoinFieldList.
std::string JoinFieldListInPlace(const std::vector<std::string>& fields);

// The pieces for `count` fields, cut from the front at each ";"; fields past
// the end of the list get "". What the fields cannot hold stays in `rest`
// (after the last piece taken and its ";"), so storing can keep it.
std::vector<std::string> SplitFieldList(std::string list, std::size_t count, std::string* rest);

// `list` with `rest` (the pieces a group could not show) put back behind it.
std::string AppendFieldListRest(std::string list, const std::string& rest);

}  // namespace kvelta
