#include "bench/LibraryRowsBench.h"

#include "bench/GoodsBenchSet.h"

#include "library/TLibraryManagerNew.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 200;

void DropInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int RunRowsBench()
{
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    const QtMessageHandler previous = qInstallMessageHandler(&DropInfoLines);
    TGoodsBenchSet set;
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    int result = 1;
    if (set.Start()) {
        std::vector<double> times;
        int rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            QList<TGoodsItemInfo> items;
            const auto start = std::chrono::steady_clock::now();
            rows = library->QueryGoodsItemInfo(items, 7, 3, 3);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf(
            "rows query (7, 3, 3) over %d files and %d cloud goods (%d rows), %d runs: median %.3f ms, p90 %.3f "
            "ms, max %.3f ms\n",
            TGoodsBenchSet::kFiles, TGoodsBenchSet::kCloud, rows, kRuns, times[times.size() / 2],
            times[times.size() * 9 / 10], times.back());
        result = times[times.size() / 2] < 16.0 ? 0 : 1;
    }
    set.Stop();
    qInstallMessageHandler(previous);
    return result;
}
