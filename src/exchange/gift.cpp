/*
 * Writes a package as Moodle GIFT text and reads such text back. ExportGift sends each question
 * through ExportQuestion and puts a category line in front whenever the question group changes.
 * ImportGift cuts the text into blocks at blank lines; a block is a category, which sets the title
 * and theme or the current group, or a question for ImportQuestion, which resolves escapes first
 * and then picks a reader by the marks inside the braces. GIFT text is UTF-8 and package fields
 * are Windows-1251, so conversion happens where one is built from the other. An ESkipQuestion ends
 * one question and becomes a line of the report.
 */
#include "exchange/gift.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "exchange/aiken.h"
#include "model/answer_text.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"

namespace kvelta {

namespace {

// GiftEscape and Marked both work from this set. A character added for one is thereby added for
// the other, which keeps escaping and reading inverse to each other.
constexpr std::string_view Special = "~=#{}:\\";

// ---- writing ----

std::string Text(const std::string& cp1251) { return GiftEscape(Cp1251ToUtf8(cp1251)); }

// True also for a text made of blanks alone. The callers gather it into one note for the whole
// file.
bool HasBlankEnds(const std::string& cp1251) { return !cp1251.empty() && Trim(cp1251) != cp1251; }

// Moodle's reader stands these in for escaped characters while it reads and
// turns them back at the end, so a text holding one comes back altered.
void RefusePlaceholders(const std::string& utf8) {
    // None of these strings holds a character that GiftEscape changes, so escaping would let them
    // through unaltered and the question has to be refused.
    static constexpr std::string_view placeholders[] = {"&&058;", "&&035;", "&&061;", "&&123;",
                                                        "&&125;", "&&126;", "&&010",  "&&092;"};
    for (std::string_view p : placeholders)
        if (utf8.find(p) != std::string::npos)
            throw ESkipQuestion("текст содержит «" + std::string(p) +
                                "», который Moodle при чтении GIFT заменяет другим знаком");
}

// An answer, option or row as Moodle reads its text: a leading "[" would be
// taken as a format ("[html]") and a leading "%" as a weight ("%50%"), so
// such a text gets a format of its own in front, which Moodle strips.
std::string Guarded(const std::string& cp1251) {
    // The test looks at the trimmed text because blanks in front are dropped on reading: " %50
    // off" would still begin with "%". The prefix is added after escaping and is no part of the
    // text.
    const std::string utf8 = Cp1251ToUtf8(cp1251);
    RefusePlaceholders(utf8);
    const std::string start = Trim(utf8);
    const bool guard = start.starts_with('[') || start.starts_with('%');
    return (guard ? "[plain]" : "") + GiftEscape(utf8);
}

std::string ChoiceOptions(const TQuestProperties& q, int count, int number,
                          TExchangeReport& report) {
    const std::string right = Trim(q.RightAnswer);
    int r = 0;
    // A character that is no digit sets r to -1, and a digit after it leaves r below 1 (-1 * 10 +
    // 9 = -1), so "x9" is refused. A blank answer leaves 0 and is refused too.
    for (char c : right)
        r = std::isdigit(static_cast<unsigned char>(c)) && r < 100 ? r * 10 + (c - '0') : -1;
    if (r < 1 || r > count) throw ESkipQuestion("правильный ответ не указывает ни на один вариант");
    // A blank right option would be skipped by the loop below, leaving the question without an "="
    // line.
    if (Trim(q.Answers[r - 1]).empty()) throw ESkipQuestion("правильный вариант ответа пуст");
    std::string body;
    int options = 0;
    bool blanks = false;
    for (int i = 0; i < count; ++i) {
        // Moodle drops blank options; saying so beats a silent difference.
        if (Trim(q.Answers[i]).empty()) {
            blanks = true;
            continue;
        }
        ++options;
        body += std::string("\t") + (i + 1 == r ? '=' : '~') + Guarded(q.Answers[i]) + "\n";
    }
    // Counted after blank options are left out, since those do not reach Moodle: three options
    // with two blank ones are too few.
    if (options < 2)
        throw ESkipQuestion("меньше двух вариантов ответа: Moodle такой вопрос не принимает");
    if (blanks) report.push_back(QuestionNote(number, "пустые варианты ответа не переносятся"));
    return body;
}

// A row "left -> right": Moodle splits at the first "->", so only the right
// side may hold one.
std::string Row(const std::string& left, const std::string& right) {
    // "-" and ">" have no escape in GIFT, so an arrow on the left side cannot be written in a way
    // that reads as text.
    if (Cp1251ToUtf8(left).find("->") != std::string::npos)
        throw ESkipQuestion("элемент «" + Cp1251ToUtf8(left) +
                            "» содержит «->»: в GIFT так пишется строка соответствия, и Moodle "
                            "разделит его");
    if (Trim(left).empty()) throw ESkipQuestion("пустой элемент левого списка");
    const std::string utf8Right = Cp1251ToUtf8(right);
    RefusePlaceholders(utf8Right);
    // The right side gets no "[plain]" guard: ReadMatching takes that side as it stands, so a
    // format prefix would come back as part of the item.
    return "\t=" + Guarded(left) + " -> " + GiftEscape(utf8Right) + "\n";
}

// Fills the braces according to the form of the question kind, then checks the question text and
// puts the parts together at the end. Any step may throw ESkipQuestion; as the text is returned as
// a whole, a refused question leaves nothing half-written. `blankEnds` is only ever raised here.
std::string ExportQuestion(const TQuestProperties& q, int number, TExchangeReport& report,
                           bool& blankEnds) {
    const int count = std::min(q.Count, q.Answers.Length());
    std::string body;
    const TQuestionKind* kind = FindQuestionKind(q.Type);
    if (!kind) throw ESkipQuestion("неизвестный тип вопроса " + std::to_string(q.Type));
    switch (kind->Gift.Form) {
        case TExchangeForm::TextChoice:
            body = ChoiceOptions(q, count, number, report);
            // Blank options are excluded because ChoiceOptions has reported them in a note of
            // their own.
            for (int i = 0; i < count; ++i)
                blankEnds =
                    blankEnds || (!Trim(q.Answers[i]).empty() && HasBlankEnds(q.Answers[i]));
            break;
        case TExchangeForm::None:
        case TExchangeForm::PictureChoice:
            throw ESkipQuestion(kind->Gift.Refusal);
        case TExchangeForm::SeveralChoice:
            for (const TGradedOption& o : GradedOptions(q, number, report)) {
                // Every option gets "~" with a weight, right ones included: two right and two
                // wrong options are written with %50% and %-50%. ReadChoice recognises the
                // question by these weights and not by "=".
                body += "\t~%" + o.Percent + "%" + Guarded(q.Answers[o.Index]) + "\n";
                blankEnds = blankEnds || HasBlankEnds(q.Answers[o.Index]);
            }
            break;
        case TExchangeForm::ShortAnswer: {
            // Checking trims the answer too, so a blank one is no answer GIFT can hold.
            const std::string right = Trim(q.RightAnswer);
            if (right.empty()) throw ESkipQuestion("пустой правильный ответ");
            // An answer a*b leaves as a\*b. Marked keeps a backslash before "*" because "*" is not
            // in Special, and UnescapeShortAnswer removes it afterwards.
            const std::string text = EscapeShortAnswer(Guarded(right));
            // With "=" and "->" in the braces Moodle reads a matching
            // question; an answer without "=" is a short answer all the same.
            if (Cp1251ToUtf8(right).find("->") != std::string::npos)
                body = "\t" + (text.starts_with("[plain]") ? text : "[plain]" + text) + "\n";
            else
                body = "\t=" + text + "\n";
            break;
        }
        case TExchangeForm::Matching: {
            const TMatchingRows rows = MatchingRows(q);
            std::size_t lines = 0;
            for (std::size_t i = 0; i < rows.Left.size(); ++i, ++lines)
                body += Row(rows.Left[i], rows.Right[static_cast<std::size_t>(rows.RightOf[i])]);
            // Right items no row takes go out as rows without a left side.
            for (std::size_t r = 0; r < rows.Right.size(); ++r) {
                // The index, not the text, decides whether a right item is taken. A line without a
                // left side comes back through AddMatchingRow as a distractor.
                if (std::find(rows.RightOf.begin(), rows.RightOf.end(), static_cast<int>(r)) !=
                    rows.RightOf.end())
                    continue;
                RefusePlaceholders(Cp1251ToUtf8(rows.Right[r]));
                body += "\t= -> " + Text(rows.Right[r]) + "\n";
                ++lines;
            }
            // Distractor lines count, so one pair with one spare right item is enough.
            // ReadMatching asks for the same minimum of two.
            if (lines < 2)
                throw ESkipQuestion("соответствие из одной строки: Moodle его не принимает");
            for (const auto* list : {&rows.Left, &rows.Right})
                for (const std::string& item : *list) blankEnds = blankEnds || HasBlankEnds(item);
            break;
        }
        // GIFT has no ordering questions to write: "element -> place" rows.
        case TExchangeForm::Ordering: {
            // A non-empty result has exactly `count` entries, which makes the indexing of
            // `position` below valid.
            const std::vector<int> order = SequenceOrder(q);
            if (order.empty())
                throw ESkipQuestion("правильный порядок не записан номерами элементов");
            if (order.size() < 2)
                throw ESkipQuestion(
                    "последовательность из одного элемента: Moodle её не принимает");
            // Turns "which element stands at place k" into "which place element i has". Order {2,
            // 0, 1} gives positions {2, 3, 1}, and the rows then follow the order of q.Answers,
            // not the right one, so the listing itself does not show the solution.
            std::vector<int> position(order.size());
            for (std::size_t k = 0; k < order.size(); ++k)
                position[static_cast<std::size_t>(order[k])] = static_cast<int>(k) + 1;
            for (int i = 0; i < count; ++i) {
                body += Row(q.Answers[i], std::to_string(position[static_cast<std::size_t>(i)]));
                blankEnds = blankEnds || HasBlankEnds(q.Answers[i]);
            }
            report.push_back(QuestionNote(
                number, "последовательность записана как соответствие «элемент -> место»"));
            break;
        }
    }
    if (!q.HelpFile.empty()) report.push_back(QuestionNote(number, "подсказка не переносится"));
    const std::string utf8 = Cp1251ToUtf8(q.Question);
    RefusePlaceholders(utf8);
    // Moodle tries its ordering questions "{>N ...}" first, on the raw text.
    for (std::size_t at = utf8.find("{>"); at != std::string::npos; at = utf8.find("{>", at + 1)) {
        // Escaping would not help, as "\{>3" still contains "{>3". Blanks before the number are
        // passed over, so "{> 3" is refused as well, while "{>x" may stay.
        const std::size_t digit = utf8.find_first_not_of(" \t", at + 2);
        if (digit != std::string::npos && std::isdigit(static_cast<unsigned char>(utf8[digit])))
            throw ESkipQuestion(
                "текст содержит «{>» с числом: Moodle прочтёт его как вопрос на "
                "упорядочение");
    }
    blankEnds = blankEnds || HasBlankEnds(q.Question);
    // Plain text: "<b>" and "&amp;" stay as written, and a text that begins
    // like a comment ("//") or a format ("[html]") stays a text.
    return "[plain]" + GiftEscape(utf8) + " {\n" + body + "}\n\n";
}

// ---- reading ----

// Text of a question with Moodle's escapes resolved: each character knows
// whether it came from an escape ("\~"), which takes it out of the syntax.
struct TMarked {
    // Chars and Escaped are always of equal length, one flag per byte. Searching Chars directly
    // ignores the flags and suits just those characters that cannot be escaped, such as the arrow
    // of a matching row.
    std::string Chars;
    std::vector<bool> Escaped;

