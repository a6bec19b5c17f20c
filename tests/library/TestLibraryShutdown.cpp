#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "library/TLibraryManagerNew.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// The process-wide goods library ends with every monitor and the parse thread, as the program's
// exit does it, also while monitors are polling and parses are queued.
class TestLibraryShutdown : public QObject
{
    Q_OBJECT
private slots:
    void shutdownEndsEveryThread();
};

void TestLibraryShutdown::shutdownEndsEveryThread()
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i) {
        QFile file(dir.filePath(QStringLiteral("%1_x.zav").arg(i + 1)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a container");
    }
    QVERIFY(!TCommonApp::Instance()->GetDefaultDownloadDir().isEmpty());
    // The cloud side reaches the request layer, whose network threads belong to the process.
    THttpRequestManager::Instance();
    for (int round = 0; round < 5; ++round) {
        const int before = ThreadCount();
        TLibraryManagerNew* library = TLibraryManagerNew::Instance();
        library->AddDownloadDir(dir.path());
        library->OnInitLocalGoods();
        QCOMPARE(TLocalGoodsManager::Instance()->GetMonitorDirs().size(), 2);
        QTest::qWait(round * 100);
        for (int i = 0; i < 5; ++i)
            TLocalGoodsManager::Instance()->OnFileAdded(dir.filePath(QStringLiteral("%1_x.zav").arg(i + 1)));
        TLibraryManagerNew::Shutdown();
        // A joined thread leaves the task list a moment after its join returns.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), before, 2000);
    }
}

QTEST_GUILESS_MAIN(TestLibraryShutdown)
#include "TestLibraryShutdown.moc"
