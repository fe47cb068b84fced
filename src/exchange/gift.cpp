#include "exchange/gift.h"

#include <algorithm>
#include <cctype>

#include "model/answer_text.h"
#include "platform/cp1251.h"

namespace kvelta {

namespace {

constexpr std::string_view Special = "~=#{}:\\";

// Index of the first `c` at or after `from` that no backslash escapes.
std::size_t FindUnescaped(const std::string& s, char c, std::size_t from = 0) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == c) return i;
    }
    return std::string::npos;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string CategoryPathSegment(const std::string& utf8, bool& blanked) {
    std::string out;
    for (char c : utf8) {
        // The category is one line: a line break in a title would end it
        // and put the rest into the first question's text.
        const bool control = static_cast<unsigned char>(c) < 0x20;
        blanked = blanked || control;
        out += control ? ' ' : c;
        if (c == '/') out += '/';
    }
    return out;
}

std::string Text(const std::string& cp1251) { return GiftEscape(Cp1251ToUtf8(cp1251)); }

// A choice or short answer beginning with "%" would be read back as a weight
// "%n%"; an explicit weight in front keeps it the answer's text.
std::string Answer(char marker, const std::string& text) {
    const bool weightLike = Trim(text).starts_with('%');
    return std::string("\t") + marker + (weightLike ? (marker == '=' ? "%100%" : "%0%") : "") +
           text + "\n";
}

std::string ExportQuestion(const TQuestProperties& q, int number, TExchangeReport& report) {
    const int count = std::min(q.Count, q.Answers.Length());
    std::string body;
    switch (q.Type) {
        case qtSelectText: {
            const std::string right = Trim(q.RightAnswer);
            int r = 0;
            for (char c : right)
                r = std::isdigit(static_cast<unsigned char>(c)) && r < 100 ? r * 10 + (c - '0')
                                                                           : -1;
            if (r < 1 || r > count)
                throw ESkipQuestion("правильный ответ не указывает ни на один вариант");
            for (int i = 0; i < count; ++i)
                body += Answer(i + 1 == r ? '=' : '~', Text(q.Answers[i]));
            break;
        }
        case qtSelectPicture:
            throw ESkipQuestion("выбор из картинок в GIFT не переносится");
        case qtCompletion: {
            // Checking trims the answer too, so a blank one is no answer GIFT can hold.
            const std::string right = Trim(q.RightAnswer);
            if (right.empty()) throw ESkipQuestion("пустой правильный ответ");
            body = Answer('=', EscapeShortAnswer(Text(right)));
            break;
        }
        case qtMatching: {
            const TMatchingRows rows = MatchingRows(q);
            for (std::size_t i = 0; i < rows.Left.size(); ++i)
                body += "\t=" + Text(rows.Left[i]) + " -> " +
                        Text(rows.Right[static_cast<std::size_t>(rows.RightOf[i])]) + "\n";
            if (std::any_of(rows.Right.begin(), rows.Right.end(), [&](const std::string& item) {
                    const auto at =
                        std::find(rows.Right.begin(), rows.Right.end(), item) - rows.Right.begin();
                    return std::find(rows.RightOf.begin(), rows.RightOf.end(), at) ==
                           rows.RightOf.end();
                }))
                report.push_back(
                    QuestionNote(number, "элементы правого списка без пары не переносятся"));
            break;
        }
        case qtSequence: {
            const std::vector<int> order = SequenceOrder(q);
            if (order.empty())
                throw ESkipQuestion("правильный порядок не записан номерами элементов");
            std::vector<int> position(order.size());
            for (std::size_t k = 0; k < order.size(); ++k)
                position[static_cast<std::size_t>(order[k])] = static_cast<int>(k) + 1;
            for (int i = 0; i < count; ++i)
                body += "\t=" + Text(q.Answers[i]) + " -> " +
                        std::to_string(position[static_cast<std::size_t>(i)]) + "\n";
            report.push_back(QuestionNote(
                number, "последовательность записана как соответствие «элемент -> место»"));
            break;
        }
        default:
            throw ESkipQuestion("неизвестный тип вопроса " + std::to_string(q.Type));
    }
    if (!q.HelpFile.empty()) report.push_back(QuestionNote(number, "подсказка не переносится"));
    // A text that begins like a comment ("//") or a format ("[html]") would be
    // read back as one; a format of its own in front keeps it a text.
    const std::string text = Text(q.Question);
    const std::string start = Trim(text);
    const bool guard = start.starts_with("//") || start.starts_with('[');
    return (guard ? "[plain]" : "") + text + " {\n" + body + "}\n\n";
}

// An answer token: marker '=' or '~', its text before any feedback, and a
// "%n%" weight when given. Whole is the text with the weight still in front:
// matching rows have no weights, so "%1%" there is text.
struct TToken {
    char Marker;
    std::string Text;
    std::string Percent;
    std::string Whole;
};