    std::size_t size() const { return Chars.size(); }
    bool Is(std::size_t i, char c) const { return Chars[i] == c && !Escaped[i]; }
    std::size_t Find(char c, std::size_t from = 0) const {
        for (std::size_t i = from; i < size(); ++i)
            if (Is(i, c)) return i;
        return std::string::npos;
    }
    // A match needs every character unescaped: "::" or "####" with one of its characters escaped
    // is text and not a mark.
    std::size_t Find(std::string_view s, std::size_t from = 0) const {
        for (std::size_t i = from; i + s.size() <= size(); ++i) {
            bool all = true;
            for (std::size_t k = 0; k < s.size() && all; ++k) all = Is(i + k, s[k]);
            if (all) return i;
        }
        return std::string::npos;
    }
    // Both arguments are cut to what is there, so a start past the end gives an empty piece and
    // callers may pass the position after a mark without checking it.
    TMarked Sub(std::size_t from, std::size_t n = std::string::npos) const {
        from = std::min(from, size());
        n = std::min(n, size() - from);
        return {Chars.substr(from, n),
                std::vector<bool>(Escaped.begin() + from, Escaped.begin() + from + n)};
    }
    TMarked Trimmed() const {
        std::size_t b = 0, e = size();
        // An escaped character does not count as blank, so a line break written as "\n" survives
        // at the ends here. Code that must lose it too trims the plain Chars later.
        auto blank = [&](std::size_t i) {
            return !Escaped[i] && static_cast<unsigned char>(Chars[i]) <= ' ';
        };
        while (b < e && blank(b)) ++b;
        while (e > b && blank(e - 1)) --e;
        return Sub(b, e - b);
    }
    bool StartsWith(char c) const { return size() > 0 && Is(0, c); }
};

// A backslash is dropped when "n" or a character of Special follows; otherwise it is text, also as
// the last character. From a\~b\c come the characters a~b\c, and of these the tilde alone is
// flagged.
TMarked Marked(std::string_view text) {
    TMarked out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool escaped = false;
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                c = '\n';
                escaped = true;
                ++i;
            } else if (Special.find(next) != std::string_view::npos) {
                c = next;
                escaped = true;
                ++i;
            }
        }
        out.Chars += c;
        out.Escaped.push_back(escaped);
    }
    return out;
}

