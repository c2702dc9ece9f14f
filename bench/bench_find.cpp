// The find window over 10,000 lists of 25 registrations: the search itself, with the lists
// read afresh and with them at hand, and the window from a keystroke to its first results
// and to the end of the search.
#include "store/Search.h"
#include "tests/support/TestPlatform.h"
#include "ui/Find.h"
#include "ui/MainState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Lists = 10000;

// The lists of bench_make_fixture --find, made once for the run.
const std::string& Folder() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/papyrell-bench-find-XXXXXX";
        const std::string made = mkdtemp(pattern);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        const std::string command =
            self + "/bench_make_fixture " + made + " --find " + std::to_string(Lists);
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return made;
    }();
    return dir;
}

store::ListSet Names() { return {store::FindListFiles(Folder())}; }

void Search(store::ListSearcher& searcher, const store::ListSet& names, benchmark::State& state) {
    int hits = 0;
    const store::SearchOutcome outcome = searcher.Search(
        Folder(), names, {QueryWords(QStringLiteral("契約 2019")), true},
        [&](std::vector<store::SearchHit>&& found) { hits += static_cast<int>(found.size()); },
        [](int) { return true; });
    if (outcome.hits == 0 || outcome.unreadable != 0)
        state.SkipWithError("the fixture's lists were not found");
    benchmark::DoNotOptimize(hits);
}

void BM_FindSearchReadingEveryList(benchmark::State& state) {
    const auto names = Names();
    for (auto _ : state) {
        store::ListSearcher searcher(FoldForStore);
        Search(searcher, names, state);
    }
}
BENCHMARK(BM_FindSearchReadingEveryList)->Unit(benchmark::kMillisecond);

void BM_FindSearchListsAtHand(benchmark::State& state) {
    const auto names = Names();
    store::ListSearcher searcher(FoldForStore);
    searcher.Prepare(Folder(), names, [](int) { return true; });
    for (auto _ : state)
        Search(searcher, names, state);
}
BENCHMARK(BM_FindSearchListsAtHand)->Unit(benchmark::kMillisecond);

// The window, from the text set as a keystroke sets it to the first results in the table
// (first) or to the end of the search (whole).
void FindWindow(benchmark::State& state, bool whole, const QString& query) {
    platform::TestPlatform platform;
    QWidget main;
    main.resize(630, 560);
    main.show();
    TMainState mainState;
    mainState.InstallDir = Folder();
    TfrmFind find(main, platform, mainState, {}, QColor(192, 0, 0));
    find.show();
    auto* field = find.findChild<QLineEdit*>(QStringLiteral("edtFindText"));
    // The lists read once, as while the user starts to type.
    field->setText(QStringLiteral("x"));
    while (!find.Idle())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (auto _ : state) {
        field->setText(QString());
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        field->setText(query);
        while (whole ? !find.Idle() : find.Results()->rowCount() == 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        if (!whole)
            find.repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        while (!find.Idle())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}
// A word in some registrations, and a first key that nearly every registration holds.
void BM_FindWindowFirstResults(benchmark::State& state) {
    FindWindow(state, false, QStringLiteral("契約"));
}
void BM_FindWindowWholeSearch(benchmark::State& state) {
    FindWindow(state, true, QStringLiteral("契約"));
}
void BM_FindWindowFirstKeyWholeSearch(benchmark::State& state) {
    FindWindow(state, true, QStringLiteral("2"));
}
BENCHMARK(BM_FindWindowFirstResults)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindWindowWholeSearch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindWindowFirstKeyWholeSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
