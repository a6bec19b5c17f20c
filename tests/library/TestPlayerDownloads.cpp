/*
 * Runs whole-file downloads through the shared download manager against a local file service and
 * checks what arrives in memory, on disk and in the signals. Run takes one download from task
 * creation to the manager's end signal and hands back what it saw; outcomes feeds it one server
 * behaviour per data row, while the remaining tests drive the manager themselves. The manager
 * lives for the whole run, but the temporary directory and the service's state are renewed before
 * each test and row. Downloads work on another thread, so the tests keep their event loop turning
 * to see results.
 */
#include "app/THttpCommon.h"
#include "library/TDownloadManager.h"
#include "library/TPlayerDownloadTask.h"
#include "tests/library/TDownloadFakes.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The viewers' whole-file downloads against the stand-in's file service.
class TestPlayerDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void outcomes_data();
    void outcomes();
    void savePathWrittenOnlyAtTheEnd();
    void onlyIfListed();
    void cookiesGoAlongFromAnotherThread();
    void laterReceiversOfTheEndStillHaveTheTask();

private:
    // What one download left behind. If no end is reported in time, state keeps its default, so
    // Started in a result means a timeout.
    struct TRun {
        DownloadState state = DownloadStateStarted;
        QByteArray data; // taken when the progress reached the total
        bool reachedTotal = false;
    };
    TRun Run(const QString& name, const QString& savePath = QString());

    TDownloadFakes m_fakes;
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestPlayerDownloads::initTestCase()
{
    QVERIFY(m_fakes.Start());
    TDownloadManager::Instance();
}

void TestPlayerDownloads::init()
{
    // init also runs before each data row, so save paths start out absent. The reset deletes the
    // previous directory with its files.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_fakes.Fakes().Reset());
}

void TestPlayerDownloads::cleanupTestCase()
{
    // The manager stops first because its downloads use the cookie jar that belongs to
    // THttpCommon.
    TDownloadManager::Shutdown();
    THttpCommon::Shutdown();
}

TestPlayerDownloads::TRun TestPlayerDownloads::Run(const QString& name, const QString& savePath)
{
    TRun run;
    TDownloadManager* manager = TDownloadManager::Instance();
    QSignalSpy ended(manager, &TDownloadManager::downLoadStateChanged);
    TPlayerDownloadTask* task = manager->CreateTask(m_fakes.Url(name), savePath, true);
    // The context object makes the lambda run in this thread although the worker emits the signal.
    // The test for total > 0 matters for the empty file, where 0 == 0 would otherwise count as a
    // complete download.
    connect(task, &TPlayerDownloadTask::downloadProgress, this, [&run, task](qlonglong received, qlonglong total) {
        if (received == total && total > 0) {
            run.reachedTotal = true;
            run.data = task->GetData();
        }
    });
    manager->StartTask(task, true);
    if (!ended.wait(20000))
        return run;
    run.state = ended.at(0).at(0).value<DownloadState>();
    // QCOMPARE returns without a value when it fails, which Run cannot do, so the checks sit in a
    // void lambda called on the spot. A failure is still recorded, and Run goes on to return its
    // result.
    [&] {
        QCOMPARE(ended.at(0).at(1).toString(), m_fakes.Url(name));
        QCOMPARE(ended.at(0).at(2).toString(), savePath);
    }();
    return run;
}

// State 8 marks a file that arrived whole and 16 one that did not; outcomes derives the expected
// progress, data and saved file from that number. 3 << 20 is 3145728 bytes, so the cut row breaks
// off long before the end.
void TestPlayerDownloads::outcomes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QJsonObject>("modes");
    QTest::addColumn<int>("state");
    QTest::newRow("206 from byte 0") << qint64(3 << 20) << QJsonObject() << 8;
    QTest::newRow("200") << qint64(3 << 20) << QJsonObject{{QStringLiteral("ignoreRange"), true}} << 8;
    QTest::newRow("length 0") << qint64(0) << QJsonObject() << 16;
    QTest::newRow("404 with a body") << qint64(
        5000) << QJsonObject{{QStringLiteral("status"), 404}, {QStringLiteral("statusWithFile"), true}}
                                     << 16;
    QTest::newRow("a range that is not the whole file")
        << qint64(5000) << QJsonObject{{QStringLiteral("badRange"), QStringLiteral("longer")}} << 16;
    QTest::newRow("cut") << qint64(3 << 20) << QJsonObject{{QStringLiteral("cutAfter"), 100000}} << 16;
    // A chunked answer states no length to check the received bytes against, and the download
    // counts as failed.
    QTest::newRow("no length") << qint64(5000) << QJsonObject{{QStringLiteral("chunked"), true}} << 16;
}