// Splits at every unescaped `marker`; the marker begins the next piece.
std::vector<TMarked> SplitBefore(const TMarked& text, std::string_view markers) {
    // "=a~b" split at "~=" gives first an empty piece, then "=a" and "~b"; the empty one is erased
    // below. Text before the first marker stays as a piece without a marker, so readers test for
    // the marker before removing it.
    std::vector<TMarked> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.Escaped[i] || markers.find(text.Chars[i]) == std::string_view::npos) continue;
        pieces.push_back(text.Sub(start, i - start));
        start = i;
    }
    pieces.push_back(text.Sub(start));
    // The text before the first marker counts only when it is not blank.
    if (pieces.front().Trimmed().size() == 0) pieces.erase(pieces.begin());
    return pieces;
}

// In ParseText only Html changes the text and Markdown adds a note; Moodle and Plain are read
// alike. The format found on the question becomes the default for its answers.
enum class TFormat { Moodle, Html, Plain, Markdown };

struct TFormatted {
    std::string Text;  // UTF-8, as the package will hold it (before encoding)
    TFormat Format;
};

// Moodle's reading of a text: a leading "[html]", "[plain]", "[moodle]" or
// "[markdown]" is its format and goes; the rest is trimmed. An HTML text
// becomes the plain text it shows.
TFormatted ParseText(const TMarked& raw, TFormat defaultFormat, int number, TExchangeReport& report,
                     bool& markdownNoted) {
    TMarked text = raw.Trimmed();
    TFormat format = defaultFormat;
    if (text.StartsWith('[')) {
        const std::size_t end = text.Chars.find(']');
        // A bracket holding some other word is ordinary text, so "[1] Name" keeps its beginning.
        const std::string name = end == std::string::npos ? "" : text.Chars.substr(1, end - 1);
        std::optional<TFormat> named;
        if (name == "html") named = TFormat::Html;
        if (name == "plain") named = TFormat::Plain;
        if (name == "moodle") named = TFormat::Moodle;
        if (name == "markdown") named = TFormat::Markdown;
        if (named) {
            format = *named;
            text = text.Sub(end + 1);
        }
    }
    // Trimmed a second time for the blanks after a removed prefix. The flags are no longer looked
    // at, so a line break written as "\n" at either end goes as well.
    std::string plain = Trim(text.Chars);
    if (format == TFormat::Html) {
        const THtmlText html = HtmlToPlain(plain);
        if (html.DroppedPicture)
            report.push_back(QuestionNote(number, "рисунок в тексте не переносится"));
        plain = html.Text;
    } else if (format == TFormat::Markdown && !plain.empty() && !markdownNoted) {
        // One note per question is enough, so the flag is kept by the caller across the question
        // text and its answers.
        markdownNoted = true;
        report.push_back(
            QuestionNote(number, "разметка [markdown] не переносится, взят текст как есть"));
    }
    return {plain, format};
}

