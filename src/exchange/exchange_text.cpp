/*
 * Converts texts and question fields between UTF-8 exchange formats and the Windows-1251 package,
 * in both directions. The export side checks a question's key and turns it into indices or
 * percentages (MatchingRows, SequenceOrder, GradedOptions); the import side builds Count, Answers
 * and RightAnswer from what a format reader collected (SetMatchingRows, SetSequenceElements,
 * SetGradedOptions). Trouble with one question is thrown as ESkipQuestion, so the caller can note
 * it and go on with the next; losses that leave the question usable go into the report.
 * HtmlToPlain walks a libxml2 tree and feeds its characters to TPlainBuilder, which settles the
 * white space.
 */
#include "exchange/exchange_text.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "model/answer_text.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {

namespace {
// Shared by SetMatchingRows, which refuses longer lists, and JoinList, which leaves out the
// closing ";" at this length. It also keeps the answer letters within "a" to "h".
constexpr std::size_t MatchingRowLimit = 8;
}

// The lead byte gives the sequence length and the smallest code point that length may encode; the
// code point is then rebuilt and checked against both limits. Empty input counts as well-formed.
bool IsUtf8Text(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len;
        std::uint32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, min = 0x10000;
        } else {
            return false;
        }
        // Must come before the inner loop, which reads up to len - 1 bytes ahead: a sequence cut
        // off at the end of the input fails here.
        if (i + len > bytes.size()) return false;
        // The mask keeps the payload bits of the lead byte. For E2 82 AC len is 3, the mask 0x0F
        // leaves 2, and the two following bytes bring it to 0x82 and then to 0x20AC.
        std::uint32_t cp = c & (0xFF >> (len + 1));
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Lead bytes alone do not exclude these cases: E0 80 80 is an overlong form giving 0, ED
        // A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last code
        // point.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Tells an empty package from one whose questions were each refused. The second message points to
// the reasons given per question, so the caller must have put those into its report already.
void NothingToExport(const TPacketInfo& packet, std::string_view format, std::string_view carries) {
    std::string why;
    if (packet.Questions.Length() == 0) {
        why = "В пакете нет вопросов, и в файл " + std::string(format) + " записывать нечего";
    } else {
        why = "Ни один вопрос пакета нельзя записать в формате " + std::string(format);
        if (!carries.empty()) why += " (" + std::string(carries) + ")";
        why += "; причина указана у каждого вопроса";
    }
    throw ENothingToExport(why + ". Файл не записан");
}

std::string QuestionNote(int number, std::string_view reason) {
    return "Вопрос " + std::to_string(number) + ": " + std::string(reason);
}

// CR LF, a lone CR and a lone LF each become one CR LF, so "a\rb\nc" gets two breaks. Going byte
// by byte is sound in UTF-8, where bytes of a multi-byte character are 0x80 or above.
std::string ToPacketText(std::string_view utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' || utf8[i] == '\n') {
            // Steps over the LF of a CR LF pair; otherwise the next turn of the loop would add a
            // second break for it.
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += utf8[i];
        }
    }
    try {
        return Utf8ToCp1251(text);
    } catch (const EEncodingError& e) {
        // Recast as a skip so that the loops over questions catch it: one unencodable character
        // costs one question and not the whole import.
        throw ESkipQuestion(e.what());
    }
}

// Since empty pieces are dropped, positions in the result count filled items, and it is these
// positions that the answer letters in MatchingRows refer to.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    std::string rest(list);
    while (!rest.empty()) {
        std::string item = CutField(rest, ';');
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += ';';
        joined += items[i];
    }
    // Two items give "x;y;", eight give a list without the last ";", and an empty list gives ";"
    // alone.
    if (items.size() < MatchingRowLimit) joined += ';';
    return joined;
}

