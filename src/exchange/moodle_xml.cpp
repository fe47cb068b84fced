/*
 * Writes a question package as Moodle's quiz XML and reads such XML back into a package. Export
 * builds one string question by question, turning the package's Windows-1251 texts into escaped
 * UTF-8 on the way out. Import checks the encoding, parses the file with libxml2 and walks the
 * question elements in file order, where a category element sets the group for the questions after
 * it. In both directions a question that cannot be carried throws ESkipQuestion, which the outer
 * loop turns into a note in the report, while EDamagedFile gives up the whole import.
 */
#include "exchange/moodle_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "exchange/exchange_pictures.h"
#include "model/answer_text.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"

namespace kvelta {

namespace {

// ---- writing ----

std::string XmlEscape(std::string_view utf8) {
    // The result fits both element text and attribute values, provided the attribute is put in
    // double quotes: an apostrophe is left as it is. The input has to be UTF-8 already, since
    // bytes above ASCII are copied unchanged.
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // A parser reads a raw CR LF as LF; the package keeps CR LF.
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// XML 1.0 cannot hold most control characters, not even as references.
std::string XmlText(const std::string& cp1251) {
    // The check runs on the Windows-1251 bytes, where codes below 0x20 mean the same as in
    // Unicode. Tab, LF and CR pass; byte 0x0B, for example, skips the question with code 11 in the
    // message.
    for (char c : cp1251) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw ESkipQuestion("управляющий символ с кодом " + std::to_string(u) +
                                " не записывается в XML");
    }
    return XmlEscape(Cp1251ToUtf8(cp1251));
}

// Takes package text, not UTF-8: the conversion happens inside XmlText, so text that is already
// converted would be converted twice. Throws ESkipQuestion on a control character, so callers need
// a handler around it.
std::string TextElement(const std::string& cp1251) {
    return "<text>" + XmlText(cp1251) + "</text>";
}

// Moodle writes "/" inside a category name as "//", and pads a name that
// then begins or ends with "/" with a blank.
std::string CategorySegment(const std::string& cp1251) {
    return CategoryPathName(cp1251);  // byte for byte: "/" and " " are the same in both
}

// File names in the answer's HTML are URLs: everything but the unreserved
// characters as %XX, which also keeps "]]>" out of the CDATA section.
std::string UrlEncode(const std::string& utf8) {
    // Works byte by byte on UTF-8, so a Cyrillic letter becomes two escapes. For the byte 0xD0 the
    // high half 13 picks "D" and the low half 0 picks "0", giving "%D0"; a blank gives "%20".
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// The reverse of UrlEncode, applied to picture names found in answers. A "%" that is not followed
// by two hex digits is kept as it stands, so "100%" comes back unchanged instead of failing.
std::string UrlDecode(const std::string& url) {
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // The length test comes first, as the two digits after "%" are read right after it. On a
        // match the index moves on by 2 here and by 1 in the loop, past all three characters.
        if (url[i] == '%' && i + 2 < url.size() &&
            std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// The ENCODED_LEN macro counts the terminating zero that sodium writes: 3 bytes of input need 4
// characters plus 1. The buffer has to be that large for the call, and the zero is cut off
// afterwards so that it does not end up in the XML.
std::string Base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

// The name shown in Moodle's question list: the question's number in the package and the first
// line of its text. It is a label for people; the import takes the question from its text and does
// not read the name.
std::string QuestionName(int number, const std::string& question) {
    std::string firstLine = Trim(question.substr(0, question.find_first_of("\r\n")));
    // The text is still Windows-1251 here, one byte per letter, so cutting at 60 bytes cannot
    // split a letter. Doing this after the conversion to UTF-8 could.
    if (firstLine.size() > 60) firstLine = firstLine.substr(0, 60) + "...";
    return std::to_string(number) + ". " + firstLine;
}

// `textXml` is finished XML such as TextElement returns and is inserted without escaping. With a
// null `format` the attribute is left out.
std::string Answer(int fraction, const std::string& textXml, const char* format = nullptr) {
    std::string out = "    <answer fraction=\"" + std::to_string(fraction) + "\"";
    if (format) out += std::string(" format=\"") + format + "\"";
    return out + ">\n      " + textXml + "\n    </answer>\n";
}

// Moodle shows matching choices and ordering items in an order of its own,
// so the file has no place for the order the package shows them in; without
// it a round trip would reorder them. A comment keeps it: Moodle ignores it,
// and so does the import when the items around it no longer fit.
constexpr std::string_view ShownOrderMark = "kvelta shown order:";

// `filePosition[i]` = 0-based place in the file of the item shown i-th.
std::string ShownOrderComment(const std::vector<int>& filePosition) {
    // Places are written counting from 1, so {1, 2, 0} becomes " 2 3 1". ShownOrder reads exactly
    // this form, numbers parted by blanks up to the end of the comment, so the two have to change
    // together.
    std::string out = "    <!-- " + std::string(ShownOrderMark);
    for (int p : filePosition) out += " " + std::to_string(p + 1);
    return out + " -->\n";
}

// Moodle keeps the shuffle per question; the package has one for all.
std::string Shuffle(bool shuffle) { return shuffle ? "true" : "false"; }

// Returns the whole question element for one question or throws ESkipQuestion. The XML is returned
// and not appended to the output, so a question that fails halfway leaves no fragment in the file.
// Notes already pushed to the report stay there even if the question is skipped later.
std::string ExportQuestion(const TQuestProperties& q, int number,
                           const std::filesystem::path& packageDir, const TMoodleOptions& options,
                           bool shuffle, TCaseInsensitiveResolver& pictures,
                           TExchangeReport& report) {
    // The stored count can differ from the number of answers held; the smaller of the two keeps
    // the indexing below inside the array.
    const int count = std::min(q.Count, q.Answers.Length());
    std::string type;
    std::string body;
    const TQuestionKind* kind = FindQuestionKind(q.Type);
    if (!kind) throw ESkipQuestion("неизвестный тип вопроса " + std::to_string(q.Type));
    // The kind table decides how a question type is carried, so the switch works on forms and not
    // on type numbers. A type without a form brings its own refusal text, which ends up in the
    // report.
    const TExchangeForm form = kind->Moodle.Form;
    switch (form) {
        case TExchangeForm::None:
            throw ESkipQuestion(kind->Moodle.Refusal);
        case TExchangeForm::TextChoice:
        case TExchangeForm::PictureChoice: {
            type = "multichoice";
            int right = 0;
            // The right answer is stored as a number in text, counted from 1. from_chars has to
            // use up the whole string, so "2" passes while "2a", "0" and an empty string do not,
            // and a number pointing at an empty option is refused too.
            auto [p, ec] = std::from_chars(q.RightAnswer.data(),
                                           q.RightAnswer.data() + q.RightAnswer.size(), right);
            if (ec != std::errc() || p != q.RightAnswer.data() + q.RightAnswer.size() ||
                right < 1 || right > count || q.Answers[right - 1].empty())
                throw ESkipQuestion("правильный ответ не указывает ни на один вариант");
            std::string answers;
            int written = 0;
            bool blanks = false;
            for (int i = 0; i < count; ++i) {
                const std::string& a = q.Answers[i];
                // `i` counts from 0 and `right` from 1: with the right answer "2" the option at
                // index 1 gets 100 and the others 0.
                const int fraction = i + 1 == right ? 100 : 0;
                if (form == TExchangeForm::TextChoice) {
                    // Moodle drops blank options.
                    if (Trim(a).empty()) {
                        // The check above lets through a right option made of blanks, as it only
                        // looks for an empty string. Dropping it here like the other blank options
                        // would leave a question without a right answer.
                        if (fraction) throw ESkipQuestion("правильный вариант ответа пуст");
                        blanks = true;
                        continue;
                    }
                    answers += Answer(fraction, TextElement(a), "plain_text");
                    ++written;
                    continue;
                }
                // Empty picture slots are passed over without a note: the import gives a picture
                // question its full number of slots however few pictures it has, so empty ones are
                // normal.
                if (a.empty()) continue;
                std::string why;
                const auto bytes = ReadPackagePicture(a, packageDir, pictures, why);
                if (!bytes) {
                    // A wrong option whose picture cannot be read is dropped with a note and the
                    // question goes on. The right one cannot be dropped, so the whole question is
                    // skipped.
                    if (fraction) throw ESkipQuestion(why);
                    report.push_back(QuestionNote(number, why + "; вариант не перенесён"));
                    continue;
                }
                const std::string bare = Cp1251ToUtf8(BareFileName(a));
                const std::size_t dot = bare.rfind('.');
                // The same name is written twice: URL-encoded in the image address and XML-escaped
                // on the file element. The import matches the two after decoding both, so they
                // have to come from this one string. The escaped form in "alt" also serves as HTML
                // there, because XML does not decode entities inside a CDATA section.
                const std::string name = MoodleFileName(
                    bare, dot == std::string::npos ? std::string() : bare.substr(dot + 1));
                answers +=
                    "    <answer fraction=\"" + std::to_string(fraction) +
                    "\" format=\"html\">\n      <text><![CDATA[<p><img src=\"@@PLUGINFILE@@/" +
                    UrlEncode(name) + "\" alt=\"" + XmlEscape(name) +
                    "\"></p>]]></text>\n      <file name=\"" + XmlEscape(name) +
                    "\" path=\"/\" encoding=\"base64\">" + Base64(*bytes) +
                    "</file>\n    </answer>\n";
                ++written;
            }
            // Moodle's save refuses a choice of fewer than two and stops the
            // whole import there.
            if (written < 2)
                throw ESkipQuestion(
                    "меньше двух вариантов ответа: Moodle такой вопрос не принимает");
            // Noted only after the count check, so that a question skipped for having too few
            // options does not get this note as well.
            if (blanks)
                report.push_back(QuestionNote(number, "пустые варианты ответа не переносятся"));
            body += "    <single>true</single>\n    <shuffleanswers>" + Shuffle(shuffle) +
                    "</shuffleanswers>\n    <answernumbering>abc</answernumbering>\n" + answers;
            break;
        }
        case TExchangeForm::SeveralChoice: {
            type = "multichoice";
            // Shuffling is written as on for this form, whatever the package's own setting in
            // `shuffle` says.
            body +=
                "    <single>false</single>\n    <shuffleanswers>true</shuffleanswers>\n"
                "    <answernumbering>abc</answernumbering>\n";
            // GradedOptions supplies the options to write with their shares as ready text, and
            // `Index` leads back to the option's text in the question. Because the shares are
            // text, fractional percents go out without the rounding that Answer's integer would
            // force.
            for (const TGradedOption& o : GradedOptions(q, number, report))
                body += "    <answer fraction=\"" + o.Percent +
                        "\" format=\"plain_text\">\n      " + TextElement(q.Answers[o.Index]) +
                        "\n    </answer>\n";
            break;
        }
        case TExchangeForm::ShortAnswer: {
            // Checking trims the answer too, so a blank one is no answer to carry.
            const std::string right = Trim(q.RightAnswer);
            if (right.empty()) throw ESkipQuestion("пустой правильный ответ");
            type = "shortanswer";
            // Case is ignored in the exported question. EscapeShortAnswer is applied before the
            // XML escaping, and the import undoes the two in the opposite order: the parser first,
            // then UnescapeShortAnswer.
            body += "    <usecase>0</usecase>\n" +
                    Answer(100, TextElement(EscapeShortAnswer(right)), "moodle_auto_format");
            break;
        }
        case TExchangeForm::Matching: {
            type = "matching";
            const TMatchingRows rows = MatchingRows(q);
            body += "    <shuffleanswers>" + Shuffle(shuffle) + "</shuffleanswers>\n";
            // The right items that at least one row points to. Several rows may share an item, and
            // the set is what separates shared items from the ones that nothing uses.
            std::set<int> used(rows.RightOf.begin(), rows.RightOf.end());
            // Right items reach the file in the order rows first use them,
            // then the ones no row takes.
            std::vector<int> fileOrder;
            for (int r : rows.RightOf)
                if (std::find(fileOrder.begin(), fileOrder.end(), r) == fileOrder.end())
                    fileOrder.push_back(r);
            for (std::size_t r = 0; r < rows.Right.size(); ++r)
                if (!used.contains(static_cast<int>(r))) fileOrder.push_back(static_cast<int>(r));
            // Turns the list around: `fileOrder` says which item stands at a file place,
            // `filePosition` at which place an item stands. With rows pointing to items 2 and 0
            // out of three, `fileOrder` is {2, 0, 1}, `filePosition` is {1, 2, 0} and the comment
            // reads "2 3 1". Places count distinct right items, not subquestions.
            std::vector<int> filePosition(rows.Right.size());
            for (std::size_t k = 0; k < fileOrder.size(); ++k)
                filePosition[static_cast<std::size_t>(fileOrder[k])] = static_cast<int>(k);
            body += ShownOrderComment(filePosition);
            for (std::size_t i = 0; i < rows.Left.size(); ++i)
                body += "    <subquestion format=\"plain_text\">\n      " +
                        TextElement(rows.Left[i]) + "\n      <answer>" +
                        TextElement(rows.Right[static_cast<std::size_t>(rows.RightOf[i])]) +
                        "</answer>\n    </subquestion>\n";
            // Right items no row takes stay as distractors: subquestions without text.
            for (std::size_t r = 0; r < rows.Right.size(); ++r)
                if (!used.contains(static_cast<int>(r)))
                    body +=
                        "    <subquestion format=\"plain_text\">\n      <text></text>\n      "
                        "<answer>" +
                        TextElement(rows.Right[r]) + "</answer>\n    </subquestion>\n";
            break;
        }
        case TExchangeForm::Ordering: {
            // `order[k]` is the index of the element that belongs at place k of the right
            // sequence. The code below uses it as a permutation: the inverse tables take their
            // size from it and are filled through its values.
            const std::vector<int> order = SequenceOrder(q);
            if (order.empty())
                throw ESkipQuestion("правильный порядок не записан номерами элементов");
            if (order.size() < 2)
                throw ESkipQuestion(
                    "последовательность из одного элемента: Moodle её не принимает");
            for (int i = 0; i < count; ++i)
                if (Trim(q.Answers[i]).empty())
                    throw ESkipQuestion("пустой элемент последовательности: Moodle его отбросит");
            if (options.SequenceAsMatching) {
                type = "matching";
                // The rows are the elements in the package's order: shown as
                // they stand, they would still not tell the answer.
                body += "    <shuffleanswers>true</shuffleanswers>\n";
                // The inverse of `order`, counted from 1 because these numbers are the answers a
                // student picks. For the order {2, 0, 1} the elements 0, 1 and 2 get the positions
                // 2, 3 and 1. A question written this way reads back as a matching question, not
                // as a sequence.
                std::vector<int> position(order.size());
                for (std::size_t k = 0; k < order.size(); ++k)
                    position[static_cast<std::size_t>(order[k])] = static_cast<int>(k) + 1;
                for (int i = 0; i < count; ++i)
                    body += "    <subquestion format=\"plain_text\">\n      " +
                            TextElement(q.Answers[i]) + "\n      <answer><text>" +
                            std::to_string(position[static_cast<std::size_t>(i)]) +
                            "</text></answer>\n    </subquestion>\n";
            } else {
                type = "ordering";
                // Elements go to the file in the right order, so the place of an element is its
                // place in `order`. Elements A, B, C with the order {2, 0, 1} are written as C, A,
                // B, and the comment "2 3 1" lets the import show A, B, C again.
                std::vector<int> filePosition(order.size());
                for (std::size_t k = 0; k < order.size(); ++k)
                    filePosition[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
                body += ShownOrderComment(filePosition);
                body +=
                    "    <layouttype>VERTICAL</layouttype>\n    <selecttype>ALL</selecttype>\n"
                    "    <selectcount>0</selectcount>\n    "
                    "<gradingtype>ALL_OR_NOTHING</gradingtype>\n";
                for (int k : order) body += Answer(100, TextElement(q.Answers[k]), "plain_text");
            }
            break;
        }
    }
    // These notes come after the switch, so a question refused there does not also report a lost
    // hint or lost pinned options.
    if (!q.HelpFile.empty()) report.push_back(QuestionNote(number, "подсказка не переносится"));
    if (shuffle && !PinnedOptions(q).empty())
        report.push_back(
            QuestionNote(number, "закреплённые варианты не переносятся: Moodle перемешает и их"));
    // `number` is the question's position in the package, so the names in the file show gaps where
    // questions were skipped and agree with the numbers in the report.
    return "  <question type=\"" + type + "\">\n    <name>" +
           TextElement(QuestionName(number, q.Question)) +
           "</name>\n    <questiontext format=\"plain_text\">" + TextElement(q.Question) +
           "</questiontext>\n    <defaultgrade>" + WeightText(q.Weight) +
           "</defaultgrade>\n    <penalty>0</penalty>\n" + body + "  </question>\n";
}

// ---- reading ----

struct TDocFree {
    // Frees the whole tree at once. The node pointers used throughout the reading half point into
    // it, so none of them may outlive the document held in ImportMoodleXml.
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// The element type is checked first, because text and comment nodes sit among the children as
// well. Names are compared with their case.
bool Named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

// Looks at direct children only, not deeper, and gives the first match or null. The readers
// Content, TextOf and HasText accept that null, which is why calls are nested without checks;
// Children and Attribute need a real node.
const xmlNode* Child(const xmlNode* n, const char* name) {
    for (const xmlNode* c = n->children; c; c = c->next)
        if (Named(c, name)) return c;
    return nullptr;
}

// Keeps the file order. The import depends on it: the right answer's number and the places in the
// shown-order comment are counted along this list.
std::vector<const xmlNode*> Children(const xmlNode* n, const char* name) {
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (Named(c, name)) out.push_back(c);
    return out;
}

// libxml hands over a string that the caller has to free, so it is copied first. The text of all
// nested elements is included, with CDATA and entities already resolved. A null node gives an
// empty string.
std::string Content(const xmlNode* n) {
    if (!n) return {};
    xmlChar* s = xmlNodeGetContent(n);
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return out;
}

// A missing attribute and an empty one both come back as an empty string, so callers cannot tell
// them apart. As in Content, the string from libxml is copied and then freed.
std::string Attribute(const xmlNode* n, const char* name) {
    xmlChar* s = xmlGetProp(n, BAD_CAST name);
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return out;
}

// The shown order kept by ShownOrderComment as 0-based file places, or empty
// when there is none or it is not a permutation of `items` places.
std::vector<std::size_t> ShownOrder(const xmlNode* question, std::size_t items) {
    for (const xmlNode* c = question->children; c; c = c->next) {
        if (c->type != XML_COMMENT_NODE) continue;
        std::string text = Content(c);
        // Other comments are passed over; the first one that bears the mark decides, even if it
        // turns out unusable, and later ones are not tried.
        const std::size_t mark = text.find(ShownOrderMark);
        if (mark == std::string::npos) continue;
        std::vector<std::size_t> order;
        std::vector<bool> seen(items, false);
        const char* p = text.data() + mark + ShownOrderMark.size();
        const char* end = text.data() + text.size();
        while (true) {
            while (p != end && *p == ' ') ++p;
            if (p == end) break;
            std::size_t place = 0;
            const auto [next, ec] = std::from_chars(p, end, place);
            // One bad entry drops the whole order. For three items "2 3 1" gives {1, 2, 0}, while
            // "2 2 1" repeats a place, "4 1 2" is out of range and "2 x 1" is not a number. A list
            // that is merely too short is caught by the size check after the loop.
            if (ec != std::errc() || place < 1 || place > items || seen[place - 1]) return {};
            seen[place - 1] = true;
            order.push_back(place - 1);
            p = next;
        }
        if (order.size() != items) return {};
        return order;
    }
    return {};
}

// The <text> child of an element.
std::string TextOf(const xmlNode* n) { return n ? Content(Child(n, "text")) : std::string(); }

// Changes Latin letters for comparing keywords such as "false" or "utf-8"; it is not meant for
// question text, where letters take several bytes.
std::string LowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Texts become what the student would read: HTML (the default) and Moodle's
// own format are rendered to plain text, every entity decoded; plain text
// stays as written. A picture in the text cannot be carried.
std::string PlainText(const xmlNode* n, int number, TExchangeReport& report) {
    // `n` may be null, which gives empty text. Formats are matched exactly, and anything not named
    // here, a missing attribute included, goes through the HTML branch.
    const std::string text = TextOf(n);
    const std::string format = n ? Trim(Attribute(n, "format")) : "";
    if (format == "plain_text") return Trim(text);
    if (format == "markdown" || format == "wiki_like") {
        if (!Trim(text).empty())
            report.push_back(QuestionNote(
                number, "разметка " + format + " не переносится, взят текст как есть"));
        return Trim(text);
    }
    const THtmlText html = HtmlToPlain(text, format == "moodle_auto_format");
    if (html.DroppedPicture)
        report.push_back(QuestionNote(number, "рисунок в тексте не переносится"));
    return html.Text;
}

// Rounds to the nearest whole percent, halves away from zero: 33.33333 gives 33, 99.9 gives 100
// and -33.4 gives -33. A value that does not parse counts as 0, so such an answer is treated as
// wrong.
int Fraction(const xmlNode* answer) {
    const std::string f = Attribute(answer, "fraction");
    double value = 0;
    std::from_chars(f.data(), f.data() + f.size(), value);
    return static_cast<int>(value + (value < 0 ? -0.5 : 0.5));
}

// Cuts the name out of the image address, from the marker to the closing quote, and decodes it:
// "@@PLUGINFILE@@/a%20b.png" gives "a b.png". An empty result means the answer has no such
// picture, and callers use that as the test. Only the first picture is looked at.
std::string PictureName(const std::string& html) {
    const std::string marker = "@@PLUGINFILE@@/";
    const std::size_t at = html.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t end = html.find_first_of("\"'", at);
    return UrlDecode(html.substr(at + marker.size(), end - at - marker.size()));
}

bool HasText(const xmlNode* n) { return n && !Trim(TextOf(n)).empty(); }

// What the package has no place for, said once per question.
void NoteDropped(const xmlNode* node, int number, TExchangeReport& report) {
    // Called once a question has been read in full, so a question that is skipped on the way gets
    // its skip note without this list.
    if (HasText(Child(node, "generalfeedback")))
        report.push_back(QuestionNote(number, "общий отзыв к вопросу не переносится"));
    bool combined = false;
    for (const char* kind : {"correctfeedback", "partiallycorrectfeedback", "incorrectfeedback"})
        combined = combined || HasText(Child(node, kind));
    if (combined)
        report.push_back(QuestionNote(number, "отзывы о верном и неверном ответе не переносятся"));
    bool answerFeedback = false;
    for (const xmlNode* a : Children(node, "answer"))
        answerFeedback = answerFeedback || HasText(Child(a, "feedback"));
    if (answerFeedback) report.push_back(QuestionNote(number, "отзывы к ответам не переносятся"));
    bool hints = false;
    for (const xmlNode* h : Children(node, "hint")) hints = hints || HasText(h);
    if (hints) report.push_back(QuestionNote(number, "подсказки Moodle (<hint>) не переносятся"));
    // Moodle 1.9 kept the question's picture apart from its text.
    if (!Trim(Content(Child(node, "image"))).empty() ||
        !Trim(Content(Child(node, "image_base64"))).empty())
        report.push_back(QuestionNote(number, "рисунок вопроса (<image>) не переносится"));
}

// Reads one question of any supported type or throws ESkipQuestion; the caller appends the result
// only on success. The text and the grade are common to all types and are read before the type is
// looked at, so their notes can appear even for a type that is then refused.
TQuestProperties ImportQuestion(const xmlNode* node, const std::string& type, int number,
                                TPictureWriter& pictures, TExchangeReport& report) {
    TQuestProperties q;
    q.Question = ToPacketText(PlainText(Child(node, "questiontext"), number, report));
    q.Weight = 1.0f;
    // Without the element the weight stays 1 and nothing is noted. The whole string has to be a
    // number with a decimal point: "2.0000000" gives 2, while "1,5" stops at the comma, is noted
    // and leaves 1.
    if (const xmlNode* g = Child(node, "defaultgrade")) {
        const std::string s = Trim(Content(g));
        float w = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), w);
        if (ec == std::errc() && p == s.data() + s.size())
            q.Weight = w;
        else
            report.push_back(QuestionNote(number, "оценка «" + s + "» не число, взята 1"));
    }
    if (type == "multichoice") {
        const auto answers = Children(node, "answer");
        // A missing "single" element reads as an empty string and so means one right answer; just
        // "false" and "0" lead to the branch with graded options.
        if (LowerAscii(Trim(Content(Child(node, "single")))) == "false" ||
            LowerAscii(Trim(Content(Child(node, "single")))) == "0") {
            std::vector<std::string> options;
            std::vector<double> percents;
            for (const xmlNode* a : answers) {
                if (!PictureName(TextOf(a)).empty())
                    throw ESkipQuestion("рисунки среди нескольких верных ответов не переносятся");
                const std::string text = PlainText(a, number, report);
                if (Trim(text).empty()) throw ESkipQuestion("пустой вариант ответа");
                options.push_back(text);
                const std::string f = Attribute(a, "fraction");
                // Parsed without rounding, unlike Fraction, so that shares such as 33.33333 reach
                // SetGradedOptions as they are.
                double value = 0;
                std::from_chars(f.data(), f.data() + f.size(), value);
                percents.push_back(value);
            }
            SetGradedOptions(q, options, percents, number, report);
            // This branch returns early and does not reach the call at the end of the function, so
            // it needs its own.
            NoteDropped(node, number, report);
            return q;
        }
        // `right` is the 1-based number of the full-mark answer, with 0 for none found so far.
        // Fractions 0, 100 and 50 end with `right` 2 and `partial` set; a second answer at 100
        // skips the question. This pass also counts picture answers, which settles the question
        // type before any answer is converted.
        int right = 0, pictureAnswers = 0;
        bool partial = false;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const int f = Fraction(answers[i]);
            if (f >= 100) {
                if (right)
                    throw ESkipQuestion("вопрос с несколькими правильными ответами не переносится");
                right = static_cast<int>(i) + 1;
            } else if (f != 0) {
                partial = true;
            }
            if (!PictureName(TextOf(answers[i])).empty()) ++pictureAnswers;
        }
        if (!right) throw ESkipQuestion("нет ответа с полной оценкой");
        if (partial)
            report.push_back(QuestionNote(number, "частичные оценки ответов не переносятся"));
        if (pictureAnswers > 0) {
            if (pictureAnswers != static_cast<int>(answers.size()))
                throw ESkipQuestion("ответы смешивают текст и рисунки");
            if (answers.size() > PictureSlotCount) throw ESkipQuestion("больше шести рисунков");
            q.Type = qtSelectPicture;
            // The count is the full number of slots, not the number of pictures. Pictures fill the
            // slots from the first on in file order, so `right` also holds as a slot number.
            q.Count = PictureSlotCount;
            q.Answers.Resize(PictureSlotCount);
            // Every picture is read and checked before any is written, so a
            // skipped question leaves no file behind.
            std::vector<std::pair<std::string, std::string>> files;
            for (std::size_t i = 0; i < answers.size(); ++i) {
                const std::string name = PictureName(TextOf(answers[i]));
                const xmlNode* file = nullptr;
                // An answer may carry several files, and the one named in the image address is
                // taken; if the name repeats, the last one wins.
                for (const xmlNode* f : Children(answers[i], "file"))
                    if (Attribute(f, "name") == name) file = f;
                if (!file) throw ESkipQuestion("рисунок " + name + " не вложен в файл");
                const std::string b64 = Content(file);
                // Decoded data is shorter than its base64 text, so a buffer of the text's size is
                // enough, and the true length arrives in `len`. Blanks and line breaks are ignored
                // because base64 is often wrapped; other foreign characters make the call fail.
                std::string bytes(b64.size(), '\0');
                std::size_t len = 0;
                if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                                      b64.data(), b64.size(), " \t\r\n", &len, nullptr,
                                      sodium_base64_VARIANT_ORIGINAL) != 0)
                    throw ESkipQuestion("рисунок " + name + " повреждён");
                bytes.resize(len);
                TPictureWriter::Check(name, bytes);
                files.emplace_back(name, std::move(bytes));
            }
            for (std::size_t i = 0; i < files.size(); ++i) {
                std::string renamed;
                // Write returns the name to store in the question, which need not be the name in
                // the file. Any text it leaves in `renamed` goes to the report.
                q.Answers[static_cast<std::int64_t>(i)] =
                    pictures.Write(files[i].first, files[i].second, renamed);
                if (!renamed.empty()) report.push_back(QuestionNote(number, renamed));
            }
        } else {
            if (answers.size() > 5) throw ESkipQuestion("больше пяти вариантов ответа");
            q.Type = qtSelectText;
            for (const xmlNode* a : answers) {
                const std::string text = ToPacketText(PlainText(a, number, report));
                // A blank option skips the question instead of being left out: removing it would
                // shift the later options, and `right` would then point at the wrong one.
                if (text.empty()) throw ESkipQuestion("пустой вариант ответа");
                q.Answers.Append(text);
            }
            q.Count = q.Answers.Length();
        }
        q.RightAnswer = std::to_string(right);
    } else if (type == "shortanswer") {
        q.Type = qtCompletion;
        if (Trim(Content(Child(node, "usecase"))) == "1")
            report.push_back(QuestionNote(number, "регистр букв в ответе не будет учитываться"));
        std::string right;
        std::vector<std::string> others, dropped;
        for (const xmlNode* a : Children(node, "answer")) {
            // Taken as written, without HTML rendering. The first non-blank answer at 100 %
            // becomes the package's answer, further full-mark ones are gathered into a single note
            // and the rest get a note apiece.
            const std::string text = Trim(TextOf(a));
            if (text.empty()) continue;  // Moodle drops blank answers
            const int f = Fraction(a);
            if (f >= 100 && right.empty())
                right = text;
            else if (f >= 100)
                others.push_back("«" + text + "»");
            else
                dropped.push_back("«" + text + "» (оценка " + Attribute(a, "fraction") + " %)");
        }
        if (right.empty()) throw ESkipQuestion("нет ответа с полной оценкой");
        if (!others.empty()) {
            std::string list;
            for (const std::string& o : others) list += (list.empty() ? "" : ", ") + o;
            report.push_back(QuestionNote(number, "принят первый правильный ответ «" + right +
                                                      "»; другие правильные ответы не "
                                                      "переносятся: " +
                                                      list));
        }
        for (const std::string& d : dropped)
            report.push_back(QuestionNote(number, "ответ " + d + " не переносится"));
        // Unescaped only now, so the notes above quote the answer in the form it has in the Moodle
        // file.
        q.RightAnswer = ToPacketText(UnescapeShortAnswer(right));
    } else if (type == "matching") {
        q.Type = qtMatching;
        TMatchingRows rows;
        // A pair with a blank right side is dropped. A blank left side is passed on, because that
        // is how the export writes right items that belong to no row.
        for (const xmlNode* s : Children(node, "subquestion")) {
            const std::string left = ToPacketText(Trim(PlainText(s, number, report)));
            const std::string right = ToPacketText(Trim(TextOf(Child(s, "answer"))));
            if (right.empty()) continue;
            AddMatchingRow(rows, left, right);
        }
        if (rows.Left.empty()) throw ESkipQuestion("в вопросе на соответствие нет строк");
        // The number of right items is known only after all rows are in, and the kept order is
        // accepted only if it fits that number.
        const std::vector<std::size_t> shown = ShownOrder(node, rows.Right.size());
        if (!shown.empty()) {
            std::vector<std::string> right;
            // The right items are put in the shown order and the rows' references follow them.
            // With the kept order {1, 2, 0}, the item first in the file moves to index 2, so
            // `shownAt` is {2, 0, 1} and rows that pointed to 0 and 1 now point to 2 and 0.
            // Reordering `Right` without `RightOf` would change the right answers.
            std::vector<int> shownAt(shown.size());
            for (std::size_t k = 0; k < shown.size(); ++k) {
                right.push_back(rows.Right[shown[k]]);
                shownAt[shown[k]] = static_cast<int>(k);
            }
            for (int& r : rows.RightOf) r = shownAt[static_cast<std::size_t>(r)];
            rows.Right = std::move(right);
        }
        // The last argument tells whether the right items already stand in an order kept from the
        // package.
        SetMatchingRows(q, rows, !shown.empty());
    } else if (type == "ordering") {
        q.Type = qtSequence;
        // Another way of grading costs a note, as the elements and their order are still usable. A
        // question that shows a part of its elements is refused instead; a missing "selecttype",
        // "ALL" and "0" all count as showing the whole list.
        const std::string grading = Trim(Content(Child(node, "gradingtype")));
        if (!grading.empty() && grading != "ALL_OR_NOTHING")
            report.push_back(QuestionNote(number, "частичная оценка порядка не переносится"));
        const std::string select = Trim(Content(Child(node, "selecttype")));
        if (!select.empty() && select != "ALL" && select != "0")
            throw ESkipQuestion("упорядочение части элементов не переносится");
        std::vector<std::string> elements;
        for (const xmlNode* a : Children(node, "answer"))
            elements.push_back(ToPacketText(PlainText(a, number, report)));
        if (elements.empty()) throw ESkipQuestion("нет элементов");
        if (elements.size() > 8) throw ESkipQuestion("больше восьми элементов");
        if (elements.size() < 2) throw ESkipQuestion("меньше двух элементов");
        // The file lists the elements in the right order; the package shows
        // them as stored, so they are stored in the order the package showed
        // them before export or, without that, in a fixed order that gives
        // nothing away.
        SetSequenceElements(q, elements, ShownOrder(node, elements.size()));
    } else {
        throw ESkipQuestion("тип вопроса «" + type + "» не переносится");
    }
    NoteDropped(node, number, report);
    return q;
}

}  // namespace

std::string ExportMoodleXml(const TPacketInfo& packet, const std::filesystem::path& packageDir,
                            const TMoodleOptions& options, TExchangeReport& report) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
    std::string category = "$course$/top";
    // The title's segment is written even if the title is empty but there is a theme. The import
    // takes the first segment as the title, so without it the theme would come back in the title's
    // place.
    if (!packet.Title.empty() || !packet.Theme.empty())
        category += "/" + CategorySegment(packet.Title);
    if (!packet.Theme.empty()) category += "/" + CategorySegment(packet.Theme);
    // A title or theme that XML cannot hold costs the category line and a note, not the export.
    try {
        out += "  <question type=\"category\">\n    <category>" + TextElement(category) +
               "</category>\n  </question>\n";
    } catch (const ESkipQuestion& e) {
        report.push_back(std::string("Категория: ") + e.what());
    }
    TCaseInsensitiveResolver pictures;
    int written = 0;
    std::string group;  // the category the questions now go under: the package's
    for (int i = 0; i < packet.Questions.Length(); ++i) {
        try {
            // The question is built before its category line is written, so a skipped question
            // does not open a category with nothing in it.
            std::string question = ExportQuestion(packet.Questions[i], i + 1, packageDir, options,
                                                  packet.Settings.ShuffleOptions, pictures, report);
            // Groups are subcategories of the package's category, begun where
            // the group changes, so the questions keep their order.
            if (const std::string next = QuestionGroup(packet.Questions[i]); next != group) {
                // The path starts from the package's category and not from the previous group, so
                // groups do not nest in one another. For groups "", A, A, "" two lines are
                // written: one before the first A and one that returns to the package's category,
                // as an empty group adds no segment.
                std::string path = category;
                if (!next.empty()) path += "/" + CategorySegment(next);
                out += "  <question type=\"category\">\n    <category>" + TextElement(path) +
                       "</category>\n  </question>\n";
                group = next;
            }
            out += question;
            ++written;
        } catch (const ESkipQuestion& e) {
            report.push_back(QuestionNote(i + 1, std::string(e.what()) + "; вопрос пропущен"));
        }
    }
    if (written == 0) NothingToExport(packet, "Moodle XML", "");
    if (!packet.Settings.Draw.empty())
        report.push_back(
            "Сколько вопросов выбирать из групп, Moodle XML не переносит: группы стали "
            "категориями, случайные вопросы из них задаются в тесте Moodle");
    return out + "</quiz>\n";
}