// Moodle's weight "%n%" at the start of an answer: optional minus signs,
// digits with at most one dot after the first one or two of them.
std::optional<double> Weight(TMarked& answer) {
    // `s` refers into `answer`, so the number has to be read before `answer` is cut. On failure
    // `answer` is left whole and its "%" remains text: "%-50%x" gives -50 and leaves "x", while
    // "%100.5%x" has three digits before the dot and is no weight.
    const std::string& s = answer.Chars;
    if (!answer.StartsWith('%')) return std::nullopt;
    std::size_t i = 1;
    bool negative = false;
    while (i < s.size() && answer.Is(i, '-')) negative = true, ++i;
    const std::size_t digitsFrom = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t whole = i - digitsFrom;
    if (whole == 0) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        if (whole > 2) return std::nullopt;
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    if (i >= s.size() || !answer.Is(i, '%')) return std::nullopt;
    double value = 0;
    std::from_chars(s.data() + digitsFrom, s.data() + i, value);
    answer = answer.Sub(i + 1);
    return negative ? -value : value;
}

std::string PercentText(double weight) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, weight).ptr;
    return std::string(buffer, end) + " %";
}

// An answer's text and feedback: Moodle cuts at the first "#".
TMarked WithoutFeedback(const TMarked& answer, bool& feedback) {
    // An escaped "#" does not cut. The flag is raised for feedback that is more than blanks and is
    // not lowered again, so it gathers over the answers of a question.
    const std::size_t hash = answer.Find('#');
    if (hash == std::string::npos) return answer;
    feedback = feedback || answer.Sub(hash + 1).Trimmed().size() > 0;
    return answer.Sub(0, hash);
}

// State for reading one question, made anew in ImportQuestion. The two flags keep repeated
// findings from filling the report.
struct TReadContext {
    int Number;
    TExchangeReport& Report;
    TFormat QuestionFormat;
    bool MarkdownNoted = false;
    bool Feedback = false;
};

std::string Quoted(const std::string& utf8) { return "«" + utf8 + "»"; }

// Collects the kept options with their weights, then decides between a choice of one and a
// question with several right options. `singleMarked` says whether an "=" occurred among the
// answers; it affects just the note near the end.
void ReadChoice(TQuestProperties& q, const TMarked& answers, bool singleMarked, TReadContext& c) {
    q.Type = qtSelectText;
    const std::vector<TMarked> pieces = SplitBefore(answers, "~=");
    if (pieces.size() < 2) throw ESkipQuestion("меньше двух вариантов ответа");
    int right = 0, rights = 0;
    std::vector<std::string> partial;
    std::vector<std::string> options;
    std::vector<double> weights;
    for (const TMarked& piece : pieces) {
        TMarked answer = piece.Trimmed();
        // Has to be read before the marker is removed, since the line after next strips "=" and
        // "~" alike.
        const bool equals = answer.StartsWith('=');
        double weight = 0;
        if (answer.StartsWith('=') || answer.StartsWith('~')) answer = answer.Sub(1).Trimmed();
        // After "=" Moodle reads no weight: the answer is right as it stands.
        if (equals) {
            weight = 100;
        } else if (const auto w = Weight(answer)) {
            weight = *w;
        }
        // The order matters: the weight stands in front of the format prefix and must be gone
        // before ParseText looks for "[", and feedback is cut so that it does not become part of
        // the option.
        const std::string text = ParseText(WithoutFeedback(answer, c.Feedback), c.QuestionFormat,
                                           c.Number, c.Report, c.MarkdownNoted)
                                     .Text;
        // Moodle drops blank options.
        if (text.empty()) {
            if (weight == 100) throw ESkipQuestion("правильный вариант ответа пуст");
            continue;
        }
        // The two lists grow together, as SetGradedOptions needs, and `right` is the number among
        // kept options: with a blank option in front, the second one written becomes number 1.
        options.push_back(text);
        weights.push_back(weight);
        if (weight == 100) {
            ++rights;
            right = static_cast<int>(options.size());
        } else if (weight != 0) {
            partial.push_back(Quoted(text) + " (оценка " + PercentText(weight) + ")");
        }
    }
    // Several options right, or the grade shared among options: Moodle's
    // question with several answers.
    // One right option with the others taking points away is such a question
    // too: a choice of one gives no penalty, and this is how one written with
    // a single right box comes back.
    if (rights > 1 ||
        (rights == 0 && !weights.empty() &&
         *std::max_element(weights.begin(), weights.end()) > 0) ||
        (rights == 1 && *std::min_element(weights.begin(), weights.end()) < 0)) {
        // Weights 50, 50, -100 arrive here through the second condition and 100, -50, -50 through
        // the third. Weights 100, 50, 0 do not: that stays a choice of one, and the option with 50
        // is noted below as wrong.
        SetGradedOptions(q, options, weights, c.Number, c.Report);
        return;
    }
    if (rights == 0) throw ESkipQuestion("нет ответа с полной оценкой");
    // The test at the top counted pieces; blank ones have been dropped since, so the options are
    // counted again.
    if (options.size() < 2)
        throw ESkipQuestion("меньше двух вариантов ответа: Moodle такой вопрос не принимает");
    if (options.size() > 5) throw ESkipQuestion("больше пяти вариантов ответа");
    for (const std::string& o : options) q.Answers.Append(ToPacketText(o));
    q.Count = q.Answers.Length();
    q.RightAnswer = std::to_string(right);
    if (!singleMarked)
        c.Report.push_back(QuestionNote(
            c.Number,
            "в Moodle это вопрос с несколькими ответами (без «=»); перенесён как выбор "
            "одного ответа"));
    // With no negative weight left at this point, these are options with a positive grade other
    // than 100.
    for (const std::string& p : partial)
        c.Report.push_back(QuestionNote(c.Number, "вариант " + p + " перенесён как неверный"));
}

