/*
 * Follows device status changes through to the folders being watched, the list of local goods and
 * the delayed update signal. The tests depend on their order: the first creates the three files
 * that later ones count, the disconnect test empties the list, and the last starts from that empty
 * state with a folder of its own. List changes made by a status are checked at once, while those
 * found on disk are waited for with the event loop running.
 */
#include "app/TCommonApp.h"
#include "content/records/TZavCode.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "tests/library/TFakePenLink.h"
#include "tests/library/TLibraryTestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

const std::string kPen = "ZAV3705000001";
// An upper limit only: the waits that use it return as soon as their condition holds.
constexpr int kWaitMs = 8000;

} // namespace

// The goods library over the real device manager, which talks to a stand-in devicehub whose pen
// reports the goods folder "E:\Books"; drive E is a temporary folder.
class TestLibraryManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readyWatchesThePenFlatAndTheDownloadsRecursively();
    void otherStatusesLeaveTheLocalSideAlone();
    void codeQueryAnswersNewestFirstWithItsLogLine();
    void codeQueryFromAnotherThreadWhileFilesComeAndGo();
    void disconnectEmptiesTheListAndSignalsOnceLater();
    void burstOfChangesGivesOneSignal();
    void downloadFolderChosenByTheUser();

private:
    int Listed() const;
    void SetStatus(EDeviceStatus status) { TDeviceManager::Instance()->SetDeviceStatus(status); }

    QTemporaryDir m_root;
    QString m_books;
    QString m_download;
    QString m_history;
    TFakePenLink m_link;
};

int TestLibraryManager::Listed() const
{
    // The predicate accepts every entry, so this is the length of the whole local list.
    return TLibraryManagerNew::Instance()->CountLocalGoods([](const TLocalGoodsInfo&) { return true; });
}

void TestLibraryManager::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Maps drive E to the penE folder, so the pen's "E:\Books" is the directory kept in m_books.
    // It is set before the link connects and the device manager is first used here.
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(QStringLiteral("penE"))));
    m_books = m_root.filePath(QStringLiteral("penE/Books"));
    m_history = m_root.filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(m_books + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(m_history));
    m_download = TCommonApp::Instance()->GetDefaultDownloadDir();
    QVERIFY(!m_download.isEmpty());
    QVERIFY(QDir().mkpath(m_download + QStringLiteral("/sub")));
    TCommonApp::Instance()->SetDownloadHistoryDir({m_history});

    QVERIFY(m_link.Connect(kPen));
    TDeviceManager* devices = TDeviceManager::Instance();
    QCOMPARE(devices->GetDeviceInfo()->storagePath, QStringLiteral("E:\\Books"));
    TLibraryManagerNew::Instance();
}

void TestLibraryManager::cleanupTestCase()
{
    // The library goes before the device manager whose status it follows, and the link stops last.
    TLibraryManagerNew::Shutdown();
    TDeviceManager::Shutdown();
    m_link.Stop();
}

void TestLibraryManager::readyWatchesThePenFlatAndTheDownloadsRecursively()
{
    // The number before the underscore is the goods id that IsGoodsLocal looks up, so each file
    // can be told apart by it.
    TLibraryTestFiles::Zav(m_books, QStringLiteral("1_pen.zav"), 1);
    TLibraryTestFiles::Zav(m_books + QStringLiteral("/sub"), QStringLiteral("2_deep.zav"), 2);
    TLibraryTestFiles::Zozu(m_download + QStringLiteral("/sub"), QStringLiteral("3_down.zozu"), 3);
    TLibraryTestFiles::Zav(m_history, QStringLiteral("4_old.zav"), 4);
    // The history folder's file is the newer of the two that hold prefix 42.
    QCOMPARE(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2019-01-01 10:00"),
                                                         m_books + QStringLiteral("/1_pen.zav")}),
             0);
    QCOMPARE(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2021-01-01 10:00"),
                                                         m_history + QStringLiteral("/4_old.zav")}),
             0);
    SetStatus(DeviceReady);
    // GetMonitorDirs is compared as a sorted list, whatever order the folders were added in.
    QStringList expected{m_books, m_download, m_history};
    expected.sort();
    QCOMPARE(TLocalGoodsManager::Instance()->GetMonitorDirs(), expected);
    // The three are 1_pen, 3_down from the download subfolder, and 4_old from the history folder.
    QTRY_COMPARE_WITH_TIMEOUT(Listed(), 3, kWaitMs);
    // A repeated ready status must neither add a folder twice nor list its files again.
    SetStatus(DeviceReady);
    QCOMPARE(TLocalGoodsManager::Instance()->GetMonitorDirs(), expected);
    // Gives 2_deep.zav time to turn up wrongly; checking at once could pass before the scan had
    // got that far.
    QTest::qWait(400);
    QCOMPARE(Listed(), 3); // the pen's subfolder is not watched
    QVERIFY(TLibraryManagerNew::Instance()->IsGoodsLocal(QStringLiteral("3")));
    QVERIFY(!TLibraryManagerNew::Instance()->IsGoodsLocal(QStringLiteral("2")));
    QVERIFY(!TLibraryManagerNew::Instance()->IsGoodsLocal(QString()));
}

void TestLibraryManager::otherStatusesLeaveTheLocalSideAlone()
{
    QSignalSpy updated(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated);
    const QStringList dirs = TLocalGoodsManager::Instance()->GetMonitorDirs();
    for (EDeviceStatus status : {DeviceConnected, DeviceBinding, DeviceBindFailed})
        SetStatus(status);
    QCOMPARE(TLocalGoodsManager::Instance()->GetMonitorDirs(), dirs);
    QCOMPARE(Listed(), 3);
    // Longer than the delay before an update signal, so a signal started by one of the three
    // statuses would be seen.
    QTest::qWait(200);
    QCOMPARE(updated.count(), 0);
    SetStatus(DeviceReady);
}

