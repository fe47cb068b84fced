#include "results/item_analysis.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "model/question_kind.h"
#include "results/store_sql.h"

namespace kvelta::results {

std::optional<double> Correlation(double n, double sx, double sy, double sxx, double syy,
                                  double sxy) {
    const double vx = n * sxx - sx * sx;
    const double vy = n * syy - sy * sy;
    if (n < 2 || vx <= 0 || vy <= 0) return std::nullopt;
    return (n * sxy - sx * sy) / std::sqrt(vx * vy);
}

namespace {

std::string OptionCountsSql() {
    std::string codes;
    for (const TQuestionKind& kind : QuestionKinds()) {
        if (!kind.KeyNamesEntry()) continue;
        if (!codes.empty()) codes += ", ";
        codes += std::to_string(kind.Code);
    }
    return std::string(sql::OptionCountsBeforeTypes) + codes +
           std::string(sql::OptionCountsAfterTypes);
}

// Options stay ordered as the store orders its answer texts.
void AddOptionCount(TItemStats& item, const std::string& answer, std::int64_t n) {
    auto at =
        std::lower_bound(item.Options.begin(), item.Options.end(), answer,
                         [](const auto& entry, const std::string& a) { return entry.first < a; });
    if (at != item.Options.end() && at->first == answer)
        at->second += n;
    else
        item.Options.insert(at, {answer, n});
}

// Sums over the answers of one question; the complete ones are of attempts
// that answered every question.
struct TItemSums {
    double Answers = 0, Right = 0, Rest = 0, RestSquares = 0, RightTimesRest = 0;
    double CompleteRight = 0;
};

// Sums over the answers of every attempt that answered every question, each
// such attempt once per question.
struct TTestSums {
    double Answers = 0, Total = 0, TotalSquares = 0;
};

// The numbers in a list such as " 2 5" or "0 3 1"; what is not a number in
// range [0, limit) after `shift` is passed over.
void ReadNumbers(std::string_view text, int shift, std::int32_t limit,
                 std::vector<std::int32_t>& into) {
    into.clear();
    std::int64_t value = -1;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > limit + shift) value = limit + shift;  // out of range, however long
            continue;
        }
        if (value >= 0 && value - shift >= 0 && value - shift < limit)
            into.push_back(static_cast<std::int32_t>(value - shift));
        value = -1;
    }
}

// A journal row knows no answers, only the questions it was asked and those
// it got wrong: the rest of those it was asked it got right. Each such
// attempt adds to the sums as its recorded answers would have.
void AddJournalAttempt(const std::string& askedText, const std::string& wrongText,
                       std::int32_t count, std::vector<TItemSums>& items, TTestSums& test,
                       std::vector<char>& right, std::vector<std::int32_t>& asked,
                       std::vector<std::int32_t>& wrong) {
    ReadNumbers(askedText, 0, count, asked);
    if (asked.empty())
        for (std::int32_t q = 0; q < count; ++q) asked.push_back(q);
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    ReadNumbers(wrongText, 1, count, wrong);
    for (const std::int32_t q : asked) right[static_cast<std::size_t>(q)] = 1;
    for (const std::int32_t q : wrong) right[static_cast<std::size_t>(q)] = 0;
    double total = 0;
    for (const std::int32_t q : asked) total += right[static_cast<std::size_t>(q)];
    const bool complete = static_cast<std::int32_t>(asked.size()) == count;
    for (const std::int32_t q : asked) {
        const double x = right[static_cast<std::size_t>(q)];
        const double y = total - x;
        TItemSums& item = items[static_cast<std::size_t>(q)];
        item.Answers += 1;
        item.Right += x;
        item.Rest += y;
        item.RestSquares += y * y;
        item.RightTimesRest += x * y;
        if (complete) item.CompleteRight += x;
        right[static_cast<std::size_t>(q)] = 0;
    }
    for (const std::int32_t q : wrong) right[static_cast<std::size_t>(q)] = 0;
    if (complete) {
        test.Answers += count;
        test.Total += count * total;
        test.TotalSquares += count * total * total;
    }
}

}  // namespace

