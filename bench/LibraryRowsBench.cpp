#include "bench/LibraryRowsBench.h"

#include "library/TCloudGoodsManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "tests/library/TLibraryTestFiles.h"

#include "app/THttpRequestManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 1000;
constexpr int kCloud = 1000;
constexpr int kRuns = 200;

void DropInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Two generated containers copied under 1,000 goods names: "<id>_book.zav" or ".zozu".
bool MakeFiles(const QString& dir)
{
    QTemporaryDir scratch;
    const QString zav = TLibraryTestFiles::Zav(scratch.path(), QStringLiteral("a.zav"), 1);
    const QString zozu = TLibraryTestFiles::Zozu(scratch.path(), QStringLiteral("b.zozu"), 2);
    if (zav.isEmpty() || zozu.isEmpty())
        return false;
    for (int i = 0; i < kFiles; ++i) {
        const QString name =
            QStringLiteral("%1_book.%2").arg(i + 1).arg(i % 2 ? QStringLiteral("zozu") : QStringLiteral("zav"));
        if (!QFile::copy(i % 2 ? zozu : zav, QDir(dir).filePath(name)))
            return false;
    }
    return true;
}

bool WaitForLocalFiles(TLibraryManagerNew* library)
{
    QElapsedTimer clock;
    clock.start();
    while (library->CountLocalGoods([](const TLocalGoodsInfo&) { return true; }) < kFiles) {
        if (clock.elapsed() > 180000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Cloud goods 501 to 1500: half of them also local, so the rows leave those out.
void FillCloud(TFakeGoodsSource& source)
{
    QList<TPayRecord> records;
    for (int i = 0; i < kCloud; ++i) {
        const QString id = QString::number(501 + i);
        TZavGoodsInfo info = TLibraryTestFiles::ValidGoods(id);
        info.zavType = 1 + i % 2;
        source.records.insert(id, info);
        records.append({id, QStringLiteral("2026-01-01T00:00:00").replace(17, 2, QString::number(10 + i % 50))});
    }
    TCloudGoodsManager::Instance()->OnGetPayRecord(records);
}

} // namespace

int RunRowsBench()
{
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    QTemporaryDir dir;
    if (!MakeFiles(dir.path())) {
        std::fprintf(stderr, "rows query: the goods files could not be made\n");
        return 1;
    }
    const QtMessageHandler previous = qInstallMessageHandler(&DropInfoLines);
    TFakeGoodsSource source;
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(&source);
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&source);
    FillCloud(source);
    library->AddDownloadDir(dir.path());
    int result = 1;
    if (WaitForLocalFiles(library)) {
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
            kFiles, kCloud, rows, kRuns, times[times.size() / 2], times[times.size() * 9 / 10], times.back());
        result = times[times.size() / 2] < 16.0 ? 0 : 1;
    } else {
        std::fprintf(stderr, "rows query: the local files were not listed in time\n");
    }
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TPayRecordManager::Shutdown();
    TLoginManager::Shutdown();
    THttpRequestManager::Shutdown();
    qInstallMessageHandler(previous);
    return result;
}