void TestLibraryManager::codeQueryAnswersNewestFirstWithItsLogLine()
{
    TLibraryTestFiles::CaptureLog();
    QList<TLocalGoodsInfo> result;
    // Both ".zav" files match prefix 42; the 2021 file must come before the 2019 one.
    const int count = TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(result, TZavCode(0, 42, 1));
    QCOMPARE(count, 2); // the ".zozu" has another prefix
    QCOMPARE(result.at(0).path, m_history + QStringLiteral("/4_old.zav"));
    QCOMPARE(result.at(1).path, m_books + QStringLiteral("/1_pen.zav"));
    QCOMPARE(TLibraryTestFiles::LogLines(QStringLiteral("TLibraryManagerNew::QueryLocalGoodsInfo")), 1);
    // The list still holds the two results of the first query, so this also shows that a query
    // without a match clears it.
    QCOMPARE(TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(result, TZavCode(0, 4321, 1)), 0);
    QVERIFY(result.isEmpty());
    // One line for each of the two queries, the one without a match included.
    QCOMPARE(TLibraryTestFiles::LogLines(QStringLiteral(" used ")), 2);
}

void TestLibraryManager::codeQueryFromAnotherThreadWhileFilesComeAndGo()
{
    std::atomic<bool> stop{false};
    std::atomic<int> queries{0};
    // Queries without pause on a second thread while this thread adds and removes files, so reads
    // overlap with changes to the list.
    std::thread player([&] {
        while (!stop) {
            QList<TLocalGoodsInfo> result;
            TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(result, TZavCode(0, 42, 1));
            ++queries;
        }
    });
    // Goods 90, 91 and 92 appear and vanish in turn. Waiting for each to be listed before removing
    // it makes sure that both changes reach the list.
    for (int i = 0; i < 3; ++i) {
        const QString path = TLibraryTestFiles::Zav(m_books, QStringLiteral("9%1_extra.zav").arg(i), 10 + i);
        QTRY_VERIFY_WITH_TIMEOUT(TLibraryManagerNew::Instance()->IsGoodsLocal(QStringLiteral("9%1").arg(i)), kWaitMs);
        QVERIFY(QFile::remove(path));
        QTRY_VERIFY_WITH_TIMEOUT(!TLibraryManagerNew::Instance()->IsGoodsLocal(QStringLiteral("9%1").arg(i)), kWaitMs);
    }
    stop = true;
    // The lambda refers to stop and queries on this stack frame, so the thread has to end before
    // the function returns.
    player.join();
    QVERIFY(queries > 0);
    QCOMPARE(Listed(), 3);
}

void TestLibraryManager::disconnectEmptiesTheListAndSignalsOnceLater()
{
    QSignalSpy updated(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated);
    // Lets signals from the file changes of the test before run out, so that the count of 1 below
    // belongs to the disconnect alone.
    QTest::qWait(200);
    updated.clear();
    QElapsedTimer clock;
    clock.start();
    SetStatus(DeviceDisconnected);
    // The list and the watched folders are empty as soon as the status call returns; the signal
    // comes later, from the event loop.
    QCOMPARE(Listed(), 0);
    QVERIFY(TLocalGoodsManager::Instance()->GetMonitorDirs().isEmpty());
    QCOMPARE(updated.count(), 0);
    QVERIFY(updated.wait(kWaitMs));
    QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
    // Waits on after the first signal, since a second one would only show up afterwards.
    QTest::qWait(250);
    QCOMPARE(updated.count(), 1);
}

void TestLibraryManager::burstOfChangesGivesOneSignal()
{
    QSignalSpy updated(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated);
    QElapsedTimer sinceLast;
    for (int i = 0; i < 10; ++i) {
        TLibraryManagerNew::Instance()->OnLocalGoodsUpdated();
        // Restarted on every call, so the delay is measured from the last one. The first call is
        // about 9 * 5 = 45 ms earlier; a delay of 100 ms counted from there would end some 55 ms
        // after the last call and fail the check for 95.
        sinceLast.start();
        QTest::qWait(5);
    }
    QVERIFY(updated.wait(kWaitMs));
    QVERIFY2(sinceLast.elapsed() >= 95, qPrintable(QString::number(sinceLast.elapsed())));
    QTest::qWait(250);
    QCOMPARE(updated.count(), 1);
}

void TestLibraryManager::downloadFolderChosenByTheUser()
{
    QTemporaryDir chosen;
    TLibraryTestFiles::Zav(chosen.path() + QStringLiteral("/"), QStringLiteral("5_chosen.zav"), 20);
    // The folder is given with a trailing slash but must be listed without it. It is the only one,
    // because the disconnect dropped the others.
    TLibraryManagerNew::Instance()->AddDownloadDir(chosen.path() + QStringLiteral("/"));
    QCOMPARE(TLocalGoodsManager::Instance()->GetMonitorDirs(), QStringList{chosen.path()});
    QTRY_VERIFY_WITH_TIMEOUT(TLibraryManagerNew::Instance()->IsGoodsLocal(QStringLiteral("5")), kWaitMs);
    // Ends the watch while the temporary folder still exists; it is deleted when chosen goes out
    // of scope.
    TLibraryManagerNew::Instance()->OnUninitLocalGoods();
    QCOMPARE(Listed(), 0);
}

QTEST_GUILESS_MAIN(TestLibraryManager)
#include "TestLibraryManager.moc"
