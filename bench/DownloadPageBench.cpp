#include "bench/DownloadPageBench.h"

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

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
using PageBenchFigures::Median;
using PageBenchFigures::Ms;
using PageBenchFigures::PageChange;
constexpr int kTasks = 50;

struct TFigures {
    std::vector<double> build[3];
    std::vector<double> page[3];
    std::vector<double> total;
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
    for (int tab : {1, 0, 2}) {
        page->Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        lists[tab]->grab();
        figures->build[tab].push_back(Ms(clock) - before);
        before = Ms(clock);
    }
    figures->total.push_back(before);
    for (int tab : {0, 1, 2}) {
        page->Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        figures->page[tab].push_back(PageChange(lists[tab]));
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
        info.goodsId = QString::number(2001 + i);
        info.autoContinue = false;
        info.createTime = QDateTime::currentDateTime().addSecs(i);
        TZavDownloadTask* task = downloads->CreateTask(info);
        if (task)
            task->OnGetGoodsInfoDone({{info.goodsId, TLibraryTestFiles::ValidGoods(info.goodsId)}});
    }
}

bool DownloadPageBench::Time(const QSize& size, int runs)
{
    TFigures figures;
    for (int run = 0; run < runs; ++run)
        RunOnce(size, &figures);
    const double values[] = {Median(figures.build[1]), Median(figures.build[0]), Median(figures.build[2]),
                             Median(figures.page[0]),  Median(figures.page[1]),  Median(figures.page[2])};
    std::printf("%dx%d download page (%d rows; %d, %d, %d pages; %d tasks), median of %d runs: page to downloading "
                "grab %.1f ms, awaiting tab to its grab %.1f ms, downloaded tab to its grab %.1f ms (all three %.1f "
                "ms), page change awaiting %.1f ms, downloading %.1f ms, downloaded %.1f ms\n",
                size.width(), size.height(), figures.rows, figures.pages[0], figures.pages[1], figures.pages[2], kTasks,
                runs, values[0], values[1], values[2], Median(figures.total), values[3], values[4], values[5]);
    bool ok = true;
    for (double value : values)
        ok = ok && value < 100.0;
    return ok;
}