// Each piece is cut at its arrow into a left and a right text. Both are converted to Windows-1251
// before AddMatchingRow compares them, so right items are matched in the form in which they will
// be stored.
void ReadMatching(TQuestProperties& q, const TMarked& answers, TReadContext& c) {
    q.Type = qtMatching;
    const std::vector<TMarked> pieces = SplitBefore(answers, "=");
    if (pieces.size() < 2) throw ESkipQuestion("меньше двух строк соответствия");
    TMatchingRows rows;
    for (const TMarked& piece : pieces) {
        TMarked row = piece.Trimmed();
        if (row.StartsWith('=')) row = row.Sub(1);
        // Rows have no weights or feedback: "%" and "#" are text here.
        const std::size_t arrow = row.Chars.find("->");
        if (arrow == std::string::npos) throw ESkipQuestion("строка соответствия без «->»");
        const std::string left = ToPacketText(
            ParseText(row.Sub(0, arrow), c.QuestionFormat, c.Number, c.Report, c.MarkdownNoted)
                .Text);
        const std::string right = ToPacketText(Trim(row.Sub(arrow + 2).Chars));
        // An empty left side is a distractor, but an empty right side leaves nothing to match and
        // ends the question.
        if (right.empty()) throw ESkipQuestion("строка соответствия без правой части");
        AddMatchingRow(rows, left, right);
    }
    if (rows.Left.empty()) throw ESkipQuestion("в вопросе на соответствие нет строк");
    // Called with the default order, so the right items are stored sorted and the letters are
    // worked out afresh.
    SetMatchingRows(q, rows);
}

// Takes the first answer of full weight and reports the others. Answers without "=" in the braces
// form one single piece, which is how an answer holding "->" comes back.
void ReadShortAnswer(TQuestProperties& q, const TMarked& answers, TReadContext& c) {
    q.Type = qtCompletion;
    std::vector<std::string> rights, dropped;
    for (const TMarked& piece : SplitBefore(answers, "=")) {
        TMarked answer = piece.Trimmed();
        if (answer.StartsWith('=')) answer = answer.Sub(1).Trimmed();
        // Unlike in ReadChoice, a weight is read after "=" too. With none given the answer counts
        // as fully right; Weight also removes what it read from `answer`.
        const double weight = Weight(answer).value_or(100);
        const std::string text = ParseText(WithoutFeedback(answer, c.Feedback), c.QuestionFormat,
                                           c.Number, c.Report, c.MarkdownNoted)
                                     .Text;
        if (text.empty()) continue;  // Moodle drops blank answers
        if (weight == 100)
            rights.push_back(text);
        else
            dropped.push_back(Quoted(text) + " (оценка " + PercentText(weight) + ")");
    }
    if (rights.empty()) throw ESkipQuestion("нет ответа с полной оценкой");
    // Trimmed once more after unescaping: a "\n" at either end is a blank
    // only then, and checking and the export ignore blanks at the ends.
    q.RightAnswer = Trim(ToPacketText(UnescapeShortAnswer(rights.front())));
    if (q.RightAnswer.empty()) throw ESkipQuestion("пустой ответ");
    if (rights.size() > 1) {
        // The first answer is named in the note together with the rest, so the teacher sees which
        // one was kept.
        std::string others;
        for (std::size_t i = 1; i < rights.size(); ++i)
            others += (i > 1 ? ", " : "") + Quoted(rights[i]);
        c.Report.push_back(
            QuestionNote(c.Number, "принят первый правильный ответ " + Quoted(rights.front()) +
                                       "; другие правильные ответы не переносятся: " + others));
    }
    for (const std::string& d : dropped)
        c.Report.push_back(QuestionNote(c.Number, "ответ " + d + " не переносится"));
}

