/*
 * Fills the real library managers with generated local files and cloud goods, and shuts them down
 * again. Start makes the files, sets the goods info source, adds the cloud goods and the folder,
 * then waits for the listing. Stop belongs before the set's destruction, as the managers were
 * given the address of m_source.
 */
#include "bench/GoodsBenchSet.h"

#include "app/THttpRequestManager.h"
#include "library/TCloudGoodsManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsManager.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

// Two generated containers copied under 1,000 goods names: "<id>_book.zav" or ".zozu".
bool TGoodsBenchSet::MakeFiles()
{
    // The two originals are deleted with this folder on return; only the copies in m_dir stay.
    QTemporaryDir scratch;
    const QString zav = TLibraryTestFiles::Zav(scratch.path(), QStringLiteral("a.zav"), 1);
    const QString zozu = TLibraryTestFiles::Zozu(scratch.path(), QStringLiteral("b.zozu"), 2);
    if (zav.isEmpty() || zozu.isEmpty())
        return false;
    for (int i = 0; i < kFiles; ++i) {
        const QString name =
            QStringLiteral("%1_book.%2").arg(i + 1).arg(i % 2 ? QStringLiteral("zozu") : QStringLiteral("zav"));
        // QFile::copy does not overwrite, so a second call on the same set fails at the first
        // name.
        if (!QFile::copy(i % 2 ? zozu : zav, QDir(m_dir.path()).filePath(name)))
            return false;
    }
    return true;
}

bool TGoodsBenchSet::WaitForLocalFiles(TLibraryManagerNew* library)
{
    QElapsedTimer clock;
    clock.start();
    // The filter accepts every file, so this counts the whole list. Events are processed between
    // counts so that queued work can go on, for at most 180 seconds.
    while (library->CountLocalGoods([](const TLocalGoodsInfo&) { return true; }) < kFiles) {
        if (clock.elapsed() > 180000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Cloud goods 501 to 1500: half of them also local, so the rows leave those out.
void TGoodsBenchSet::FillCloud()
{
    QList<TPayRecord> records;
    for (int i = 0; i < kCloud; ++i) {
        const QString id = QString::number(501 + i);
        TZavGoodsInfo info = TLibraryTestFiles::ValidGoods(id);
        info.zavType = 1 + i % 2;
        m_source.records.insert(id, info);
        // Overwrites the seconds with 10 to 59, which keeps them two digits: i = 49 gives 59 and i
        // = 50 gives 10 again.
        records.append({id, QStringLiteral("2026-01-01T00:00:00").replace(17, 2, QString::number(10 + i % 50))});
    }
    TCloudGoodsManager::Instance()->OnGetPayRecord(records);
}

bool TGoodsBenchSet::Start()
{
    if (!MakeFiles()) {
        std::fprintf(stderr, "goods set: the goods files could not be made\n");
        return false;
    }
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    // The source is set before any goods are added, so that their info can be looked up there.
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    FillCloud();
    library->AddDownloadDir(m_dir.path());
    if (!WaitForLocalFiles(library)) {
        std::fprintf(stderr, "goods set: the local files were not listed in time\n");
        return false;
    }
    return true;
}

void TGoodsBenchSet::Stop()
{
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TPayRecordManager::Shutdown();
    TLoginManager::Shutdown();
    THttpRequestManager::Shutdown();
}