namespace {

// The encoding named in the XML declaration, "" when there is none.
std::string DeclaredEncoding(const std::string& xml) {
    // The declaration has to stand at the very start, after an optional three-byte mark. If its
    // end is not found, the first 200 bytes are searched instead. Either kind of quote is accepted
    // and the closing one has to match, so encoding='utf-8' gives "utf-8".
    std::size_t start = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (xml.compare(start, 5, "<?xml") != 0) return {};
    const std::size_t end = xml.find("?>", start);
    const std::string declaration = xml.substr(start, end == std::string::npos ? 200 : end - start);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos) return {};
    const std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string::npos) return {};
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string::npos) return {};
    return declaration.substr(quote + 1, close - quote - 1);
}

}  // namespace

// Problems with the file as a whole throw EDamagedFile before any picture is written; problems
// with one question are noted and the rest goes on. The checks run from the most specific reason
// to the most general, so that the user is told about the encoding and not just that the XML is
// broken.
TPacketInfo ImportMoodleXml(const std::string& xml, const std::filesystem::path& pictureDir,
                            TExchangeReport& report, const TMoodleImport& how) {
    // Moodle reads its question files as UTF-8 only; a file saved in another
    // encoding is refused with that reason, not as "not Moodle XML".
    const std::string encoding = DeclaredEncoding(xml);
    // Compared in lower case, while the message quotes the name as the file has it. A file that
    // names no encoding goes on to the check of its bytes.
    const std::string lowered = LowerAscii(encoding);
    if (!encoding.empty() && lowered != "utf-8" && lowered != "utf8")
        throw EDamagedFile("Файл записан в кодировке " + encoding +
                           ", а вопросы в формате Moodle XML читаются только в кодировке UTF-8. "
                           "Сохраните файл в UTF-8 и импортируйте его снова");
    // The declaration can say UTF-8 while the bytes are something else, or be absent, so the text
    // itself is checked as well.
    if (!IsUtf8Text(xml))
        throw EDamagedFile(
            "Файл не в кодировке UTF-8, а вопросы в формате Moodle XML читаются "
            "только в ней. Сохраните файл в UTF-8 и импортируйте его снова");
    // Pictures make long text nodes, hence XML_PARSE_HUGE; that lifts the
    // parser's guard against entity expansion as well, and a question bank
    // never declares entities, so a file that does is refused.
    if (xml.find("<!ENTITY") != std::string::npos)
        throw EDamagedFile(
            "Файл не является вопросами в формате Moodle XML: он объявляет "
            "сущности (<!ENTITY>)");
    // The encoding is passed to the parser explicitly, as it has been settled above. NONET keeps
    // libxml from fetching anything over the network, and NOERROR and NOWARNING keep it from
    // printing messages; a file that is not well-formed shows up as a null document.
    std::unique_ptr<xmlDoc, TDocFree> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "quiz.xml", "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        throw EDamagedFile(
            "Файл не является вопросами в формате Moodle XML: это не XML "
            "или XML с ошибкой");
    if (!Named(root, "quiz"))
        throw EDamagedFile(
            "Файл не является вопросами в формате Moodle XML: в нём нет "
            "элемента <quiz>");
    TPacketInfo packet;
    bool haveCategory = false, categoriesNoted = false;
    std::vector<std::string> base;  // the first category: the package's title and theme
    std::string group;              // Windows-1251, for the questions that follow
    // `number` counts questions without the category elements and includes skipped ones, so the
    // numbers in the report match a teacher's count in the file.
    int number = 0, shuffled = 0, unshuffled = 0;
    const std::vector<const xmlNode*> questions = Children(root, "question");
    TPictureWriter pictures(pictureDir, how.Reserved);
    try {
        std::size_t done = 0;
        for (const xmlNode* node : questions) {
            // Progress is told how many elements are finished before the next one starts,
            // categories included, and a false answer cancels. For three elements the calls are 0,
            // 1 and 2 of 3, then 3 of 3 after the loop.
            if (how.Progress && !how.Progress(done++, questions.size())) throw EImportCancelled();
            const std::string type = Attribute(node, "type");
            if (type == "category") {
                const std::vector<std::string> segments =
                    CategoryPathSegments(TextOf(Child(node, "category")));
                if (haveCategory) {
                    bool outside = false;
                    // Later categories are turned into group names relative to the first one.
                    // `outside` is set by CategoryGroup, and the remark about merged categories is
                    // made once per file.
                    const std::string name = CategoryGroup(base, segments, outside);
                    if (outside && !categoriesNoted)
                        report.push_back("Категории после первой сведены в один пакет");
                    categoriesNoted = categoriesNoted || outside;
                    try {
                        group = ToPacketText(name);
                    } catch (const ESkipQuestion& e) {
                        report.push_back(std::string("Категория: ") + e.what());
                        // Without this the following questions would land in the previous
                        // category's group; with an empty name they belong to no group.
                        group.clear();
                    }
                    continue;
                }
                // Set before the conversion, which may throw: even if the title cannot be stored,
                // the next category has to be read as a group and not as a new title.
                haveCategory = true;
                base = segments;
                try {
                    if (segments.size() > 0) packet.Title = ToPacketText(segments[0]);
                    std::string theme;
                    // The segments after the first are joined into the theme: "Physics", "Optics",
                    // "Lenses" give the title "Physics" and the theme "Optics/Lenses". With a
                    // single segment the theme is empty.
                    for (std::size_t k = 1; k < segments.size(); ++k)
                        theme += (k > 1 ? "/" : "") + segments[k];
                    packet.Theme = ToPacketText(theme);
                } catch (const ESkipQuestion& e) {
                    report.push_back(std::string("Категория: ") + e.what());
                }
                continue;
            }
            ++number;
            try {
                TQuestProperties q = ImportQuestion(node, type, number, pictures, report);
                SetQuestionGroup(q, group);
                // Types that have no use for shuffling do not vote on the common setting; their
                // value in the file would distort the count.
                if (const TQuestionKind* kind = FindQuestionKind(q.Type);
                    kind && kind->Shuffle != TShuffleUse::None) {
                    const std::string shuffle =
                        LowerAscii(Trim(Content(Child(node, "shuffleanswers"))));
                    // Moodle's own default is to shuffle.
                    (shuffle == "false" || shuffle == "0" ? unshuffled : shuffled) += 1;
                }
                // Reached only if nothing above threw, so the packet holds no half-read question.
                packet.Questions.Append(std::move(q));
            } catch (const ESkipQuestion& e) {
                report.push_back(QuestionNote(number, std::string(e.what()) + "; вопрос пропущен"));
            }
        }
        if (how.Progress && !how.Progress(questions.size(), questions.size()))
            throw EImportCancelled();
    } catch (...) {
        // Reached on cancelling and on any error other than a skipped question, which is caught
        // inside the loop. The pictures already written belong to a package that will not exist,
        // so they are removed before the exception goes on.
        pictures.RemoveCreated();
        throw;
    }
    packet.Number = packet.Questions.Length();
    // The majority decides for the whole package: 3 shuffled against 2 unshuffled turns it on,
    // while a tie, or a file with no such questions, leaves it off.
    packet.Settings.ShuffleOptions = shuffled > unshuffled;
    if (shuffled > 0 && unshuffled > 0)
        report.push_back(std::string("Варианты перемешиваются в тесте для всех вопросов сразу: ") +
                         (shuffled > unshuffled ? "включено, как у большинства вопросов файла"
                                                : "выключено, как у большинства вопросов файла"));
    return packet;
}

}  // namespace kvelta
