#include "results/item_analysis.h"

#include <cmath>

#include "results/store_sql.h"

namespace kvelta::results {

std::optional<double> Correlation(double n, double sx, double sy, double sxx, double syy,
                                  double sxy) {
    const double vx = n * sxx - sx * sx;
    const double vy = n * syy - sy * sy;
    if (n < 2 || vx <= 0 || vy <= 0) return std::nullopt;
    return (n * sxy - sx * sy) / std::sqrt(vx * vy);
}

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
        double completeAnswers = 0, totalSum = 0, totalSquares = 0;
        std::vector<double> completeRight;
        for (const TRow& row : db.Query(sql::ItemSums, {hash, std::int64_t{count}})) {
            completeRight.push_back(AsDouble(row[6]));
            completeAnswers += AsDouble(row[7]);
            totalSum += AsDouble(row[8]);
            totalSquares += AsDouble(row[9]);
            const std::int64_t number = AsInt(row[0]);
            if (number < 1 || number > count) continue;
            TItemStats& item = analysis.Items[static_cast<std::size_t>(number - 1)];
            const double n = AsDouble(row[1]);
            const double sx = AsDouble(row[2]);
            item.Answered = AsInt(row[1]);
            item.Right = AsInt(row[2]);
            if (n > 0) item.Facility = sx / n;
            // x is 0 or 1, so Σx² = Σx.
            item.Discrimination =
                Correlation(n, sx, AsDouble(row[3]), sx, AsDouble(row[4]), AsDouble(row[5]));
        }
        for (const TRow& row : db.Query(sql::OptionCounts, {hash})) {
            const std::int64_t number = AsInt(row[0]);
            if (number < 1 || number > count) continue;
            analysis.Items[static_cast<std::size_t>(number - 1)].Options.emplace_back(
                AsText(row[1]), AsInt(row[2]));
        }
        if (count >= 2) {
            const double n = std::round(completeAnswers / count);
            analysis.AlphaAttempts = static_cast<std::int64_t>(n);
            if (n >= 2) {
                const double sum = totalSum / count;
                const double squares = totalSquares / count;
                const double totalVariance = (squares - sum * sum / n) / n;
                double itemVariance = 0;
                for (const double right : completeRight) {
                    const double p = right / n;
                    itemVariance += p * (1 - p);
                }
                if (totalVariance > 0)
                    analysis.Alpha = count / (count - 1.0) * (1 - itemVariance / totalVariance);
            }
        }
    });
    return analysis;
}

}  // namespace kvelta::results