// The number of elements must equal the number of answers, and each must be in range and not seen
// before; together this proves a permutation. Elements 3, 1, 2 give {2, 0, 1}: the third answer
// comes first.
std::vector<int> SequenceOrder(const TQuestProperties& q) {
    // The elements as the tester's check reads them, so an order keyed
    // "3-1-2" or with elements past 9 goes out as the tester takes it.
    const std::vector<std::string> elements = SequenceElements(q.RightAnswer);
    const int count = std::min(q.Count, q.Answers.Length());
    if (count <= 0 || static_cast<int>(elements.size()) != count) return {};
    std::vector<int> order;
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    for (const std::string& element : elements) {
        int number = 0;
        const char* end = element.data() + element.size();
        const auto [at, ec] = std::from_chars(element.data(), end, number);
        const int n = number - 1;
        // Comparing `at` with `end` refuses an element with something after its digits, such as
        // "2x", and `ec` one that is not a number or does not fit an int. An element "0" gives n =
        // -1 and fails the range test.
        if (ec != std::errc() || at != end || n < 0 || n >= count ||
            seen[static_cast<std::size_t>(n)])
            return {};
        seen[static_cast<std::size_t>(n)] = true;
        order.push_back(n);
    }
    return order;
}

// The pieces of RightAnswer are taken in step with the left items, so RightOf ends up as long as
// Left and each entry is a valid index into Right. Two rows may name the same right item.
TMatchingRows MatchingRows(const TQuestProperties& q) {
    TMatchingRows rows;
    if (q.Count < 2 || q.Answers.Length() < 2)
        throw ESkipQuestion("в вопросе на соответствие нет двух списков");
    rows.Left = SplitList(q.Answers[0]);
    rows.Right = SplitList(q.Answers[1]);
    std::string pieces = Trim(q.RightAnswer);
    for (std::size_t i = 0; i < rows.Left.size(); ++i) {
        // Read as the check reads it: "b)" or a Cyrillic "а" names one item.
        const std::string piece = MatchingForm(CutField(pieces, ';'));
        if (piece.size() != 1)
            throw ESkipQuestion("строке " + std::to_string(i + 1) +
                                " соответствует не один элемент правого списка");
        const int index = piece[0] - 'a';
        if (index < 0 || index >= static_cast<int>(rows.Right.size()))
            throw ESkipQuestion("строка " + std::to_string(i + 1) +
                                " ссылается на элемент, которого нет в правом списке");
        rows.RightOf.push_back(index);
    }
    if (rows.Left.empty()) throw ESkipQuestion("в вопросе на соответствие нет строк");
    return rows;
}

// The right item is stored before the test for an empty left one, which is how a distractor gets
// into the list. Rows (x, 1) and (y, 1) leave Right = {1} and RightOf = {0, 0}.
void AddMatchingRow(TMatchingRows& rows, const std::string& left, const std::string& right) {
    if (left.find(';') != std::string::npos || right.find(';') != std::string::npos)
        throw ESkipQuestion("элемент списка содержит «;»");
    auto at = std::find(rows.Right.begin(), rows.Right.end(), right);
    if (at == rows.Right.end()) at = rows.Right.insert(rows.Right.end(), right);
    if (left.empty()) return;
    rows.Left.push_back(left);
    rows.RightOf.push_back(static_cast<int>(at - rows.Right.begin()));
}

// RightOf refers to the order in `rows`, so after sorting each right item is looked up again by
// its text. Right = {dog, cat} with RightOf = {0, 1} is stored as "cat;dog;" with the answer
// "b;a;". Equal right items resolve to the first of them, which reads the same.
void SetMatchingRows(TQuestProperties& q, const TMatchingRows& rows, bool keepRightOrder) {
    if (rows.Left.size() > MatchingRowLimit || rows.Right.size() > MatchingRowLimit)
        throw ESkipQuestion("больше восьми строк в списке соответствия");
    std::vector<std::string> right = rows.Right;
    if (!keepRightOrder) std::sort(right.begin(), right.end());
    std::vector<std::string> pieces;
    for (int r : rows.RightOf) {
        const auto at =
            std::find(right.begin(), right.end(), rows.Right[static_cast<std::size_t>(r)]);
        pieces.push_back(std::string(1, static_cast<char>('a' + (at - right.begin()))));
    }
    q.Count = 2;
    q.Answers = {JoinList(rows.Left), JoinList(right)};
    q.RightAnswer = JoinList(pieces);
}