TItemAnalysis AnalyseItems(TResultsStore& store, const std::string& hash) {
    TItemAnalysis analysis;
    if (auto package = store.Package(hash)) analysis.Package = std::move(*package);
    const auto count = static_cast<std::int32_t>(analysis.Package.Questions.size());
    for (std::int32_t i = 0; i < count; ++i) {
        TItemStats item;
        item.Number = i + 1;
        item.Type = analysis.Package.Questions[i].Type;
        item.Text = analysis.Package.Questions[i].Text;
        analysis.Items.push_back(std::move(item));
    }
    std::vector<TItemSums> items(static_cast<std::size_t>(count));
    TTestSums test;
    IDatabase& db = store.Database();
    InTransaction(db, [&] {
        for (const TRow& row : db.Query(sql::StateCounts, {hash})) {
            const std::string state = AsText(row[0]);
            const std::int64_t n = AsInt(row[1]);
            if (state == "finished" || state == "time_limit")
                analysis.Completed += n;
            else if (state == "interrupted")
                analysis.Interrupted += n;
            else
                analysis.Running += n;
            analysis.Resumed += AsInt(row[2]);
        }
        // Sums over the answers of the attempts that answered everything; each
        // attempt comes in them once per question, `count` times.
        for (const TRow& row : db.Query(sql::ItemSums, {hash, std::int64_t{count}})) {
            test.Answers += AsDouble(row[7]);
            test.Total += AsDouble(row[8]);
            test.TotalSquares += AsDouble(row[9]);
            const std::int64_t number = AsInt(row[0]);
            if (number < 1 || number > count) continue;
            TItemSums& item = items[static_cast<std::size_t>(number - 1)];
            item.Answers += AsDouble(row[1]);
            item.Right += AsDouble(row[2]);
            item.Rest += AsDouble(row[3]);
            item.RestSquares += AsDouble(row[4]);
            item.RightTimesRest += AsDouble(row[5]);
            item.CompleteRight += AsDouble(row[6]);
        }
        // One row at a time: a store may hold a million imported rows.
        std::vector<char> right(static_cast<std::size_t>(count), 0);
        std::vector<std::int32_t> asked, wrong;
        db.QueryEach(sql::JournalAttemptRights, {hash}, [&](TRow& row) {
            AddJournalAttempt(AsText(row[0]), AsText(row[1]), count, items, test, right, asked,
                              wrong);
        });
        for (const TRow& row : db.Query(OptionCountsSql(), {hash})) {
            const std::int64_t number = AsInt(row[0]);
            if (number < 1 || number > count) continue;
            TItemStats& item = analysis.Items[static_cast<std::size_t>(number - 1)];
            const TQuestionKind* kind = FindQuestionKind(item.Type);
            if (!kind || kind->Shape == TAnswerShape::Choice) {
                item.Options.emplace_back(AsText(row[1]), AsInt(row[2]));
                continue;
            }
            // Several options chosen at once: each option counts on its own.
            TStudentAnswer given;
            given.Text = AsText(row[1]);
            const std::vector<int> chosen = ChosenOptions(given);
            if (chosen.empty()) AddOptionCount(item, "", AsInt(row[2]));
            for (int n : chosen) AddOptionCount(item, std::to_string(n), AsInt(row[2]));
        }
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TItemSums& sums = items[i];
        TItemStats& item = analysis.Items[i];
        item.Answered = static_cast<std::int64_t>(sums.Answers);
        item.Right = static_cast<std::int64_t>(sums.Right);
        if (sums.Answers > 0) item.Facility = sums.Right / sums.Answers;
        // x is 0 or 1, so Σx² = Σx.
        item.Discrimination = Correlation(sums.Answers, sums.Right, sums.Rest, sums.Right,
                                          sums.RestSquares, sums.RightTimesRest);
    }
    if (count >= 2) {
        const double n = std::round(test.Answers / count);
        analysis.AlphaAttempts = static_cast<std::int64_t>(n);
        if (n >= 2) {
            const double sum = test.Total / count;
            const double squares = test.TotalSquares / count;
            const double totalVariance = (squares - sum * sum / n) / n;
            double itemVariance = 0;
            for (const TItemSums& sums : items) {
                const double p = sums.CompleteRight / n;
                itemVariance += p * (1 - p);
            }
            if (totalVariance > 0)
                analysis.Alpha = count / (count - 1.0) * (1 - itemVariance / totalVariance);
        }
    }
    return analysis;
}

}  // namespace kvelta::results
