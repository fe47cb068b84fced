#include "shell/statistics_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "report/store_report.h"
#include "results/attempt_recorder.h"
#include "results/database.h"
#include "results/results_store.h"
#include "shell/sealed_package_commands.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/wait_cursor.h"

namespace kvelta {

namespace {

// Qt's rich-text view draws no inline SVG: it would show the charts' labels
// as loose words. The window shows each chart as a picture drawn by Qt SVG
// instead, at the screen's pixel ratio; the saved page keeps the SVG, which
// browsers draw and print sharper.
QString ChartsAsPictures(const std::string& html, QTextDocument& document, qreal pixelRatio) {
    static constexpr std::string_view Open = "<svg", Close = "</svg>";
    QString shown;
    std::size_t from = 0;
    for (int chart = 0;; ++chart) {
        const std::size_t begin = html.find(Open, from);
        const std::size_t end =
            begin == std::string::npos ? std::string::npos : html.find(Close, begin);
        if (end == std::string::npos) break;
        shown += QString::fromUtf8(html.data() + from, static_cast<qsizetype>(begin - from));
        std::string svg = html.substr(begin, end + Close.size() - begin);
        // The page's charts rely on HTML's implied namespace; a file does not.
        svg.insert(Open.size(), " xmlns=\"http://www.w3.org/2000/svg\"");
        QSvgRenderer renderer(QByteArray::fromStdString(svg));
        const QSize size = renderer.defaultSize();
        if (renderer.isValid() && !size.isEmpty()) {
            QImage picture(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(pixelRatio);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
            painter.end();
            const QString name = QStringLiteral("chart:%1").arg(chart);
            document.addResource(QTextDocument::ImageResource, QUrl(name), picture);
            // The page's line height would add 40 % of the chart below it.
            shown += QStringLiteral(
                         "<div style=\"line-height: 100%\">"
                         "<img src=\"%1\" width=\"%2\" height=\"%3\"></div>")
                         .arg(name)
                         .arg(size.width())
                         .arg(size.height());
        }
        from = end + Close.size();
    }
    shown += QString::fromUtf8(html.data() + from, static_cast<qsizetype>(html.size() - from));
    // Nor does it know figures: a chart and its caption would flow into one
    // line with the heading. Names and texts on the page are escaped, so
    // these tags are the report's own.
    shown.replace(QStringLiteral("<figure>"), QStringLiteral("<div>"))
        .replace(QStringLiteral("</figure>"), QStringLiteral("</div>"))
        .replace(QStringLiteral("<figcaption>"), QStringLiteral("<p class=\"caption\">"))
        .replace(QStringLiteral("</figcaption>"), QStringLiteral("</p>"));
    return shown;
}

}  // namespace

TfrmStatistics::TfrmStatistics(TAppState& state, const QString& packageTitle, std::string html,
                               QWidget* parent)
    : QDialog(parent), state_(state), html_(std::move(html)) {
    setObjectName(QStringLiteral("frmStatistics"));
    setWindowTitle(TitleWord() + QStringLiteral(" - Статистика: ") + packageTitle);
    setSizeGripEnabled(true);

    ReportBrowser = new QTextBrowser(this);
    ReportBrowser->setObjectName(QStringLiteral("ReportBrowser"));
    // The page is made here from the store; it links nowhere and loads nothing.
    ReportBrowser->setOpenLinks(false);
    ReportBrowser->setOpenExternalLinks(false);
    ReportBrowser->setHtml(
        ChartsAsPictures(html_, *ReportBrowser->document(), ReportBrowser->devicePixelRatioF()));
    ReportBrowser->setAccessibleName(QStringLiteral("Отчёт о результатах класса"));

    auto* buttons = new QDialogButtonBox(this);
    SaveButton = buttons->addButton(QStringLiteral("Сохранить..."), QDialogButtonBox::ActionRole);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    CloseButton = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(SaveButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { SaveButtonClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ReportBrowser);
    layout->addWidget(buttons);

    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    resize(qMin(900, screen.width() * 9 / 10), qMin(700, screen.height() * 9 / 10));
    ReportBrowser->setFocus();
}

void TfrmStatistics::SaveButtonClick() {
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Сохранить отчёт");
    request.Filter = QStringLiteral("Страница отчёта (*.html);;Все файлы (*)");
    request.DefaultSuffix = QStringLiteral("html");
    const std::optional<QString> chosen = state_.Services.Files->GetSaveFileName(this, request);
    if (!chosen) return;
    WriteFileAtomically(ToPath(*chosen), html_);
}

std::string StatisticsStoreLocation(const TAppState& state) {
    const std::string named = Cp1251ToUtf8(state.ProgramOptions.ResultsStore);
    if (!named.empty()) return named;
    return (ToPath(state.LogFileName).parent_path() / results::EmbeddedStoreName).string();
}

void ShowStatistics(TAppState& state, QWidget* parent) {
    if (!state.CurrentPacket || IsTestingOnlyPackage(state)) return;
    const QString title = FromModel(state.CurrentPacket->Title);
    const std::string location = StatisticsStoreLocation(state);
    const auto nothingYet = [&] {
        state.Services.Messages->Show(
            parent, TitleWord(),
            QStringLiteral("По пакету «%1» ещё нет результатов: ни один тест по нему не "
                           "закончен. Статистика появится, когда ученики пройдут тест.")
                .arg(title),
            TMsgIcon::Information, mbOK);
    };
    if (!results::IsServerLocation(location) && !std::filesystem::exists(location)) {
        nothingYet();
        return;
    }
    // A store whose log was refused records beside itself; showing the
    // stand-in's few rows as the class's would hide what happened.
    if (!results::IsServerLocation(location)) results::CheckSqliteJournal(location);
    TStoreReport report;
    try {
        TWaitCursor wait;
        auto store = results::TResultsStore::Open(location);
        report = BuildStoreReport(*store, state.CurrentPacket.get());
    } catch (const results::TStoreUnreachable& error) {
        // The server's own words stay, after what the teacher can do.
        state.Services.Messages->Show(
            parent, TitleWord(),
            QStringLiteral("Статистику показать нельзя: сервер результатов недоступен. Проверьте "
                           "сеть и адрес сервера в настройках (поле «База результатов») и "
                           "попробуйте ещё раз; если не поможет, обратитесь к администратору.\n\n"
                           "Подробности: %1")
                .arg(QString::fromStdString(error.Detail())),
            TMsgIcon::Warning, mbOK);
        return;
    }
    if (report.Attempts == 0) {
        nothingYet();
        return;
    }
    TfrmStatistics window(state, title, report.Html(), parent);
    window.exec();
}

}  // namespace kvelta
