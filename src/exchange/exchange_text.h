#pragma once
// Text helpers shared by the question exchange formats: they speak UTF-8, the
// package Windows-1251, and a question that cannot be carried is reported by
// number and skipped rather than half-converted.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/packet.h"
#include "platform/errors.h"

namespace kvelta {

// What an import or export could not carry, one UTF-8 line per finding
// ("Вопрос 3: ...").
using TExchangeReport = std::vector<std::string>;

// Thrown when a question must be skipped; the message is the reason (UTF-8).
class ESkipQuestion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Progress of an import: called after each question with the questions
// done and their total; returning false cancels the import, which then
// throws EImportCancelled and leaves no file of its own behind.
using TImportProgress = std::function<bool(std::size_t done, std::size_t total)>;
class EImportCancelled : public std::runtime_error {
public:
    EImportCancelled() : std::runtime_error("Импорт отменён") {}
};

// An export with not one question it can write: a file of no questions is
// no question bank, so none is written. The message (UTF-8) says why.
class ENothingToExport : public EKveltaError {
public:
    using EKveltaError::EKveltaError;
};
// Throws ENothingToExport for `packet` and the format `format`, which
// carries `carries` (a phrase, "" when the notes alone say it).
[[noreturn]] void NothingToExport(const TPacketInfo& packet, std::string_view format,
                                  std::string_view carries);

// True when `bytes` are well-formed UTF-8.
bool IsUtf8Text(std::string_view bytes);

// "Вопрос N: reason"
std::string QuestionNote(int number, std::string_view reason);

// UTF-8 to Windows-1251 with line breaks as the editors write them (CR LF); an
// unencodable character skips the question with the converter's message.
std::string ToPacketText(std::string_view utf8);

// The ";"-joined lists of matching questions: empty pieces dropped.
std::vector<std::string> SplitList(std::string_view list);
// Joined with ";" and closed with ";" unless all eight editor fields are filled.
std::string JoinList(const std::vector<std::string>& items);

// The right order of a sequence question as 0-based element indices, or an
// empty vector when RightAnswer is not a permutation of the element numbers.
std::vector<int> SequenceOrder(const TQuestProperties& q);

// Matching: left items, right items and, per left item, the index of its right
// item. Skips (ESkipQuestion) a row whose piece names no or several items.
struct TMatchingRows {
    std::vector<std::string> Left;
    std::vector<std::string> Right;
    std::vector<int> RightOf;
};
TMatchingRows MatchingRows(const TQuestProperties& q);
// Adds one row read from a file: a right item met before is used again; a row
// without a left item only adds its right item (a distractor). Skips
// (ESkipQuestion) an item holding the list separator ";".
void AddMatchingRow(TMatchingRows& rows, const std::string& left, const std::string& right);
// Builds the question fields from rows (Count, Answers, RightAnswer). Unless
// `keepRightOrder`, the right items are stored sorted: in the order the rows
// use them they would give the answer away.
void SetMatchingRows(TQuestProperties& q, const TMatchingRows& rows, bool keepRightOrder = false);

// Short answers on the platforms read "*" as a wildcard: ours is a plain
// character, written "\*". An unescaped "*" on import cannot be carried.
std::string EscapeShortAnswer(const std::string& text);
std::string UnescapeShortAnswer(const std::string& text);  // throws ESkipQuestion

// The names of a category path "$course$/top/Title/Theme" after its context
// and "top", split as Moodle splits them: at a "/" with no "/" beside it;
// "//" stands for "/" inside a name, names are trimmed, blank ones dropped.
std::vector<std::string> CategoryPathSegments(const std::string& path);
// One name for such a path: "/" doubled, and a name that would then begin or
// end with "/" padded with a blank there, as Moodle writes it (the blank is
// trimmed on reading).
std::string CategoryPathName(const std::string& utf8);

// The question group a category names, given the segments of the file's first
// category (the package's title and theme): its segments below those, joined
// by "/", and "" for the first category itself. `outside` tells a category
// that is not below the first one; it names its whole path.
std::string CategoryGroup(const std::vector<std::string>& base,
                          const std::vector<std::string>& segments, bool& outside);

// An HTML text as the plain text a student would read: tags dropped, every
// entity and character reference decoded, white space collapsed, line breaks
// where <br> and block elements (paragraphs, list items, table rows...) end.
// `newlinesAreBreaks`: Moodle's own format, whose line breaks are kept.
struct THtmlText {
    std::string Text;
    bool DroppedPicture = false;  // an <img> was left out
};
THtmlText HtmlToPlain(const std::string& html, bool newlinesAreBreaks = false);

// A sequence read from a file, its elements listed in the right order:
// stored in `shown` order when given (0-based places in `elements`), else in
// a fixed order that gives nothing away; RightAnswer lists element numbers.
void SetSequenceElements(TQuestProperties& q, const std::vector<std::string>& elements,
                         std::vector<std::size_t> shown = {});

// Weight as the shortest decimal text that reads back to the same float.
std::string WeightText(float weight);

// A question with several right options as a format with graded options
// carries it: every option shown (blank ones dropped) with its grade in per
// cent, each right one 100/R, each wrong one -100/W, so that the format's own
// scoring (shares summed, never below zero) is the teacher's partial credit.
// Skips (ESkipQuestion) a key that names no option, a blank one, or a
// question of fewer than two options.
struct TGradedOption {
    int Index;            // 0-based entry
    std::string Percent;  // "50", "33.33333", "-100"
};
std::vector<TGradedOption> GradedOptions(const TQuestProperties& q, int number,
                                         TExchangeReport& report);

// The reverse: options read with their grades in per cent become such a
// question (partial credit, as the formats score it). A right option is one
// with a grade above zero.
void SetGradedOptions(TQuestProperties& q, const std::vector<std::string>& options,
                      const std::vector<double>& percents, int number, TExchangeReport& report);

}  // namespace kvelta