std::vector<TToken> Tokens(const std::string& body, int number, TExchangeReport& report) {
    std::vector<TToken> tokens;
    bool feedback = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            if (!tokens.empty()) tokens.back().Text += body.substr(i, 2);
            ++i;
            continue;
        }
        if (c == '=' || c == '~') {
            tokens.push_back({c, "", "", ""});
            continue;
        }
        if (tokens.empty()) continue;
        if (c == '#') feedback = true;
        tokens.back().Text += c;
    }
    if (feedback) report.push_back(QuestionNote(number, "отзывы к ответам не переносятся"));
    for (TToken& t : tokens) {
        const std::size_t hash = FindUnescaped(t.Text, '#');
        if (hash != std::string::npos) t.Text.resize(hash);
        std::string trimmed = Trim(t.Text);
        t.Whole = trimmed;
        if (trimmed.starts_with('%')) {
            const std::size_t end = trimmed.find('%', 1);
            if (end != std::string::npos) {
                t.Percent = trimmed.substr(1, end - 1);
                trimmed = trimmed.substr(end + 1);
            }
        }
        t.Text = Trim(trimmed);
    }
    return tokens;
}

TQuestProperties ImportQuestion(std::string block, int number, TExchangeReport& report) {
    block = Trim(block);
    if (block.starts_with("::")) {
        const std::size_t end = block.find("::", 2);
        if (end != std::string::npos) block = Trim(block.substr(end + 2));
    }
    // Noted only once the question is imported: a skipped one has a better reason.
    std::string markupNote;
    if (block.starts_with('[')) {
        const std::size_t end = block.find(']');
        const std::string format = block.substr(1, end == std::string::npos ? 0 : end - 1);
        if (format == "html" || format == "markdown")
            markupNote = QuestionNote(
                number, "разметка [" + format + "] не переносится, взят текст как есть");
        if (end != std::string::npos) block = Trim(block.substr(end + 1));
    }
    const std::size_t open = FindUnescaped(block, '{');
    const std::size_t close = open == std::string::npos ? open : FindUnescaped(block, '}', open);
    if (open == std::string::npos || close == std::string::npos)
        throw ESkipQuestion("нет ответов в фигурных скобках");
    if (!Trim(block.substr(close + 1)).empty())
        throw ESkipQuestion("вопрос с пропуском внутри текста не переносится");
    const std::string body = block.substr(open + 1, close - open - 1);
    const std::string trimmedBody = Upper(Trim(body.substr(0, FindUnescaped(body, '#'))));
    if (trimmedBody.empty() && Trim(body).empty())
        throw ESkipQuestion("вопрос-эссе не переносится");
    if (trimmedBody == "T" || trimmedBody == "F" || trimmedBody == "TRUE" || trimmedBody == "FALSE")
        throw ESkipQuestion("вопрос «верно/неверно» не переносится");
    if (Trim(body).starts_with('#')) throw ESkipQuestion("числовой вопрос не переносится");

    TQuestProperties q;
    q.Weight = 1.0f;
    q.Question = ToPacketText(GiftUnescape(Trim(block.substr(0, open))));
    const std::vector<TToken> tokens = Tokens(body, number, report);
    if (tokens.empty()) throw ESkipQuestion("нет ответов");
    const bool matching = std::any_of(tokens.begin(), tokens.end(), [](const TToken& t) {
        return t.Whole.find("->") != std::string::npos;
    });
    const bool choice =
        std::any_of(tokens.begin(), tokens.end(), [](const TToken& t) { return t.Marker == '~'; });
    if (matching) {
        q.Type = qtMatching;
        TMatchingRows rows;
        for (const TToken& t : tokens) {
            const std::size_t arrow = t.Whole.find("->");
            if (t.Marker != '=' || arrow == std::string::npos)
                throw ESkipQuestion("строка соответствия без «->»");
            const std::string left = ToPacketText(GiftUnescape(Trim(t.Whole.substr(0, arrow))));
            const std::string right = ToPacketText(GiftUnescape(Trim(t.Whole.substr(arrow + 2))));
            if (right.empty()) throw ESkipQuestion("строка соответствия без правой части");
            AddMatchingRow(rows, left, right);
        }
        if (rows.Left.empty()) throw ESkipQuestion("в вопросе на соответствие нет строк");
        SetMatchingRows(q, rows);
    } else if (choice) {
        q.Type = qtSelectText;
        int right = 0;
        bool partial = false;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const TToken& t = tokens[i];
            const bool full = (t.Marker == '=' && t.Percent.empty()) || t.Percent == "100";
            if (full) {
                if (right)
                    throw ESkipQuestion("вопрос с несколькими правильными ответами не переносится");
                right = static_cast<int>(i) + 1;
            } else if (!t.Percent.empty() && t.Percent != "0") {
                partial = true;
            }
            const std::string text = ToPacketText(GiftUnescape(t.Text));
            if (text.empty()) throw ESkipQuestion("пустой вариант ответа");
            q.Answers.Append(text);
        }
        if (!right) throw ESkipQuestion("нет ответа с полной оценкой");
        if (q.Answers.Length() > 5) throw ESkipQuestion("больше пяти вариантов ответа");
        if (partial)
            report.push_back(QuestionNote(number, "частичные оценки ответов не переносятся"));
        q.Count = q.Answers.Length();
        q.RightAnswer = std::to_string(right);
    } else {
        q.Type = qtCompletion;
        if (tokens.size() > 1)
            report.push_back(QuestionNote(number, "принят только первый правильный ответ"));
        // Trimmed once more after unescaping: a "\n" at either end is a blank
        // only then, and checking and the export ignore blanks at the ends.
        q.RightAnswer = Trim(ToPacketText(UnescapeShortAnswer(GiftUnescape(tokens.front().Text))));
        if (q.RightAnswer.empty()) throw ESkipQuestion("пустой ответ");
    }
    if (!markupNote.empty()) report.push_back(markupNote);
    return q;
}

}  // namespace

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

