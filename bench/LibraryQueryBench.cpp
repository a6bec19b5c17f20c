// The player's code filter over a list of 1,000 records in memory: each record has one code range
// and its own prefix; every tenth shares the prefix of the code asked for, so the query keeps 100
// and sorts them newest first (goal: median under 1 ms). Then the library's own code query and the
// goods views' rows query over 1,000 real goods files on disk (bench/LibraryRowsBench).
#include "bench/BenchReport.h"
#include "bench/LibraryRowsBench.h"
#include "content/records/TZavCode.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <chrono>

namespace {

constexpr int kFiles = 1000;
constexpr int kRuns = 2000;

TLocalGoodsInfo File(int i)
{
    const quint64 prefix = i % 10 == 0 ? 42 : 1000 + i;
    TLocalGoodsInfo info;
    info.path = QStringLiteral("/media/pen/Books/%1_book.zav").arg(i + 1, 4, 10, QLatin1Char('0'));
    info.fileType = 1 + i % 2;
    info.serviceCode = QStringLiteral("000000");
    info.prefixCode = QStringLiteral("%1").arg(prefix, 10, 10, QLatin1Char('0'));
    const QString start = QString::number(prefix * 100000);
    info.codeRanges.append({start, QString::number(prefix * 100000 + 99999)});
    info.name = QStringLiteral("Book %1").arg(i);
    info.goodsInfo.goodsId = QString::number(i + 1);
    info.lastModified = QDateTime::fromSecsSinceEpoch(1600000000 + (i * 7919) % 5000);
    return info;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TLocalGoodsList list;
    for (int i = 0; i < kFiles; ++i)
        list.Insert(File(i));
    const auto filter = TLibraryManagerNew::CodeFilter(TZavCode(0, 42, 17));
    benchreport::TSamples times;
    for (int run = 0; run < kRuns; ++run) {
        QList<TLocalGoodsInfo> result;
        const auto start = std::chrono::steady_clock::now();
        const int kept = list.Query(result, filter, &TLibraryManagerNew::LatestFirst);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.Add(kept == kFiles / 10 ? ms : -1);
    }
    benchreport::TReport report("library_query_bench");
    report.Value("code filter over a list of 1,000 records in memory", "ms", times,
                 {{benchreport::TGoal::MedianAtMost, 1.0}});
    RunRowsBench(report);
    return report.Finish();
}
