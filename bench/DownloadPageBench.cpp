/*
 * Times how long the download page takes to show each of its three tabs and to turn a page in each
 * list. MakeTasks has to run before Time, as it fills the process-wide download manager with the
 * tasks to list. Time calls RunOnce per run, which builds a new page and adds its samples to one
 * TFigures, and reports them at the end.
 */
#include "bench/DownloadPageBench.h"

#include "bench/BenchReport.h"
#include "bench/PageBenchFigures.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavDownloadTask.h"
#include "tests/library/TLibraryTestFiles.h"
#include "ui/TDownloadFinishedWidget.h"
#include "ui/TDownloadWidget.h"
#include "ui/TDownloadingWidget.h"
#include "ui/TReadyDownWidget.h"
#include "widgets/TPageSelectWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
using PageBenchFigures::Ms;
using PageBenchFigures::PageChange;
constexpr int kTasks = 50;

// Arrays are indexed by tab: 0 awaiting, 1 downloading, 2 downloaded. Samples gather over the
// runs, while rows and pages keep the last run's values.
struct TFigures {
    benchreport::TSamples build[3];
    benchreport::TSamples page[3];
    benchreport::TSamples total;
    int rows = 0;
    int pages[3] = {};
};

void RunOnce(const QSize& size, TFigures* figures)
{
    QElapsedTimer clock;
    clock.start();
    auto page = std::make_unique<TDownloadWidget>();
    page->resize(size);
    page->show();
    TPagedTableWidget* lists[] = {page->ReadyList(), page->DownloadingList(), page->FinishedList()};
    // The page opens on the downloads, as there are tasks (page made and shown, up to the grab);
    // each other tab is built when it is first shown (from the switch to its grab).
    double before = 0.0;
    // The clock runs on through the loop, so each sample is the difference from the reading
    // before: readings of 40, 55 and 65 ms give 40, 15 and 10, and a total of 65.
    for (int tab : {1, 0, 2}) {
        page->Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        lists[tab]->grab();
        figures->build[tab].Add(Ms(clock) - before);
        before = Ms(clock);
    }
    figures->total.Add(before);
    // A second pass, with all tabs built, keeps the page changes out of the build times and the
    // total.
    for (int tab : {0, 1, 2}) {
        page->Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        figures->page[tab].Add(PageChange(lists[tab]));
        figures->pages[tab] = lists[tab]->PageSelector()->GetPageCount();
    }
    figures->rows = lists[0]->Table()->rowCount();
}
} // namespace

void DownloadPageBench::MakeTasks()
{
    TZavDownloadManager* downloads = TZavDownloadManager::Instance();
    for (int i = 0; i < kTasks; ++i) {
        TZavDownloadTaskInfo info;
        // Ids 2001 to 2050 lie outside the set's local goods (1 to 1000) and cloud goods (501 to
        // 1500).
        info.goodsId = QString::number(2001 + i);
        info.autoContinue = false;
        info.createTime = QDateTime::currentDateTime().addSecs(i);
        TZavDownloadTask* task = downloads->CreateTask(info);
        if (task)
            task->OnGetGoodsInfoDone({{info.goodsId, TLibraryTestFiles::ValidGoods(info.goodsId)}});
    }
}

void DownloadPageBench::Time(benchreport::TReport& report, const QSize& size, int runs)
{
    TFigures figures;
    for (int run = 0; run < runs; ++run)
        RunOnce(size, &figures);
    const std::string at = "download page " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    std::printf("%s: %d rows; %d, %d, %d pages; %d tasks\n", at.c_str(), figures.rows, figures.pages[0],
                figures.pages[1], figures.pages[2], kTasks);
    // The limit applies to each row by itself; the sum of the three tabs is reported without one.
    const std::vector<benchreport::TGoal> goal = {{benchreport::TGoal::MedianAtMost, 100}};
    report.Value(at + ", page to downloading grab", "ms", figures.build[1], goal);
    report.Value(at + ", awaiting tab to its grab", "ms", figures.build[0], goal);
    report.Value(at + ", downloaded tab to its grab", "ms", figures.build[2], goal);
    report.Value(at + ", all three tabs", "ms", figures.total);
    report.Value(at + ", page change awaiting", "ms", figures.page[0], goal);
    report.Value(at + ", page change downloading", "ms", figures.page[1], goal);
    report.Value(at + ", page change downloaded", "ms", figures.page[2], goal);
}
