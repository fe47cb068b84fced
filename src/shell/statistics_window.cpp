#include "shell/statistics_window.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "platform/cp1251.h"
#include "platform/file_ops.h"
#include "platform/qt/model_text.h"
#include "results/attempt_recorder.h"
#include "results/database.h"
#include "results/results_store.h"
#include "shell/sealed_package_commands.h"
#include "tool/store_report.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"

namespace kvelta {

namespace {

// A wait cursor for as long as the store is read: a server may take a while.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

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
    ReportBrowser->setHtml(QString::fromStdString(html_));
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
    TStoreReport report;
    {
        TWaitCursor wait;
        auto store = results::TResultsStore::Open(location);
        report = BuildStoreReport(*store, state.CurrentPacket.get());
    }
    if (report.Attempts == 0) {
        nothingYet();
        return;
    }
    TfrmStatistics window(state, title, report.Html(), parent);
    window.exec();
}

}  // namespace kvelta