// Moodle's ordering questions "{>N [ALL|...] [layout] [grading] [show] items}",
// one item a line, read from the question's lines as they stand.
bool ReadOrdering(TQuestProperties& q, const std::string& raw, TReadContext& c) {
    // Works on the raw text, not on TMarked. False means the text is not of this form and `q` is
    // still untouched, so ImportQuestion goes on to the other readers; once the form is
    // recognised, a question that cannot be carried throws.
    const std::size_t open = raw.find('{');
    if (open == std::string::npos || open + 1 >= raw.size() || raw[open + 1] != '>') return false;
    // The closing brace must be the last character that is not blank; braces inside the items
    // therefore do not end the list.
    std::size_t close = raw.find_last_not_of(" \t\r\n");
    if (close == std::string::npos || raw[close] != '}' || close <= open) return false;
    std::size_t i = open + 2;
    auto blanks = [&] {
        while (i < close && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
    };
    blanks();
    const std::size_t digits = i;
    while (i < close && std::isdigit(static_cast<unsigned char>(raw[i]))) ++i;
    if (i == digits) return false;
    int count = 0;
    // A number too large for an int leaves `count` at 0, which falls under the default of
    // shownCount below.
    std::from_chars(raw.data() + digits, raw.data() + i, count);
    // Each option is the first of its list that the text begins with.
    auto option = [&](std::initializer_list<std::string_view> list) {
        blanks();
        for (std::string_view o : list)
            if (raw.compare(i, o.size(), o) == 0 && i + o.size() <= close) {
                i += o.size();
                return std::string(o);
            }
        return std::string();
    };
    // In these lists a longer word stands before its own beginning. With "CONTIG" ahead of
    // "CONTIGUOUS", the rest "UOUS" would be left over and read as an item.
    const std::string select = option({"ALL", "EXACT", "RANDOM", "REL", "CONTIGUOUS", "CONTIG"});
    // Read to move past the layout word; the value is not used. The same goes for the show option
    // further down.
    option({"HORIZONTAL", "HORI", "H", "1", "VERTICAL", "VERT", "V", "0"});
    const std::string grading = option(
        {"ALL_OR_NOTHING", "ABSOLUTE_POSITION", "ABSOLUTE", "ABS", "RELATIVE_NEXT_EXCLUDE_LAST",
         "RELATIVE_NEXT_INCLUDE_LAST", "RELATIVE_ONE_PREVIOUS_AND_NEXT",
         "RELATIVE_ALL_PREVIOUS_AND_NEXT", "RELATIVE_TO_CORRECT", "RELATIVE",
         "RELLONGEST_ORDERED_SUBSET", "LONGEST_CONTIGUOUS_SUBSET"});
    option({"SHOW", "TRUE", "YES", "1", "HIDE", "FALSE", "NO", "0"});
    std::vector<std::string> lines;
    std::size_t lineCount = 0;
    for (std::size_t from = i; from <= close;) {
        std::size_t end = raw.find('\n', from);
        if (end == std::string::npos || end > close) end = close;
        // Counts empty lines too, among them the one before a "}" on a line of its own, so
        // lineCount may exceed the number of items.
        ++lineCount;
        const std::string item = Trim(raw.substr(from, end - from));
        if (!item.empty() && item != "0") lines.push_back(item);
        from = end + 1;
    }
    q.Type = qtSequence;
    // "{>3 RANDOM" over five items shows 3 of them, and as 3 is below 5 the question is refused. A
    // count of 2 or less, or one above lineCount, is replaced by 6 or lineCount, whichever is
    // smaller.
    const std::size_t shownCount = count > 2 && static_cast<std::size_t>(count) <= lineCount
                                       ? static_cast<std::size_t>(count)
                                       : std::min<std::size_t>(6, lineCount);
    if (select != "ALL" && select != "EXACT" && shownCount < lines.size())
        throw ESkipQuestion("упорядочение части элементов не переносится");
    if (lines.size() < 2) throw ESkipQuestion("меньше двух элементов");
    if (lines.size() > 8) throw ESkipQuestion("больше восьми элементов");
    // A missing grading word gives an empty string and is noted as well.
    if (grading != "ALL_OR_NOTHING")
        c.Report.push_back(QuestionNote(c.Number, "частичная оценка порядка не переносится"));
    std::vector<std::string> elements;
    for (const std::string& line : lines) elements.push_back(ToPacketText(line));
    // The lines stand in the right order in the file; passing no `shown` has them stored sorted,
    // with the order kept in RightAnswer.
    SetSequenceElements(q, elements);
    return true;
}

// Takes the block apart from the outside in: title, braces, general feedback, question text, then
// the answers. Marks are looked for through TMarked, so escaped braces, colons and "#" stay text.
TQuestProperties ImportQuestion(const std::string& joined, int number, TExchangeReport& report) {
    TMarked text = Marked(joined).Trimmed();
    // Drops the title "::name::". Without a closing "::" just the two leading colons go and the
    // rest is read as the question.
    if (text.StartsWith(':') && text.size() > 1 && text.Is(1, ':')) {
        text = text.Sub(2);
        const std::size_t end = text.Find("::");
        if (end != std::string::npos) text = text.Sub(end + 2).Trimmed();
    }
    const std::size_t open = text.Find('{');
    const std::size_t close = text.Find('}');
    if (open == std::string::npos && close == std::string::npos)
        throw ESkipQuestion("текст без ответов в фигурных скобках (описание) не переносится");
    if (close == std::string::npos) throw ESkipQuestion("нет закрывающей фигурной скобки «}»");
    if (open == std::string::npos) throw ESkipQuestion("нет открывающей фигурной скобки «{»");
    if (close < open) throw ESkipQuestion("скобка «}» стоит раньше «{»");
    // Text after the braces means a gap inside a sentence; ignoring it would cut the question
    // short.
    if (text.Sub(close + 1).Trimmed().size() > 0)
        throw ESkipQuestion("вопрос с пропуском внутри текста не переносится");

    TMarked answers = text.Sub(open + 1, close - open - 1).Trimmed();
    // Finds the last "####", as the loop overwrites earlier hits. It must be cut off before the
    // answers are read, or its "#" would be taken for the feedback of the last answer.
    std::size_t general = std::string::npos;
    for (std::size_t at = answers.Find("####"); at != std::string::npos;
         at = answers.Find("####", at + 1))
        general = at;
    if (general != std::string::npos) {
        if (answers.Sub(general + 4).Trimmed().size() > 0)
            report.push_back(QuestionNote(number, "общий отзыв к вопросу не переносится"));
        answers = answers.Sub(0, general).Trimmed();
    }

    // The format is a placeholder until the question text has been parsed; the answers inherit the
    // one found there, so after "[html]" they are read as HTML too.
    TReadContext c{number, report, TFormat::Moodle};
    const TFormatted question =
        ParseText(text.Sub(0, open), TFormat::Moodle, number, report, c.MarkdownNoted);
    c.QuestionFormat = question.Format;

    TQuestProperties q;
    q.Weight = 1.0f;
    q.Question = ToPacketText(question.Text);
    // Tested after the general feedback has been cut, so braces holding nothing else count as
    // empty as well.
    if (answers.size() == 0) throw ESkipQuestion("вопрос-эссе не переносится");
    // Tried before the marks are examined, because the items of an ordering question are free text
    // and may contain "~", "=" or "#".
    if (ReadOrdering(q, joined, c)) return q;
    if (answers.StartsWith('#')) throw ESkipQuestion("числовой вопрос не переносится");
    // "~" decides first, since a choice may hold "=" and "->" as well: {=a ~b} is a choice, {=a ->
    // 1 =b -> 2} a matching question and {=a =b} a short answer.
    if (answers.Find('~') != std::string::npos) {
        ReadChoice(q, answers, answers.Find('=') != std::string::npos, c);
    } else if (answers.Find('=') != std::string::npos &&
               answers.Chars.find("->") != std::string::npos) {
        ReadMatching(q, answers, c);
    } else {
        const std::size_t hash = answers.Find('#');
        // Feedback is cut before the comparison, so "T#yes" is recognised as a true/false question
        // and does not become a short answer "T".
        const std::string check =
            Trim((hash != std::string::npos && hash > 0 ? answers.Sub(0, hash) : answers).Chars);
        if (check == "T" || check == "TRUE" || check == "F" || check == "FALSE")
            throw ESkipQuestion("вопрос «верно/неверно» не переносится");
        ReadShortAnswer(q, answers, c);
    }
    if (c.Feedback) report.push_back(QuestionNote(number, "отзывы к ответам не переносятся"));
    return q;
}

}  // namespace