void TestPlayerDownloads::outcomes()
{
    QFETCH(qint64, size);
    QFETCH(QJsonObject, modes);
    QFETCH(int, state);
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), size, modes));
    const QString save = m_dir->filePath(QStringLiteral("saved"));
    const TRun run = Run(QStringLiteral("f"), save);
    QCOMPARE(int(run.state), state);
    QCOMPARE(run.reachedTotal, state == 8);
    QCOMPARE(run.data, state == 8 ? m_fakes.Content(size) : QByteArray());
    // A failed download must leave no file at all, not even the part that came before a cut.
    QCOMPARE(QFile::exists(save), state == 8);
    if (state == 8)
        QCOMPARE(TDownloadFakes::ReadFile(save), m_fakes.Content(size));
    const QJsonObject headers = m_fakes.Fakes()
                                    .Requests(QStringLiteral("/files/f"))
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("headers"))
                                    .toObject();
    // Compression would make the received count differ from the file's size, so the request asks
    // for none. The open range from byte 0 goes out in each row, also where the service answers
    // 200 or 404.
    QCOMPARE(headers.value(QStringLiteral("accept-encoding")).toString(), QStringLiteral("identity"));
    QCOMPARE(headers.value(QStringLiteral("range")).toString(), QStringLiteral("bytes=0-"));
}

void TestPlayerDownloads::savePathWrittenOnlyAtTheEnd()
{
    const QString save = m_dir->filePath(QStringLiteral("saved"));
    // The throttle stretches the download, so that progress is reported while the end is still
    // some way off.
    QVERIFY(m_fakes.AddFile(QStringLiteral("slow"), 400000, QJsonObject{{QStringLiteral("throttle"), 400000}}));
    // Plants a file at the save path. A failing QVERIFY returns from this lambda alone, so the
    // test itself would go on.
    auto old = [&] {
        QFile file(save);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    };
    old();
    TDownloadManager* manager = TDownloadManager::Instance();
    TPlayerDownloadTask* task = manager->CreateTask(m_fakes.Url(QStringLiteral("slow")), save, true);
    QVERIFY(!QFile::exists(save)); // at construction
    // Creating the task removed the first file; a second one shows that starting the task removes
    // it too.
    old();
    QSignalSpy progress(task, &TPlayerDownloadTask::downloadProgress);
    QSignalSpy ended(manager, &TDownloadManager::downLoadStateChanged);
    manager->StartTask(task, true);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000); // reported on the worker thread
    QVERIFY(!QFile::exists(save));                        // at Start, and nothing while the bytes come
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
    QCOMPARE(ended.at(0).at(0).value<DownloadState>(), DownloadStateFinished);
    QCOMPARE(TDownloadFakes::ReadFile(save), m_fakes.Content(400000));
}

void TestPlayerDownloads::onlyIfListed()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 1000));
    TDownloadManager* manager = TDownloadManager::Instance();
    // The last argument keeps the task out of the manager's list. StartTask with true ignores such
    // a task, and with false runs it regardless.
    TPlayerDownloadTask* task = manager->CreateTask(m_fakes.Url(QStringLiteral("f")), QString(), false);
    QSignalSpy states(task, &TPlayerDownloadTask::downloadStateChanged);
    manager->StartTask(task, true);
    // Nothing reports that a start was ignored, so a wrong request gets 300 ms to show itself.
    QTest::qWait(300);
    QVERIFY(states.isEmpty());
    QVERIFY(m_fakes.Fakes().Requests(QStringLiteral("/files/f")).isEmpty());
    manager->StartTask(task, false);
    QTRY_COMPARE(states.size(), 2);
    QCOMPARE(states.at(1).at(0).value<DownloadState>(), DownloadStateFinished);
    QCOMPARE(task->GetData(), m_fakes.Content(1000));
    manager->RemoveTask(task); // not listed: left alone
    // The manager does not take care of an unlisted task, so the test deletes it. deleteLater does
    // so in the thread the task lives in.
    task->deleteLater();
}