// Splitting comes first and undoubling second; the other way round, a slash inside a name would
// look like a separator. "$course$/top/A//B/C" splits into "$course$", "top", "A//B" and "C", and
// ends as {"A/B", "C"}.
std::vector<std::string> CategoryPathSegments(const std::string& path) {
    std::vector<std::string> segments(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool slash = path[i] == '/';
        const bool besideSlash =
            (i > 0 && path[i - 1] == '/') || (i + 1 < path.size() && path[i + 1] == '/');
        if (slash && !besideSlash)
            segments.emplace_back();
        else
            segments.back() += path[i];
    }
    for (std::string& s : segments) {
        std::string name;
        for (std::size_t i = 0; i < s.size(); ++i) {
            name += s[i];
            if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') ++i;
        }
        s = Trim(name);
    }
    // The context has to go before "top" is looked for, because "top" is dropped just when it
    // stands first. A category called "top" deeper in the path stays.
    if (!segments.empty() && segments.front().starts_with('$')) segments.erase(segments.begin());
    if (!segments.empty() && segments.front() == "top") segments.erase(segments.begin());
    std::erase_if(segments, [](const std::string& s) { return s.empty(); });
    return segments;
}

std::string CategoryGroup(const std::vector<std::string>& base,
                          const std::vector<std::string>& segments, bool& outside) {
    // The size test stands first because std::equal reads as many segments as `base` has. With
    // base {T, H}, the path {T, H, G} gives "G", while {X, G} is outside and gives "X/G".
    outside =
        segments.size() < base.size() || !std::equal(base.begin(), base.end(), segments.begin());
    const std::size_t from = outside ? 0 : base.size();
    std::string group;
    for (std::size_t k = from; k < segments.size(); ++k)
        group += (k > from ? "/" : "") + segments[k];
    return group;
}

// The padding keeps a slash at the edge of a name apart from the separator. "/a" becomes " //a";
// without the blank, "T" and "/a" would join as "T///a", a run of slashes at which
// CategoryPathSegments does not split.
std::string CategoryPathName(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        out += c;
        if (c == '/') out += '/';
    }
    if (out.starts_with('/')) out.insert(out.begin(), ' ');
    if (out.ends_with('/')) out += ' ';
    return out;
}

namespace {

// Collects text with HTML's white-space rules: runs of blanks become one
// space, none at the ends of a line, at most one empty line in a row.
class TPlainBuilder {
public:
    // A blank is remembered, not written; it comes out as one space when the next character
    // arrives on a line that has text already. This drops blanks at both ends of a line without
    // looking back.
    void Char(char c) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            space_ = true;
            return;
        }
        if (space_ && !line_.empty()) line_ += ' ';
        space_ = false;
        line_ += c;
    }
    void Raw(char c) {  // inside <pre>: blanks stay as they are
        if (space_ && !line_.empty()) line_ += ' ';
        space_ = false;
        line_ += c;
    }
    void Break() {  // <br>: always a new line
        // A pending blank is forgotten here, so a line does not end in a space. With nothing
        // collected, an empty line is added, which is what a second <br> in a row should show.
        text_ += line_ + '\n';
        line_.clear();
        space_ = false;
    }
    // Nested blocks open and close at the same spot: the edges of "<div><p>a</p></div>" produce
    // one line break, as the later ones find the line empty.
    void Block() {  // a block's edge: a new line unless one has just begun
        if (!line_.empty()) Break();
        space_ = false;
    }
    std::string Result() {
        Block();
        return Trim(text_);
    }

private:
    // text_ holds finished lines, each with its "\n"; line_ is the one being filled and reaches
    // text_ through Break.
    std::string text_, line_;
    bool space_ = false;
};

