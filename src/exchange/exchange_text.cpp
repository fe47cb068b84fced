#include "exchange/exchange_text.h"

#include <algorithm>
#include <charconv>

#include "model/answer_text.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

namespace kvelta {

namespace {
constexpr std::size_t MatchingRowLimit = 8;
}

std::string QuestionNote(int number, std::string_view reason) {
    return "Вопрос " + std::to_string(number) + ": " + std::string(reason);
}

std::string ToPacketText(std::string_view utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' || utf8[i] == '\n') {
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += utf8[i];
        }
    }
    try {
        return Utf8ToCp1251(text);
    } catch (const EEncodingError& e) {
        throw ESkipQuestion(e.what());
    }
}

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
    if (items.size() < MatchingRowLimit) joined += ';';
    return joined;
}

std::vector<int> SequenceOrder(const TQuestProperties& q) {
    const std::string digits = Trim(StripSpacesAndCommas(q.RightAnswer));
    const int count = std::min(q.Count, q.Answers.Length());
    if (count <= 0 || static_cast<int>(digits.size()) != count) return {};
    std::vector<int> order;
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    for (char c : digits) {
        const int n = c - '1';
        if (n < 0 || n >= count || seen[static_cast<std::size_t>(n)]) return {};
        seen[static_cast<std::size_t>(n)] = true;
        order.push_back(n);
    }
    return order;
}

TMatchingRows MatchingRows(const TQuestProperties& q) {
    TMatchingRows rows;
    if (q.Count < 2 || q.Answers.Length() < 2)
        throw ESkipQuestion("в вопросе на соответствие нет двух списков");
    rows.Left = SplitList(q.Answers[0]);
    rows.Right = SplitList(q.Answers[1]);
    std::string pieces = Trim(q.RightAnswer);
    for (std::size_t i = 0; i < rows.Left.size(); ++i) {
        const std::string piece =
            Cp1251LowerCase(StripSpacesAndCommas(Trim(CutField(pieces, ';'))));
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

void AddMatchingRow(TMatchingRows& rows, const std::string& left, const std::string& right) {
    if (left.find(';') != std::string::npos || right.find(';') != std::string::npos)
        throw ESkipQuestion("элемент списка содержит «;»");
    auto at = std::find(rows.Right.begin(), rows.Right.end(), right);
    if (at == rows.Right.end()) at = rows.Right.insert(rows.Right.end(), right);
    if (left.empty()) return;
    rows.Left.push_back(left);
    rows.RightOf.push_back(static_cast<int>(at - rows.Right.begin()));
}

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

std::vector<std::string> CategoryPathSegments(const std::string& path) {
    std::vector<std::string> segments(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            segments.back() += '/';
            ++i;
        } else if (path[i] == '/') {
            segments.emplace_back();
        } else {
            segments.back() += path[i];
        }
    }
    if (!segments.empty() && segments.front().starts_with('$')) segments.erase(segments.begin());
    if (!segments.empty() && segments.front() == "top") segments.erase(segments.begin());
    std::erase_if(segments, [](const std::string& s) { return Trim(s).empty(); });
    return segments;
}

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
    return std::string(buffer, result.ptr);
}

}  // namespace kvelta