void TestPlayerDownloads::cookiesGoAlongFromAnotherThread()
{
    QNetworkCookieJar* jar = THttpCommon::Instance()->GetNetworkAccessManager()->cookieJar();
    const QUrl origin(m_fakes.Fakes().Origin());
    jar->setCookiesFromUrl({QNetworkCookie("shop", "s-1")}, origin);
    // A QNetworkAccessManager can make itself the parent of a jar it is given and would then
    // delete the jar along with itself. The shared jar has to stay with THttpCommon.
    QCOMPARE(jar->parent(), THttpCommon::Instance());
    for (int i = 0; i < 8; ++i)
        QVERIFY(m_fakes.AddFile(QStringLiteral("c%1").arg(i), 200000));
    TDownloadManager* manager = TDownloadManager::Instance();
    QSignalSpy ended(manager, &TDownloadManager::downLoadStateChanged);
    for (int i = 0; i < 8; ++i)
        manager->StartTask(manager->CreateTask(m_fakes.Url(QStringLiteral("c%1").arg(i)), QString(), true), true);
    // The GUI thread uses the jar while the worker reads and stores cookies.
    for (int round = 0; ended.size() < 8 && round < 2000; ++round) {
        // A cookie with the same name, domain and path replaces the earlier one, so the jar keeps
        // changing without growing.
        jar->setCookiesFromUrl({QNetworkCookie("round", QByteArray::number(round))}, origin);
        jar->cookiesForUrl(origin);
        QTest::qWait(1);
    }
    QTRY_COMPARE(ended.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const QJsonObject headers = m_fakes.Fakes()
                                        .Requests(QStringLiteral("/files/c%1").arg(i))
                                        .at(0)
                                        .toObject()
                                        .value(QStringLiteral("headers"))
                                        .toObject();
        // The header may also carry the round cookie with whatever number it had by then, hence
        // contains and not equality.
        QVERIFY2(headers.value(QStringLiteral("cookie")).toString().contains(QStringLiteral("shop=s-1")),
                 qPrintable(headers.value(QStringLiteral("cookie")).toString()));
    }
}

// A viewer connects after the manager and knows its task by the sender; the manager's handling of
// the end must not let the worker delete the task before the viewer has the same report. Here the
// viewer gives the worker time for such a deletion before it looks.
void TestPlayerDownloads::laterReceiversOfTheEndStillHaveTheTask()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("f"), 2000));
    TDownloadManager* manager = TDownloadManager::Instance();
    QPointer<TPlayerDownloadTask> task = manager->CreateTask(m_fakes.Url(QStringLiteral("f")), QString(), true);
    QSemaphore deleted;
    // Without a context object the lambda runs in the thread that destroys the task, so it can
    // release the semaphore while the test's thread is blocked on it.
    connect(task.data(), &QObject::destroyed, [&deleted] { deleted.release(); });
    QObject viewer;
    QList<bool> taskThere;
    connect(task.data(), &TPlayerDownloadTask::downloadStateChanged, &viewer, [&](DownloadState state) {
        if (state == DownloadStateStarted)
            return;
        // Waits up to 500 ms and returns early if the task dies meanwhile. On a good run it times
        // out and takes no permit, so the later deletion leaves available() at 1 for the last
        // check.
        deleted.tryAcquire(1, 500);
        taskThere.append(!task.isNull());
    });
    QSignalSpy ended(manager, &TDownloadManager::downLoadStateChanged);
    manager->StartTask(task, true);
    QTRY_COMPARE_WITH_TIMEOUT(taskThere.size(), 1, 20000);
    QCOMPARE(taskThere, QList<bool>{true});
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).value<DownloadState>(), DownloadStateFinished);
    // And it still goes once they all had it.
    QTRY_COMPARE_WITH_TIMEOUT(deleted.available(), 1, 10000);
}

QTEST_GUILESS_MAIN(TestPlayerDownloads)
#include "TestPlayerDownloads.moc"
