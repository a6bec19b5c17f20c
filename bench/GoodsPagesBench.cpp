// The device page over the goods benchmark set (1,000 files, 1,000 cloud goods, login status 5),
// offscreen, at 1220 x 732 and 1920 x 1080: the median of 10 runs of building the page up to the
// first grab() of its icon view and of its table view, and of a page change up to its grab();
// then the download page over the same set with 50 goods downloads (DownloadPageBench).
// Goal: under 100 ms each.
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
using PageBenchFigures::Median;
using PageBenchFigures::Ms;
using PageBenchFigures::PageChange;

constexpr int kRuns = 10;

void DropInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

struct TFigures {
    std::vector<double> iconBuild, tableBuild, iconPage, tablePage;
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
    figures->iconBuild.push_back(Ms(clock));
    page->OnListModeButtonClicked();
    QApplication::processEvents();
    page->TableView()->grab();
    figures->tableBuild.push_back(Ms(clock));
    figures->tablePage.push_back(PageChange(page->TableView()));
    page->OnIconModeButtonClicked();
    QApplication::processEvents();
    figures->iconPage.push_back(PageChange(page->IconView()));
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
    int result = 1;
    if (set.Start()) {
        TLoginManager::Instance()->SetLoginStatus(LoginAccountPen);
        QApplication::processEvents();
        set.FillCloud();
        result = 0;
        for (const QSize size : {QSize(1220, 732), QSize(1920, 1080)}) {
            TFigures figures;
            for (int run = 0; run < kRuns; ++run)
                RunOnce(size, &figures);
            const double values[] = {Median(figures.iconBuild), Median(figures.tableBuild), Median(figures.iconPage),
                                     Median(figures.tablePage)};
            std::printf("%dx%d (%d cells, %d rows, %d icon pages), median of %d runs: page to icon grab %.1f ms, "
                        "to table grab %.1f ms, icon page change %.1f ms, table page change %.1f ms\n",
                        size.width(), size.height(), figures.iconItems, figures.tableItems, figures.pages, kRuns,
                        values[0], values[1], values[2], values[3]);
            for (double value : values)
                result = value < 100.0 ? result : 1;
        }
        DownloadPageBench::MakeTasks();
        for (const QSize size : {QSize(1220, 732), QSize(1920, 1080)})
            result = DownloadPageBench::Time(size, kRuns) ? result : 1;
        TZavDownloadManager::Shutdown();
    }
    set.Stop();
    TThumbnailManager::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    qInstallMessageHandler(previous);
    return result;
}
