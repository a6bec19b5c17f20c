/*
 * Times two library queries over a prepared goods set, 200 runs each, and hands the samples to the
 * caller's report. The environment and the message handler are set before the library instance is
 * fetched and the set starts. When the set cannot start, one invalid row stands for both queries.
 */
#include "bench/LibraryRowsBench.h"

#include "bench/BenchReport.h"
#include "bench/GoodsBenchSet.h"
#include "content/records/TZavCode.h"

#include "library/TLibraryManagerNew.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kRuns = 200;

// Info and debug text is dropped, so printing it costs no time inside the timed queries; warnings
// and worse still reach stderr.
void DropInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

void RunRowsBench(benchreport::TReport& report)
{
    using benchreport::TGoal;
    // A value set by the caller wins; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    const QtMessageHandler previous = qInstallMessageHandler(&DropInfoLines);
    TGoodsBenchSet set;
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    const std::string files = std::to_string(TGoodsBenchSet::kFiles) + " goods files";
    if (set.Start()) {
        // The ".zav" half of the files holds prefix 42; a query that keeps none measured nothing.
        benchreport::TSamples codeTimes;
        const TZavCode code(0, 42, 17);
        for (int run = 0; run < kRuns; ++run) {
            // Built fresh before the clock starts, so no run finds rows left by the one before.
            QList<TLocalGoodsInfo> result;
            const auto start = std::chrono::steady_clock::now();
            const int kept = library->QueryLocalGoodsInfo(result, code);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            codeTimes.Add(kept > 0 ? ms : -1);
        }
        report.Value("code query (QueryLocalGoodsInfo) over " + files + " on disk", "ms", codeTimes,
                     {{TGoal::MedianAtMost, 1.0}});
        benchreport::TSamples times;
        for (int run = 0; run < kRuns; ++run) {
            QList<TGoodsItemInfo> items;
            const auto start = std::chrono::steady_clock::now();
            const int rows = library->QueryGoodsItemInfo(items, 7, 3, 3);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            times.Add(rows > 0 ? ms : -1);
        }
        report.Value("rows query (7, 3, 3) over " + files + " and " + std::to_string(TGoodsBenchSet::kCloud)
                         + " cloud goods",
                     "ms", times, {{TGoal::MedianAtMost, 16.0}});
    } else {
        report.Invalid("code and rows queries over " + files, "the goods set could not be made or listed");
    }
    // Reached after a failed Start too, and before the old handler returns, so info lines logged
    // while stopping are dropped as well.
    set.Stop();
    qInstallMessageHandler(previous);
}