std::string GiftUnescape(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\\' && i + 1 < utf8.size()) {
            const char next = utf8[++i];
            if (next == 'n')
                out += '\n';
            else if (Special.find(next) != std::string_view::npos)
                out += next;
            else
                out += std::string("\\") + next;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string ExportGift(const TPacketInfo& packet, TExchangeReport& report) {
    std::string out;
    if (!packet.Title.empty() || !packet.Theme.empty()) {
        bool blanked = false;
        out +=
            "$CATEGORY: $course$/top/" + CategoryPathSegment(Cp1251ToUtf8(packet.Title), blanked);
        if (!packet.Theme.empty())
            out += "/" + CategoryPathSegment(Cp1251ToUtf8(packet.Theme), blanked);
        out += "\n\n";
        if (blanked)
            report.push_back(
                "Переводы строк и другие управляющие символы в названии и теме пакета "
                "заменены пробелами");
    }
    bool weights = false;
    for (int i = 0; i < packet.Questions.Length(); ++i) {
        try {
            out += ExportQuestion(packet.Questions[i], i + 1, report);
            weights = weights || packet.Questions[i].Weight != 1.0f;
        } catch (const ESkipQuestion& e) {
            report.push_back(QuestionNote(i + 1, std::string(e.what()) + "; вопрос пропущен"));
        }
    }
    if (weights) report.push_back("Веса вопросов в GIFT не переносятся");
    return out;
}

TPacketInfo ImportGift(const std::string& gift, TExchangeReport& report) {
    std::string text = gift.starts_with("\xEF\xBB\xBF") ? gift.substr(3) : gift;
    TPacketInfo packet;
    bool haveCategory = false;
    std::vector<std::string> blocks(1);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        const std::string trimmed = Trim(line);
        if (trimmed.starts_with("//")) continue;
        if (trimmed.starts_with("$CATEGORY:")) {
            if (haveCategory) {
                report.push_back("Категории после первой сведены в один пакет");
                continue;
            }
            haveCategory = true;
            const std::vector<std::string> parts = CategoryPathSegments(Trim(trimmed.substr(10)));
            try {
                if (!parts.empty()) packet.Title = ToPacketText(parts[0]);
                std::string theme;
                for (std::size_t k = 1; k < parts.size(); ++k)
                    theme += (k > 1 ? "/" : "") + parts[k];
                packet.Theme = ToPacketText(theme);
            } catch (const ESkipQuestion& e) {
                report.push_back(std::string("Категория: ") + e.what());
            }
            continue;
        }
        // A blank line ends a question unless its answers are still open.
        const std::string& current = blocks.back();
        const std::size_t open = FindUnescaped(current, '{');
        const bool inside =
            open != std::string::npos && FindUnescaped(current, '}', open) == std::string::npos;
        if (trimmed.empty() && !inside) {
            if (!Trim(current).empty()) blocks.emplace_back();
            continue;
        }
        blocks.back() += line + "\n";
    }
    int number = 0;
    for (const std::string& block : blocks) {
        if (Trim(block).empty()) continue;
        ++number;
        try {
            packet.Questions.Append(ImportQuestion(block, number, report));
        } catch (const ESkipQuestion& e) {
            report.push_back(QuestionNote(number, std::string(e.what()) + "; вопрос пропущен"));
        }
    }
    packet.Number = packet.Questions.Length();
    return packet;
}

}  // namespace kvelta