// Names are compared in lower case, the form in which libxml2's HTML parser delivers them.
bool IsBlock(std::string_view name) {
    static constexpr std::string_view blocks[] = {
        "p",          "div",    "li",      "ul",     "ol",      "tr",       "table",
        "h1",         "h2",     "h3",      "h4",     "h5",      "h6",       "blockquote",
        "pre",        "dl",     "dt",      "dd",     "hr",      "section",  "article",
        "header",     "footer", "address", "center", "form",    "fieldset", "figure",
        "figcaption", "nav",    "aside",   "main",   "details", "summary",  "caption",
        "tbody",      "thead",  "tfoot",   "body"};
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
}

// Siblings are handled by the loop and children by recursion, so the depth of the stack follows
// the nesting of the tags. `pre` is passed down and holds for everything inside a <pre>;
// `newlines` stays the same for the whole walk.
void Walk(const xmlNode* node, TPlainBuilder& out, THtmlText& result, bool newlines, bool pre) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            for (const xmlChar* p = n->content; p && *p; ++p) {
                const char c = static_cast<char>(*p);
                if (c == '\n' && (newlines || pre))
                    out.Break();
                else if (pre)
                    out.Raw(c);
                else
                    out.Char(c);
            }
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string_view name = reinterpret_cast<const char*>(n->name);
        if (name == "script" || name == "style" || name == "head" || name == "title") continue;
        if (name == "br") {
            out.Break();
            continue;
        }
        if (name == "img") {
            result.DroppedPicture = true;
            continue;
        }
        const bool block = IsBlock(name);
        if (block) out.Block();
        Walk(n->children, out, result, newlines, pre || name == "pre");
        if (block) out.Block();
        // Keeps neighbouring cells apart, which would otherwise run together as "ab". After the
        // last cell the blank is dropped by the Block of the closing row.
        if (name == "td" || name == "th") out.Char(' ');
    }
}

}  // namespace

THtmlText HtmlToPlain(const std::string& html, bool newlinesAreBreaks) {
    THtmlText result;
    if (html.empty()) return result;
    // The tree is freed on each way out; the result holds copies of its text and does not point
    // into it.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
        &xmlFreeDoc);
    if (!doc) {
        // Without a tree the source itself is used, tags included, so that the text is not lost.
        result.Text = Trim(html);
        return result;
    }
    TPlainBuilder out;
    Walk(xmlDocGetRootElement(doc.get()), out, result, newlinesAreBreaks, false);
    result.Text = out.Result();
    return result;
}

// `shown` maps a place in the stored list to an element, and numberOf is the inverse. Elements {c,
// a, b} in right order with no `shown` are stored as a, b, c, and RightAnswer becomes "3,1,2". A
// `shown` of the right size is used as it is and must be a permutation; one of another size is
// replaced by the sorted order.
void SetSequenceElements(TQuestProperties& q, const std::vector<std::string>& elements,
                         std::vector<std::size_t> shown) {
    if (shown.size() != elements.size()) {
        shown.resize(elements.size());
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = i;
        std::stable_sort(shown.begin(), shown.end(),
                         [&](std::size_t a, std::size_t b) { return elements[a] < elements[b]; });
    }
    std::vector<int> numberOf(elements.size());
    q.Answers = {};
    for (std::size_t k = 0; k < shown.size(); ++k) {
        q.Answers.Append(elements[shown[k]]);
        numberOf[shown[k]] = static_cast<int>(k) + 1;
    }
    q.Count = q.Answers.Length();
    // Written as authors write it, element numbers between commas.
    q.RightAnswer.clear();
    for (int n : numberOf) q.RightAnswer += (q.RightAnswer.empty() ? "" : ",") + std::to_string(n);
}

// Existing backslashes are left alone and the pair still reads back: "\*" becomes "\\*", where
// UnescapeShortAnswer keeps the first backslash as text and takes the second with the star.
std::string EscapeShortAnswer(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '*') out += '\\';
        out += c;
    }
    return out;
}

