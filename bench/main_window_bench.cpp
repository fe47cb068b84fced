// Opening a big package against its floor, in one run: the real main window
// (offscreen) opening a package file of 10,000 questions (read, question list
// built, window painted) beside a plain Qt main window whose QTreeWidget gets
// as many items with a number and a line of text each (the tree before it
// deleted, as the open command empties its list) and is painted. The
// goal is the opening within 3x of the plain tree. The file read alone is
// timed too, to show what of the opening is not the window's.
//
// Each iteration is one opening, from the call to the window painted (the
// posted events handled, a synchronous repaint); p50_ms and p99_ms are of the
// single openings. See docs/performance.md.
//
//   kvelta_main_window_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "model/packet_file.h"
#include "platform/qt/model_text.h"
#include "platform/regional_settings.h"
#include "support/scripted_services.h"
#include "ui/app_state.h"

using namespace kvelta;

namespace {

constexpr int Questions = 10000;
constexpr int Openings = 20;

void Report(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

QString QuestionLine(int k) {
    return QStringLiteral("Вопрос %1: какой город стоит на Волге и был столицей Золотой Орды?")
        .arg(k);
}

// The package file of the run, written once: the five types in turn.
QString BigPackage(const QTemporaryDir& dir) {
    TPacketInfo packet;
    packet.Title = ToModel(QStringLiteral("Большой пакет"));
    packet.Theme = ToModel(QStringLiteral("География"));
    for (int k = 1; k <= Questions; ++k) {
        TQuestProperties question = NewQuestion(static_cast<std::int8_t>(k % 5));
        question.Question = ToModel(QuestionLine(k));
        question.RightAnswer = "1";
        question.Weight = 1.0f;
        if (question.Type != qtSelectPicture) {
            question.Answers = {ToModel(QStringLiteral("Казань")),
                                ToModel(QStringLiteral("Сарай-Бату"))};
            question.Count = 2;
        }
        packet.Questions.Append(question);
    }
    packet.Number = packet.Questions.Length();
    const QString file = dir.filePath(QStringLiteral("big.tst"));
    SavePacket(packet, ToPath(file), TRegionalSettings::ForLocale("ru_RU.UTF-8"));
    return file;
}

void Painted(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
}

void FloorPlainTree(benchmark::State& state) {
    QMainWindow window;
    window.resize(772, 580);
    window.show();
    Painted(window);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The tree before goes first, as the open command empties its list:
        // both replace 10,000 rows.
        delete window.takeCentralWidget();
        auto* tree = new QTreeWidget;
        tree->setColumnCount(2);
        tree->setHeaderHidden(true);
        auto* top = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Большой пакет")});
        QList<QTreeWidgetItem*> items;
        items.reserve(Questions);
        for (int k = 1; k <= Questions; ++k)
            items.append(new QTreeWidgetItem(QStringList{QString::number(k), QuestionLine(k)}));
        top->addChildren(items);
        top->setExpanded(true);
        window.setCentralWidget(tree);
        Painted(window);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
    }
    Report(state, ms);
}

void OpenBigPackage(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = BigPackage(dir);
    test::TScriptedServices scripted;
    TApplication app(scripted.Services);
    TfrmMain& main = *app.MainWindow();
    main.show();
    Painted(main);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        main.OpenPackageFile(file);
        Painted(main);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        if (app.State().CurrentPacket->Number != Questions) state.SkipWithError("not all read");
    }
    Report(state, ms);
}

// The file alone, read as the open command reads it: the part of the opening
// that is not the window's.
void ReadBigPackage(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = BigPackage(dir);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const TPacketInfo packet = LoadPacket(ToPath(file));
        benchmark::DoNotOptimize(packet.Number);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
    }
    Report(state, ms);
}

void QuietHints(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform's notes about what it cannot do are noise here.
    if (type >= QtWarningMsg && !message.contains(QStringLiteral("This plugin does not support")))
        fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietHints);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvelta-bench"));
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("FloorPlainTree10000", FloorPlainTree)
        ->Iterations(Openings)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenPackage10000", OpenBigPackage)
        ->Iterations(Openings)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadPackageFile10000", ReadBigPackage)
        ->Iterations(Openings)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
