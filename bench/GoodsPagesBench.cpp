// The device page over the goods benchmark set (1,000 files, 1,000 cloud goods, login status 5),
// offscreen, at 1220 x 732 and 1920 x 1080: the median of 10 runs of building the page up to the
// first grab() of its icon view and of its table view, and of a page change up to its grab();
// then the download page over the same set with 50 goods downloads (DownloadPageBench).
// Goal: under 100 ms median each; exits non-zero when one is missed or the set could not be made.
#include "bench/BenchReport.h"
#include "bench/DownloadPageBench.h"
#include "bench/GoodsBenchSet.h"
#include "bench/PageBenchFigures.h"
#include "device/TDeviceManager.h"
#include "library/TLoginManager.h"
#include "library/TThumbnailManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "ui/TDeviceGoodsIconView.h"
#include "ui/TDeviceGoodsTableView.h"
#include "ui/TDeviceWidget.h"
#include "widgets/TPageSelectWidget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
using PageBenchFigures::Ms;
using PageBenchFigures::PageChange;

constexpr int kRuns = 10;

void DropInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

struct TFigures {
    benchreport::TSamples iconBuild, tableBuild, iconPage, tablePage;
    int iconItems = 0;
    int tableItems = 0;
    int pages = 0;
};

void RunOnce(const QSize& size, TFigures* figures)
{
    QElapsedTimer clock;
    clock.start();
    auto page = std::make_unique<TDeviceWidget>();
    page->resize(size);
    page->show();
    QApplication::processEvents();
    page->IconView()->grab();
    figures->iconBuild.Add(Ms(clock));
    page->OnListModeButtonClicked();
    QApplication::processEvents();
    page->TableView()->grab();
    figures->tableBuild.Add(Ms(clock));
    figures->tablePage.Add(PageChange(page->TableView()));
    page->OnIconModeButtonClicked();
    QApplication::processEvents();
    figures->iconPage.Add(PageChange(page->IconView()));
    figures->iconItems = page->IconView()->PageItems().size();
    figures->tableItems = page->TableView()->PageItems().size();
    figures->pages = page->IconView()->PageSelector()->GetPageCount();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    const QtMessageHandler previous = qInstallMessageHandler(&DropInfoLines);
    TGoodsBenchSet set;
    benchreport::TReport report("goods_pages_bench");
    if (set.Start()) {
        TLoginManager::Instance()->SetLoginStatus(LoginAccountPen);
        QApplication::processEvents();
        set.FillCloud();
        const std::vector<benchreport::TGoal> goal = {{benchreport::TGoal::MedianAtMost, 100}};
        for (const QSize size : {QSize(1220, 732), QSize(1920, 1080)}) {
            TFigures figures;
            for (int run = 0; run < kRuns; ++run)
                RunOnce(size, &figures);
            const std::string at = "device page " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            std::printf("%s: %d cells, %d rows, %d icon pages\n", at.c_str(), figures.iconItems, figures.tableItems,
                        figures.pages);
            report.Value(at + ", page to icon grab", "ms", figures.iconBuild, goal);
            report.Value(at + ", to table grab", "ms", figures.tableBuild, goal);
            report.Value(at + ", icon page change", "ms", figures.iconPage, goal);
            report.Value(at + ", table page change", "ms", figures.tablePage, goal);
        }
        DownloadPageBench::MakeTasks();
        for (const QSize size : {QSize(1220, 732), QSize(1920, 1080)})
            DownloadPageBench::Time(report, size, kRuns);
        TZavDownloadManager::Shutdown();
    } else {
        report.Invalid("device and download pages", "the goods set could not be made or listed");
    }
    set.Stop();
    TThumbnailManager::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    qInstallMessageHandler(previous);
    return report.Finish();
}
