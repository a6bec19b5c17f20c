/*
 * Fills the library managers with made-up goods, files and tasks, then shows the download page and
 * saves an image of each of its three tabs. One fake source, handed to the cloud and local
 * managers, answers for the details of the goods, so records are put into it before a manager is
 * told of the ids. Ids from 101 are paid goods, from 201 local files and from 301 download tasks.
 * The managers are shared instances and are filled before the page is created.
 */
#include "tools/downloadsfeedback/DownloadPageShots.h"

#include "library/TCloudGoodsManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavDownloadTask.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TDownloadWidget.h"
#include "ui/TDownloadingItemWidget.h"
#include "ui/TDownloadingWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableWidget>

namespace {
const char* const kNames[] = {"Phonics for Beginners", "Animal Songs",   "The Little Prince (read aloud)",
                              "English Grammar 1",     "Counting Stars", "Ocean Picture Book"};

TZavGoodsInfo Goods(int id)
{
    TZavGoodsInfo info = TLibraryTestFiles::ValidGoods(QString::number(id));
    // The names repeat every six ids: 101 leaves 5 and is "Ocean Picture Book", 102 starts again
    // at the first. Odd ids get type 2, even ones type 1.
    info.name = QLatin1String(kNames[id % 6]);
    info.zavType = 1 + id % 2;
    info.author = QStringLiteral("Tavelo Press");
    return info;
}

void FillCloud(TFakeGoodsSource* source)
{
    QList<TPayRecord> records;
    for (int id = 101; id <= 109; ++id) {
        source->records.insert(QString::number(id), Goods(id));
        // Subtracting 90 turns ids 101 to 109 into days 11 to 19, always two digits as the date
        // format needs.
        records.append({QString::number(id), QStringLiteral("2026-02-%1T09:30:00").arg(id - 90)});
    }
    TCloudGoodsManager::Instance()->OnGetPayRecord(records);
}

bool MakeLocalFiles(const QString& folder, TFakeGoodsSource* source)
{
    QDir().mkpath(folder);
    for (int id = 201; id <= 204; ++id) {
        source->records.insert(QString::number(id), Goods(id));
        // Odd ids become zozu files and even ids zav files, two of each.
        const QString name =
            QStringLiteral("%1_book.%2").arg(id).arg(id % 2 ? QStringLiteral("zozu") : QStringLiteral("zav"));
        const QString made = id % 2 ? TLibraryTestFiles::Zozu(folder, name, id)
                                    : TLibraryTestFiles::Zav(folder, name, id);
        if (made.isEmpty())
            return false;
    }
    // The folder is added once all four files exist, so they can be found complete.
    TLibraryManagerNew::Instance()->AddDownloadDir(folder);
    QElapsedTimer clock;
    clock.start();
    QList<TLocalGoodsInfo> files;
    // Events are handled between the queries so that work queued in this thread can go on. The
    // wait ends at four files or after 30 seconds, and a timeout makes the function return false.
    while (TLibraryManagerNew::Instance()->QueryValidGoods(files) < 4 && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return files.size() == 4;
}

// Tasks that wait for their start; the states are set by hand, as no pen takes them.
void MakeTasks()
{
    const EZavDownloadStatus states[] = {ZavDownloadGoodsInfoReady, ZavDownloadDownloading, ZavDownloadReady,
                                         ZavDownloadPaused, ZavDownloadFailed};
    int id = 301;
    for (EZavDownloadStatus state : states) {
        TZavDownloadTaskInfo info;
        info.goodsId = QString::number(id);
        info.autoContinue = false;
        // Adding the id as seconds gives each task a later time than the one before it, even when
        // all are made in the same instant.
        info.createTime = QDateTime::currentDateTime().addSecs(id);
        TZavDownloadTask* task = TZavDownloadManager::Instance()->CreateTask(info);
        // The details are handed over before the state is set, so the state chosen here is the one
        // that stays if this call changes it.
        task->OnGetGoodsInfoDone({{info.goodsId, Goods(id)}});
        // A failure carries a code and a text, so it has its own call instead of a bare state.
        if (state == ZavDownloadFailed)
            task->SetFailed(6, QStringLiteral("The pen's disk is full"));
        else
            task->SetStatus(state);
        ++id;
    }
}

// The bytes and speed a running and a paused transfer would show.
void ShowTransfers(TDownloadingWidget* list)
{
    for (int row = 0; row < list->Table()->rowCount(); ++row) {
        TDownloadingItemWidget* holder = list->RowHolder(row);
        // Rows without a holder and rows hidden from this list are passed over.
        if (!holder || list->Table()->isRowHidden(row))
            continue;
        if (holder->GetStatus() == ZavDownloadDownloading) {
            // 10 of 20 MiB puts the bar at half, with a speed of 1.5 MiB. The paused row below
            // gets 3.5 of 50 MiB, which is 7 percent, and no speed.
            holder->SetProgress(10485760, 20971520);
            holder->SetSpeed(1572864);
        } else if (holder->GetStatus() == ZavDownloadPaused) {
            holder->SetProgress(3670016, 52428800);
        }
    }
}
} // namespace

bool RenderDownloadPage(const QString& out, const QString& scratch)
{
    TFakeGoodsSource source;
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&source);
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(&source);
    FillCloud(&source);
    // A failure here is remembered, but the images are still made.
    bool ok = MakeLocalFiles(scratch + QStringLiteral("/goods"), &source);
    MakeTasks();
    TDownloadWidget page;
    page.resize(1000, 687);
    page.show();
    page.Tabs()->setCurrentIndex(0);
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/downloads_awaiting.png")) && ok;
    page.Tabs()->setCurrentIndex(1);
    // The list's pending updates are handled before its rows are given their progress.
    QApplication::processEvents();
    ShowTransfers(page.DownloadingList());
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/downloads_downloading.png")) && ok;
    page.Tabs()->setCurrentIndex(2);
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/downloads_downloaded.png")) && ok;
    // The managers are shut down only after the last image, as the page shows their data.
    TZavDownloadManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    return ok;
}
