/*
 * Renders the analysis of one package as a ready HTML section: a summary, a table with a row per
 * question and a closing legend. The page is one string grown by concatenation. Title, hash,
 * question text and answers pass through HtmlEscape, while the helpers return finished HTML that
 * is inserted as it is.
 */
#include "report/item_analysis_html.h"

#include <cstdio>

#include "model/question_kind.h"
#include "report/class_report.h"

namespace kvelta {

namespace {

// The decimal point becomes the Russian comma after formatting: 0.256 with two digits gives
// "0,26".
std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string result = text;
    for (char& c : result)
        if (c == '.') c = ',';
    return result;
}

// A percent value is a share of 1 and ignores `digits`: 0.456 gives "46&nbsp;%". No value gives a
// dash, which keeps it apart from a real zero.
std::string OrDash(const std::optional<double>& value, int digits, bool percent = false) {
    if (!value) return "—";
    return percent ? Fixed(*value * 100, 0) + "&nbsp;%" : Fixed(*value, digits);
}

// Empty for an unknown kind or one whose entries are neither options nor pictures. An empty answer
// counts those who chose nothing: "" with 2, then "3" with 5, gives "не выбран: 2; вариант 3: 5".
std::string Options(const results::TItemStats& item) {
    const TQuestionKind* kind = FindQuestionKind(item.Type);
    if (!kind || (kind->Entries != TEntryUse::Options && kind->Entries != TEntryUse::Pictures))
        return "";
    std::string text;
    for (const auto& [answer, n] : item.Options) {
        if (!text.empty()) text += "; ";
        text += (answer.empty() ? std::string("не выбран") : "вариант " + HtmlEscape(answer)) +
                ": " + std::to_string(n);
    }
    return text;
}

}  // namespace

std::string ItemAnalysisHtml(const results::TItemAnalysis& a) {
    std::string html =
        "<section class=\"items\">\n<h2>Анализ заданий: " + HtmlEscape(a.Package.Title) +
        "</h2>\n<p>Пакет " + HtmlEscape(a.Package.Hash.substr(0, 12)) +
        "…; завершённых попыток: " + std::to_string(a.Completed) +
        "; прерванных: " + std::to_string(a.Interrupted) +
        "; незавершённых (идут или оборваны): " + std::to_string(a.Running) +
        "; продолженных после сбоя: " + std::to_string(a.Resumed) +
        ".</p>\n<p>Альфа Кронбаха: " + OrDash(a.Alpha, 2) + " (по " +
        std::to_string(a.AlphaAttempts) +
        " попыткам, ответившим на все вопросы).</p>\n"
        "<table>\n<thead><tr><th>№</th><th>Вопрос</th><th>Ответов</th>"
        "<th>Лёгкость</th><th>Различение</th><th>Выбор вариантов</th></tr>"
        "</thead>\n<tbody>\n";
    // The cells follow the order of the header above; a column added or moved must change in both.
    for (const results::TItemStats& item : a.Items) {
        html += "<tr><td>" + std::to_string(item.Number) + "</td><td>" + HtmlEscape(item.Text) +
                "</td><td>" + std::to_string(item.Answered) + "</td><td>" +
                OrDash(item.Facility, 0, true) + "</td><td>" + OrDash(item.Discrimination, 2) +
                "</td><td>" + Options(item) + "</td></tr>\n";
    }
    html +=
        "</tbody>\n</table>\n<p>Лёгкость — доля верных ответов; различение — корреляция "
        "вопроса с остальной частью теста (ниже 0,2 — вопрос плохо отделяет знающих от "
        "незнающих).</p>\n</section>\n";
    return html;
}

}  // namespace kvelta