std::string GiftText(std::string_view bytes, TExchangeReport& report) {
    std::string encoding;
    std::string text = AikenText(bytes, encoding);
    if (encoding != "UTF-8")
        report.push_back("Файл прочитан в кодировке " + encoding + " (не UTF-8)");
    return text;
}

// No raw line break is left in the result, which keeps a text with an empty line from ending its
// block in ImportGift. CR LF, a lone CR and a lone LF each give one \n, and a\b=c gives a\\b\=c.
std::string GiftEscape(const std::string& utf8) {
    std::string out;
    char prev = '\0';
    for (char c : utf8) {
        const char before = prev;
        prev = c;
        if (c == '\n' && before == '\r') {
            // CR LF is one line break, read back as CR LF
        } else if (c == '\n' || c == '\r') {
            out += "\\n";
        } else {
            if (Special.find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
    }
    return out;
}

std::string GiftUnescape(const std::string& utf8) { return Marked(utf8).Chars; }

// Builds the whole text in memory. Notes that concern the file rather than one question are
// gathered in flags during the loop and reported once after it.
std::string ExportGift(const TPacketInfo& packet, TExchangeReport& report) {
    std::string out;
    // Looked up ahead of the loop because the first category is read back as title and theme.
    // Without a category of the package in front, the first group would be taken for these.
    bool grouped = false;
    for (int i = 0; i < packet.Questions.Length() && !grouped; ++i)
        grouped = !packet.Questions[i].Marks.empty() && !QuestionGroup(packet.Questions[i]).empty();
    bool blanked = false;
    auto segment = [&](const std::string& cp1251) {
        std::string line;
        for (char c : Cp1251ToUtf8(cp1251)) {
            // The category is one line: a line break in a title would end
            // it and put the rest into the first question's text.
            const bool control = static_cast<unsigned char>(c) < 0x20;
            // Replaced before CategoryPathName doubles the slashes, so each control character,
            // line breaks among them, becomes one blank and the path stays on one line.
            blanked = blanked || control;
            line += control ? ' ' : c;
        }
        return CategoryPathName(line);
    };
    // The package's category; a package with groups always has one, as the
    // groups' categories lie below it.
    std::string category = "$CATEGORY: $course$/top";
    if (!packet.Title.empty() || !packet.Theme.empty()) {
        category += "/" + segment(packet.Title);
        if (!packet.Theme.empty()) category += "/" + segment(packet.Theme);
    }
    if (!packet.Title.empty() || !packet.Theme.empty() || grouped) out += category + "\n\n";
    if (blanked)
        report.push_back(
            "Переводы строк и другие управляющие символы в названии и теме пакета "
            "заменены пробелами");
    // Empty stands for the package's own category, already written above if there are groups.
    // Questions before the first group therefore need no category line.
    std::string group;
    bool weights = false, blankEnds = false;
    int written = 0;
    for (int i = 0; i < packet.Questions.Length(); ++i) {
        try {
            bool blanks = false;
            // Made before the category line is written: if the question is refused, control leaves
            // here and no category is added for it.
            const std::string question = ExportQuestion(packet.Questions[i], i + 1, report, blanks);
            if (const std::string next = QuestionGroup(packet.Questions[i]); next != group) {
                // A question without a group after a grouped one needs the package's category
                // again, or it would be read into the group before it.
                out += next.empty() ? category : category + "/" + segment(next);
                out += "\n\n";
                group = next;
            }
            out += question;
            // Reached by written questions alone, so a refused question does not cause a note
            // about its weight or blank ends.
            ++written;
            blankEnds = blankEnds || blanks;
            weights = weights || packet.Questions[i].Weight != 1.0f;
        } catch (const ESkipQuestion& e) {
            report.push_back(QuestionNote(i + 1, std::string(e.what()) + "; вопрос пропущен"));
        }
    }
    // Comes after the loop because the message refers to the reason given for each question, and
    // those are in the report by now.
    if (written == 0) NothingToExport(packet, "GIFT", "GIFT не переносит выбор из картинок");
    if (weights) report.push_back("Веса вопросов в GIFT не переносятся");
    if (packet.Settings.ShuffleOptions)
        report.push_back(
            "Перемешивание вариантов в GIFT не переносится: Moodle решает его в тесте");
    if (!packet.Settings.Draw.empty())
        report.push_back(
            "Сколько вопросов выбирать из групп, GIFT не переносит: группы стали категориями, "
            "случайные вопросы из них задаются в тесте Moodle");
    if (blankEnds)
        report.push_back(
            "Пробелы и переводы строк в начале и в конце текстов не переносятся: "
            "Moodle их отбрасывает");
    return out;
}

// Lines are gathered into `block` until a blank line, when `finish` turns the block into a
// category or a question. `text` is a view into `gift`; a byte order mark is left out so that the
// first line can be recognised by its beginning.
TPacketInfo ImportGift(const std::string& gift, TExchangeReport& report,
                       const TImportProgress& progress) {
    const std::string_view text = std::string_view(gift).starts_with("\xEF\xBB\xBF")
                                      ? std::string_view(gift).substr(3)
                                      : std::string_view(gift);
    // Lines end with LF; a file of CR-ended lines (old Macs) has no LF at all.
    const char end = text.find('\n') == std::string_view::npos ? '\r' : '\n';
    TPacketInfo packet;
    bool haveCategory = false, categoriesNoted = false;
    std::vector<std::string> base;  // the first category: the package's title and theme
    std::string group;              // Windows-1251, for the questions that follow
    int number = 0;
    std::string block;  // the lines of one question joined with "\n"
    bool blockHasText = false;
    // The progress counts blocks; a first pass over the lines finds their number.
    std::size_t blocks = 0, done = 0;
    if (progress) {
        bool inBlock = false;
        for (std::size_t p = 0; p <= text.size();) {
            std::size_t stop = text.find(end, p);
            if (stop == std::string_view::npos) stop = text.size();
            const bool blank = Trim(text.substr(p, stop - p)).empty();
            // Adds one at the first filled line of a block. Comment lines count as filled, just as
            // they do in the main loop, so `done` ends equal to `blocks`.
            blocks += !blank && !inBlock;
            inBlock = !blank;
            p = stop + 1;
        }
    }
    // A block is everything between blank lines, braces or not, as Moodle
    // reads it: an unclosed "{" cannot swallow the next question, and each
    // line is looked at once.
    auto finish = [&] {
        // A run of blank lines calls this with an empty block and reports no progress. Cancelling
        // leaves ImportGift by exception, and the package built so far is dropped.
        if (progress && !block.empty() && !progress(++done, blocks)) throw EImportCancelled();
        // A block of comments alone moves the progress on but takes no question number.
        if (!blockHasText) {
            block.clear();
            return;
        }
        // Copied and reset before anything is parsed, because several ways out follow and the next
        // block must start empty on each of them.
        const std::string joined = Trim(block);
        block.clear();
        blockHasText = false;
        if (joined.starts_with("$CATEGORY:")) {
            const std::size_t lineEnd = joined.find('\n');
            // The path is what follows the ten characters of "$CATEGORY:" on the first line;
            // further lines of the block are left out and, for the first category, reported.
            const std::vector<std::string> parts = CategoryPathSegments(Trim(joined.substr(
                10, lineEnd == std::string::npos ? std::string::npos : lineEnd - 10)));
            // A later category sets the group for the questions after it. With the first one being
            // Physics/Optics, the path Physics/Optics/Lenses gives the group "Lenses", and the
            // first path again gives an empty group.
            if (haveCategory) {
                bool outside = false;
                const std::string name = CategoryGroup(base, parts, outside);
                if (outside && !categoriesNoted)
                    report.push_back("Категории после первой сведены в один пакет");
                categoriesNoted = categoriesNoted || outside;
                try {
                    group = ToPacketText(name);
                } catch (const ESkipQuestion& e) {
                    report.push_back(std::string("Категория: ") + e.what());
                    // Otherwise the questions that follow would end up in the group of the
                    // category before.
                    group.clear();
                }
                return;
            }
            haveCategory = true;
            base = parts;
            if (lineEnd != std::string::npos)
                report.push_back(
                    "Категория: строки после «$CATEGORY:» до пустой строки Moodle считает "
                    "частью её названия; они пропущены");
            try {
                if (!parts.empty()) packet.Title = ToPacketText(parts[0]);
                // Segments below the first are joined into the theme: Physics/Optics/Lenses gives
                // the title "Physics" and the theme "Optics/Lenses".
                std::string theme;
                for (std::size_t k = 1; k < parts.size(); ++k)
                    theme += (k > 1 ? "/" : "") + parts[k];
                packet.Theme = ToPacketText(theme);
            } catch (const ESkipQuestion& e) {
                report.push_back(std::string("Категория: ") + e.what());
            }
            return;
        }
        // Raised for refused questions too, so the numbers in the report match the place in the
        // file and not the place in the package.
        ++number;
        try {
            TQuestProperties q = ImportQuestion(joined, number, report);
            SetQuestionGroup(q, group);
            // Reached after ImportQuestion has returned, so a skipped question leaves no
            // half-filled entry.
            packet.Questions.Append(std::move(q));
        } catch (const ESkipQuestion& e) {
            report.push_back(QuestionNote(number, std::string(e.what()) + "; вопрос пропущен"));
        }
    };
    std::size_t pos = 0;
    // The condition includes the position at the very end: after a last line break it yields one
    // empty line, which closes the block. Since `pos` then passes the end, the loop stops, for an
    // empty text as well.
    while (pos <= text.size()) {
        std::size_t stop = text.find(end, pos);
        if (stop == std::string_view::npos) stop = text.size();
        const std::string line = Trim(text.substr(pos, stop - pos));
        pos = stop + 1;
        if (line.empty()) {
            finish();
            continue;
        }
        // Comment lines are blanks inside their question.
        if (line.starts_with("//")) {
            // The blank line put in keeps the block going without marking it as having text.
            // Treating a comment as an empty line would cut the question in two.
            block += " \n";
            continue;
        }
        block += line + "\n";
        blockHasText = true;
    }
    // Closes a last block that has no blank line after it; if it is closed already, the block is
    // empty and nothing happens.
    finish();
    packet.Number = packet.Questions.Length();
    return packet;
}

}  // namespace kvelta
