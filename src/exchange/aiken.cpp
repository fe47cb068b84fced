/*
 * Turns Aiken text into a question packet and a packet back into Aiken text. Reading starts with
 * bytes that AikenText brings to UTF-8; LooksLikeAiken can then tell the format, and ImportAiken
 * walks the text line by line, holding one open question until its answer line closes it. Writing
 * goes the other way in ExportAiken, which applies the same line tests, so a question whose text
 * would be read back as an option or an answer line is left out. In both directions a question
 * that cannot be carried over raises ESkipQuestion, which is caught within that question and
 * becomes a note in the report, so the rest go on.
 */
#include "exchange/aiken.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "model/answer_text.h"
#include "model/question_kind.h"
#include "platform/cp1251.h"

namespace kvelta {

namespace {

// Picks the length of the UTF-8 sequence from the size of the code point and spreads its bits, six
// to each trailing byte. For example 0x416 takes two bytes: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 =
// 0x96. Surrogates are not checked here; FromUtf16 replaces them before calling.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Expects the byte order mark to be cut off already; `little` says which byte of a unit comes
// first. An odd last byte is dropped, since the loop needs two bytes for a unit.
std::string FromUtf16(std::string_view bytes, bool little) {
    std::string out;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? (a | (b << 8)) : ((a << 8) | b);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        // A high surrogate is joined with the next unit only when that unit is whole and is a low
        // surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step
        // of i keeps the low half from being read again.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A joined pair is at least 0x10000 by now, so what still lies in this range is an
        // unpaired half. It has no valid UTF-8 form and becomes the replacement character.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

// Moodle's line rules: a line is an option when it begins with a Latin
// capital and ")" or "."; an answer line begins with "ANSWER:".
bool IsOption(std::string_view line) {
    return line.size() >= 2 && line[0] >= 'A' && line[0] <= 'Z' &&
           (line[1] == ')' || line[1] == '.');
}
bool IsAnswerLine(std::string_view line) { return line.starts_with("ANSWER:"); }

// The question being collected by ImportAiken. Options are kept by position; the letters they had
// in the file are not stored.
struct TOpenQuestion {
    int Number;
    std::string Text;
    std::vector<std::string> Options;
};

}  // namespace

bool LooksLikeAiken(std::string_view text) {
    // One opening brace anywhere rules Aiken out, even when an answer line is present.
    if (text.find('{') != std::string_view::npos) return false;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        // Blanks before the keyword are passed over because ImportAiken trims its lines too. The
        // test is case-sensitive: "Answer:" does not count.
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (IsAnswerLine(line)) return true;
        from = end + 1;
    }
    return false;
}

// The order of the tests matters: the marks of UTF-16 are looked for first, and Windows-1251 is
// the fallback that takes whatever failed the UTF-8 test. A UTF-8 mark is removed before that
// test, so it does not reach the first question in either case.
std::string AikenText(std::string_view bytes, std::string& encoding) {
    if (bytes.starts_with("\xFF\xFE")) {
        encoding = "UTF-16";
        return FromUtf16(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        encoding = "UTF-16";
        return FromUtf16(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (IsUtf8Text(bytes)) {
        encoding = "UTF-8";
        return std::string(bytes);
    }
    // Windows-1251 Cyrillic is never well-formed UTF-8 beyond a few letters.
    encoding = "Windows-1251";
    return Cp1251ToUtf8(bytes);
}

// Works as a small state machine around `open`: a plain line opens a question, options are added
// to it, and an answer line checks it and moves it into the packet. Problems with the content go
// to the report; a refusal from `progress` throws EImportCancelled and ends the whole import.
TPacketInfo ImportAiken(const std::string& utf8, TExchangeReport& report,
                        const TImportProgress& progress) {
    TPacketInfo packet;
    std::optional<TOpenQuestion> open;
    int number = 0, lineNumber = 0;
    // `lines` counts separators for the progress total, plus one for the piece after the last of
    // them. CR LF counts as two here but ends one line below, so the total is an upper bound that
    // `done` does not exceed.
    std::size_t lines = 0, done = 0;
    if (progress)
        for (char c : utf8) lines += c == '\n' || c == '\r';
    auto line = [&](std::string_view raw) {
        // Counted before anything is passed over, so the numbers in the notes match the lines of
        // the file, blank ones included.
        ++lineNumber;
        if (progress && !progress(++done, lines + 1)) throw EImportCancelled();
        const std::string text = Trim(raw);
        if (text.size() < 2) return;  // Moodle passes over such lines
        const std::string where = "Строка " + std::to_string(lineNumber) + ": ";
        if (IsOption(text)) {
            if (!open) {
                report.push_back(where + "вариант ответа вне вопроса пропущен");
                return;
            }
            // The letter is cut off and not compared with the position. After "A) x" and "C) y",
            // the answer B names y. A bare "A)" gives an empty option, which is refused when the
            // answer line arrives.
            open->Options.push_back(Trim(text.substr(2)));
            return;
        }
        if (IsAnswerLine(text)) {
            if (!open) {
                report.push_back(where + "строка ANSWER вне вопроса пропущена");
                return;
            }
            // The question is taken out and `open` is cleared before any check, so a refused
            // question cannot collect the options of the next one or be reported twice.
            const TOpenQuestion q = std::move(*open);
            open.reset();
            try {
                if (q.Options.size() < 2) throw ESkipQuestion("меньше двух вариантов ответа");
                const std::string letter = Trim(text.substr(7)).substr(0, 1);
                // Only the first character after the colon is used, turned into a zero-based
                // index: "ANSWER: B" gives 1 and is stored below as "2". Nothing after the colon
                // gives -1, which the range check refuses.
                const int right = letter.empty() ? -1 : letter[0] - 'A';
                if (right < 0 || right >= static_cast<int>(q.Options.size()))
                    throw ESkipQuestion("ответ «" + letter + "» не называет ни один вариант");
                if (q.Options.size() > 5) throw ESkipQuestion("больше пяти вариантов ответа");
                TQuestProperties p;
                p.Type = qtSelectText;
                p.Weight = 1.0f;
                p.Question = ToPacketText(q.Text);
                for (const std::string& o : q.Options) {
                    if (o.empty()) throw ESkipQuestion("пустой вариант ответа");
                    p.Answers.Append(ToPacketText(o));
                }
                p.Count = p.Answers.Length();
                p.RightAnswer = std::to_string(right + 1);
                // Appended last, after everything that may throw, so a skipped question leaves
                // nothing behind in the packet.
                packet.Questions.Append(p);
            } catch (const ESkipQuestion& e) {
                report.push_back(
                    QuestionNote(q.Number, std::string(e.what()) + "; вопрос пропущен"));
            }
            return;
        }
        // A plain line never continues the previous one. A question text spread over two lines
        // therefore has its first line reported as a question without an answer, and the second
        // line becomes the question.
        if (open)
            report.push_back(QuestionNote(
                open->Number, "нет строки ANSWER до следующего вопроса; вопрос пропущен"));
        // The number grows for each question begun, skipped ones included, so notes refer to the
        // order in the file and not to positions in the packet.
        open = TOpenQuestion{++number, text, {}};
    };
    // Moodle ends a line at LF and at CR alike.
    std::size_t from = 0;
    // Runs one step past the end so that a last line without a line break is delivered too. In
    // "a\r\nb" the CR ends "a", the LF is jumped over, and `from` becomes 3, the start of "b".
    for (std::size_t i = 0; i <= utf8.size(); ++i) {
        if (i < utf8.size() && utf8[i] != '\n' && utf8[i] != '\r') continue;
        line(std::string_view(utf8).substr(from, i - from));
        if (i + 1 < utf8.size() && utf8[i] == '\r' && utf8[i + 1] == '\n') ++i;
        from = i + 1;
    }
    if (open)
        report.push_back(
            QuestionNote(open->Number, "нет строки ANSWER в конце файла; вопрос пропущен"));
    packet.Number = packet.Questions.Length();
    return packet;
}

std::string ExportAiken(const TPacketInfo& packet, TExchangeReport& report) {
    std::string out;
    bool weights = false, blankEnds = false;
    int written = 0;
    for (int i = 0; i < packet.Questions.Length(); ++i) {
        const TQuestProperties& q = packet.Questions[i];
        const int number = i + 1;
        try {
            const TQuestionKind* kind = FindQuestionKind(q.Type);
            // An unknown type, or a kind with an empty refusal text, gets the general reason;
            // otherwise the kind supplies its own.
            if (!kind || kind->Aiken.Form != TExchangeForm::TextChoice)
                throw ESkipQuestion(kind && *kind->Aiken.Refusal
                                        ? kind->Aiken.Refusal
                                        : "Aiken переносит только выбор из текста");
            // Count may differ from the number of stored answers; the smaller one keeps the
            // indexing of Answers below in range.
            const int count = std::min(q.Count, q.Answers.Length());
            const std::string rightText = Trim(q.RightAnswer);
            // Reads a one-based number. "12" gives 12, an empty text stays 0, and "2,3" goes 2,
            // then -1, then -10 + 3 = -7, so the range check refuses both the empty text and the
            // list.
            int right = 0;
            for (char c : rightText)
                right = std::isdigit(static_cast<unsigned char>(c)) && right < 100
                            ? right * 10 + (c - '0')
                            : -1;
            if (right < 1 || right > count)
                throw ESkipQuestion("правильный ответ не указывает ни на один вариант");
            // Trimming comes before the search for line breaks, so a break at either end is
            // forgiven and only one inside the text refuses the question.
            auto oneLine = [](const std::string& cp1251, const char* what) {
                const std::string utf8 = Trim(Cp1251ToUtf8(cp1251));
                if (utf8.find_first_of("\r\n") != std::string::npos)
                    throw ESkipQuestion(std::string(what) + " в несколько строк Aiken не вмещает");
                return utf8;
            };
            const std::string text = oneLine(q.Question, "текст вопроса");
            // Moodle passes over a line shorter than two bytes and reads a
            // line like "B) ..." or "ANSWER: ..." as what it looks like.
            if (text.size() < 2) throw ESkipQuestion("текст вопроса короче двух знаков");
            if (IsOption(text) || IsAnswerLine(text))
                throw ESkipQuestion(
                    "текст вопроса начинается как вариант ответа или строка ANSWER");
            // The question is built apart from `out` and added only when complete, because a later
            // option may still throw.
            std::string body = text + "\n";
            char letter = 'A';
            char rightLetter = 0;
            for (int k = 0; k < count; ++k) {
                const std::string option = oneLine(q.Answers[k], "вариант ответа");
                if (option.empty()) throw ESkipQuestion("пустой вариант ответа");
                // `right` lies between 1 and count, so some k matches and rightLetter is set by
                // the end of the loop.
                if (k + 1 == right) rightLetter = letter;
                body += std::string(1, letter) + ") " + option + "\n";
                ++letter;
                blankEnds = blankEnds || Trim(q.Answers[k]) != q.Answers[k];
            }
            if (count < 2)
                throw ESkipQuestion(
                    "меньше двух вариантов ответа: Moodle такой вопрос не принимает");
            blankEnds = blankEnds || Trim(q.Question) != q.Question;
            out += body + "ANSWER: " + std::string(1, rightLetter) + "\n\n";
            ++written;
            // Set only once the question has been written, so the weight of a skipped question
            // does not cause the note below.
            weights = weights || q.Weight != 1.0f;
            if (!q.HelpFile.empty())
                report.push_back(QuestionNote(number, "подсказка не переносится"));
        } catch (const ESkipQuestion& e) {
            report.push_back(QuestionNote(number, std::string(e.what()) + "; вопрос пропущен"));
        }
    }
    if (written == 0)
        NothingToExport(packet, "Aiken",
                        "Aiken переносит только выбор из текста с вариантами в одну строку");
    // Weights and trimmed blanks are noted once for the whole packet, not for each question.
    if (weights) report.push_back("Веса вопросов в Aiken не переносятся");
    if (blankEnds)
        report.push_back(
            "Пробелы в начале и в конце текстов не переносятся: Moodle их отбрасывает");
    return out;
}

}  // namespace kvelta