std::string UnescapeShortAnswer(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '*') {
            out += '*';
            ++i;
        } else if (text[i] == '*') {
            throw ESkipQuestion("ответ с подстановочным знаком «*» не переносится");
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string WeightText(float weight) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, weight);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

namespace {

// Five decimals, then the zeros at the end are cut: 50 gives "50.00000" and "50", a third of 100
// gives "33.33333". The decimal point stops the cutting, so 100 does not shrink to 1.
std::string PercentText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5f", value);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

}  // namespace

// The key is checked in full before anything is reported or computed. With five filled options and
// two right ones, the right ones get "50" each and the three wrong ones "-33.33333".
std::vector<TGradedOption> GradedOptions(const TQuestProperties& q, int number,
                                         TExchangeReport& report) {
    const int count = std::min(q.Count, q.Answers.Length());
    const TSeveralKey key = ReadSeveralKey(q.RightAnswer);
    if (key.Right.empty()) throw ESkipQuestion("не отмечен ни один верный вариант");
    for (int n : key.Right) {
        if (n < 1 || n > count)
            throw ESkipQuestion("правильный ответ не указывает ни на один вариант");
        // A right option left out as blank would take its share with it, and the rest could no
        // longer add up to 100.
        if (Trim(q.Answers[n - 1]).empty()) throw ESkipQuestion("правильный вариант ответа пуст");
    }
    std::vector<int> shown;
    for (int i = 0; i < count; ++i)
        if (!Trim(q.Answers[i]).empty()) shown.push_back(i);
    if (shown.size() < 2)
        throw ESkipQuestion("меньше двух вариантов ответа: Moodle такой вопрос не принимает");
    if (static_cast<int>(shown.size()) < count)
        report.push_back(QuestionNote(number, "пустые варианты ответа не переносятся"));
    if (!key.Partial)
        report.push_back(QuestionNote(
            number, "в Moodle верные варианты засчитываются по долям, а не только все вместе"));
    const int rights = static_cast<int>(key.Right.size());
    // Right options are known to be filled, so they are all among `shown`. With no wrong option
    // `wrongs` is 0, but then the division by it below is not reached.
    const int wrongs = static_cast<int>(shown.size()) - rights;
    std::vector<TGradedOption> options;
    // Index remains the place in q.Answers, not in the result, so callers can fetch the text even
    // when blank options were dropped in between.
    for (int i : shown) {
        const bool right = std::binary_search(key.Right.begin(), key.Right.end(), i + 1);
        options.push_back({i, PercentText(right ? 100.0 / rights : -100.0 / wrongs)});
    }
    return options;
}

// `percents` runs parallel to `options`. Options with a grade of zero or below are stored as plain
// wrong ones.
void SetGradedOptions(TQuestProperties& q, const std::vector<std::string>& options,
                      const std::vector<double>& percents, int number, TExchangeReport& report) {
    if (options.size() < 2) throw ESkipQuestion("меньше двух вариантов ответа");
    if (options.size() > 5) throw ESkipQuestion("больше пяти вариантов ответа");
    TSeveralKey key;
    key.Partial = true;
    double first = 0;
    bool unequal = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (percents[i] <= 0) continue;
        if (key.Right.empty()) first = percents[i];
        // The tolerance lets differently rounded shares such as 33.33333 and 33.333 pass as equal.
        unequal = unequal || std::abs(percents[i] - first) > 0.01;
        key.Right.push_back(static_cast<int>(i) + 1);
    }
    if (key.Right.empty()) throw ESkipQuestion("нет ответа с положительной оценкой");
    if (unequal)
        report.push_back(QuestionNote(
            number, "разные оценки верных вариантов не переносятся: каждый получает равную долю"));
    q.Type = qtSeveralRight;
    q.Answers.Resize(0);
    // May throw after part of `q` has been filled, so a caller that catches the skip must discard
    // `q`.
    for (const std::string& o : options) q.Answers.Append(ToPacketText(o));
    q.Count = q.Answers.Length();
    q.RightAnswer = SeveralKeyText(key);
}

}  // namespace kvelta
