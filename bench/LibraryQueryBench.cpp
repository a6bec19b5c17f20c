// The player's code query over a local goods list of 1,000 files: each file has one code range
// and its own prefix; every tenth file shares the prefix of the code asked for, so the query keeps
// 100 files and sorts them newest first. Prints the median, p90 and maximum of the query's time.
// Goal: median under 1 ms. Then the goods views' rows query over local files and cloud goods.
#include "bench/LibraryRowsBench.h"
#include "content/records/TZavCode.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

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
    std::vector<double> times;
    int kept = 0;
    for (int run = 0; run < kRuns; ++run) {
        QList<TLocalGoodsInfo> result;
        const auto start = std::chrono::steady_clock::now();
        kept = list.Query(result, filter, &TLibraryManagerNew::LatestFirst);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("code query over %d files (%d kept), %d runs: median %.3f ms, p90 %.3f ms, max %.3f ms\n", kFiles, kept,
                kRuns, times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    const int codeResult = times[times.size() / 2] < 1.0 ? 0 : 1;
    const int rowsResult = RunRowsBench();
    return codeResult | rowsResult;
}
