// Ranged downloads and size probes against the loopback HTTP stand-in (its media service).
#include "libplayer/TDownloadManager.h"
#include "libplayer/TDownloadTask.h"
#include "libplayer/THttpCommon.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using libplayer::DownloadState;
using libplayer::TDownloadManager;
using libplayer::TDownloadTask;

namespace {

// 512 KiB, so the first block is bytes 0 to 524287 and the second is bytes 524288 to 1048575.
constexpr qint64 kBlock = 524288;
constexpr int kWaitMs = 20000;

// The bytes the stand-in serves for a media of this size and seed.

// The final state of a task run on this thread, or 0 when none came in time.
int RunToEnd(TDownloadTask& task, QSignalSpy& states)
{
    // The spy must be connected before this call, or a state emitted inside Start would be missed.
    task.Start();
    // The timer is still invalid on the first pass, so the states already recorded are looked at
    // once before the deadline counts.
    for (QElapsedTimer timer; !timer.isValid() || timer.elapsed() < kWaitMs;) {
        if (!timer.isValid())
            timer.start();
        for (const QList<QVariant>& state : qAsConst(states)) {
            // DS_Started is skipped and the first other state is taken as the end of the run.
            if (state.at(0).value<DownloadState>() != libplayer::DS_Started)
                return state.at(0).value<DownloadState>();
        }
        // Waiting runs the event loop, which the network replies need to make progress. It returns
        // early when a signal arrives, so 200 ms is merely the longest gap between two looks at
        // the deadline.
        states.wait(200);
    }
    return 0;
}

} // namespace

class TestDownloadTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sizeProbe_data();
    void sizeProbe();
    void probeDoesNotReadABody();
    void rangedRequests_data();
    void rangedRequests();
    void everyRequestAsksForIdentity();
    void stopMidRequestEmitsNothing();
    void startTaskOnlyIfListed();
    void managedTaskReportsOnce();
    void managerEndsWithRunningTasks();
    void cookiesOfTheSharedStoreGoAlong();
    void httpsTrustsTheProgramFoldersCertificate_data();
    void httpsTrustsTheProgramFoldersCertificate();

private:
    QString MediaUrl(const QString& name, qint64 size, const QString& extra = QString()) const;

    TFakeServices m_fake;
    QNetworkAccessManager m_manager;
};

void TestDownloadTask::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the state type has to be registered
    // before the first spy is made.
    qRegisterMetaType<libplayer::DownloadState>();
    QVERIFY(m_fake.Start({}));
}

void TestDownloadTask::init()
{
    // Runs before each test function and each data row. Rows that reuse a path, such as
    // /media/probe.mp3, expect exactly one logged request and no rule from the row before.
    QVERIFY(m_fake.Reset());
}

// The extra text is appended as it stands, so it has to begin with an ampersand. The seed is fixed
// at 5, and comparisons with StandInMediaBytes must pass the same seed.
QString TestDownloadTask::MediaUrl(const QString& name, qint64 size, const QString& extra) const
{
    return m_fake.BaseUrl(QStringLiteral("media")) + QLatin1Char('/') + name + QStringLiteral("?size=")
           + QString::number(size) + QStringLiteral("&seed=5") + extra;
}

void TestDownloadTask::sizeProbe_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("total");
    QTest::newRow("206 with bytes 0-0/1234")
        << QString() << QByteArray() << int(libplayer::DS_Finished) << qint64(1234);
    // With the range ignored there is no Content-Range, and the total comes from the length of the
    // whole body.
    QTest::newRow("200 with Content-Length")
        << QStringLiteral("&ignoreRange=1") << QByteArray() << int(libplayer::DS_Finished) << qint64(1234);
    QTest::newRow("206 without a slash") << QString() << QByteArray("bytes 0-0") << int(libplayer::DS_Failed)
                                         << qint64(0);
    QTest::newRow("206 with total *") << QString() << QByteArray("bytes 0-0/*") << int(libplayer::DS_Failed)
                                      << qint64(0);
    // 64 GiB is 68719476736 bytes, so this total is one byte past the limit.
    QTest::newRow("206 with a total past 64 GiB")
        << QString() << QByteArray("bytes 0-0/68719476737") << int(libplayer::DS_Failed) << qint64(0);
    QTest::newRow("404") << QStringLiteral("&status=404") << QByteArray() << int(libplayer::DS_Failed) << qint64(0);
}

void TestDownloadTask::sizeProbe()
{
    QFETCH(QString, extra);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, state);
    QFETCH(qint64, total);
    const QString path = QStringLiteral("/media/probe.mp3");
    if (!contentRange.isEmpty())
        QVERIFY(m_fake.AddRule(R"({"path": ")" + path.toUtf8() + R"(", "headers": {"Content-Range": ")" + contentRange
                               + R"("}})"));
    if (extra == QLatin1String("&status=404"))
        QVERIFY(m_fake.AddRule(R"({"path": ")" + path.toUtf8() + R"(", "status": 404})"));
    TDownloadTask task(&m_manager, MediaUrl(QStringLiteral("probe.mp3"), 1234, extra), QString());
    // The probe mode is chosen before the start, and no range is set here: the bytes=0-0 checked
    // below comes from the task itself.
    task.SetSizeProbe();
    QSignalSpy states(&task, &TDownloadTask::downloadStateChanged);
    QCOMPARE(RunToEnd(task, states), state);
    QCOMPARE(task.GetTotalSize(), total);
    // Even the single byte of a 206 answer is not kept as data.
    QVERIFY(task.GetData().isEmpty());
    const QJsonArray requests = m_fake.Requests(path);
    // A failed probe is not repeated by the task, since the failing rows also expect one request.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0][QStringLiteral("headers")][QStringLiteral("range")].toString(), QStringLiteral("bytes=0-0"));
}

void TestDownloadTask::probeDoesNotReadABody()
{
    // A server that ignores the range sends the whole media; the probe takes the total and goes.
    TDownloadTask task(&m_manager, MediaUrl(QStringLiteral("big.mp4"), 5000000, QStringLiteral("&ignoreRange=1")),
                       QString());
    task.SetSizeProbe();
    QSignalSpy states(&task, &TDownloadTask::downloadStateChanged);
    QSignalSpy progress(&task, &TDownloadTask::downloadProgress);
    QCOMPARE(RunToEnd(task, states), int(libplayer::DS_Finished));
    QCOMPARE(task.GetTotalSize(), qint64(5000000));
    QVERIFY(task.GetData().isEmpty());
    // No progress may be reported, although the server offers five million bytes.
    QVERIFY(progress.isEmpty());
    // The reply may be deleted from the event loop after the final state, so the check is repeated
    // while events run.
    QTRY_VERIFY(m_manager.findChildren<QNetworkReply*>().isEmpty());
}

// The delivered column is the number of bytes the task holds at its end, counted from the start of
// the range. It can differ from the length of the range in both directions.
void TestDownloadTask::rangedRequests_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("delivered");
    const QByteArray none;
    QTest::newRow("second block") << 3 * kBlock << kBlock << 2 * kBlock - 1 << QString() << none
                                  << int(libplayer::DS_Finished) << int(kBlock);
    // The media has 1048586 bytes, so its third block runs from 1048576 to 1048585 and holds 10
    // bytes.
    QTest::newRow("short last block") << 2 * kBlock + 10 << 2 * kBlock << 2 * kBlock + 9 << QString() << none
                                      << int(libplayer::DS_Finished) << 10;
    QTest::newRow("one-byte media") << qint64(1) << qint64(0) << qint64(0) << QString() << none
                                    << int(libplayer::DS_Finished) << 1;
    // The connection ends early: the task fails, yet the 1000 bytes that arrived stay readable.
    QTest::newRow("cut after 1000 bytes") << 3 * kBlock << kBlock << 2 * kBlock - 1 << QStringLiteral("&cut=1000")
                                          << none << int(libplayer::DS_Failed) << 1000;
    QTest::newRow("404") << 3 * kBlock << kBlock << 2 * kBlock - 1 << QString() << QByteArray(R"("status": 404)")
                         << int(libplayer::DS_Failed) << 0;
    // A 200 answer begins at byte 0 of the media. Taking it for a range that starts at 524288
    // would put the wrong bytes there, so nothing is delivered.
    QTest::newRow("200 to a range not at 0")
        << 3 * kBlock << kBlock << 2 * kBlock - 1 << QStringLiteral("&ignoreRange=1") << none
        << int(libplayer::DS_Failed) << 0;
    // Here the body begins where the range does, so it is accepted whole: 1048576 bytes arrive
    // although 524288 were asked for.
    QTest::newRow("200 to a range at 0") << 2 * kBlock << qint64(0) << kBlock - 1 << QStringLiteral("&ignoreRange=1")
                                         << none << int(libplayer::DS_Finished) << int(2 * kBlock);
    // The status is a normal 206, but the header names the first block while the second was
    // requested. The total of 1572864 is right for three blocks, so the offset alone causes the
    // refusal.
    QTest::newRow("wrong Content-Range") << 3 * kBlock << kBlock << 2 * kBlock - 1 << QString()
                                         << QByteArray(R"("headers": {"Content-Range": "bytes 0-524287/1572864"})")
                                         << int(libplayer::DS_Failed) << 0;
    QTest::newRow("500") << 3 * kBlock << qint64(0) << kBlock - 1 << QString() << QByteArray(R"("status": 500)")
                         << int(libplayer::DS_Failed) << 0;
}

void TestDownloadTask::rangedRequests()
{
    QFETCH(qint64, size);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, extra);
    QFETCH(QByteArray, rule);
    QFETCH(int, state);
    QFETCH(int, delivered);
    // The column holds just the inner part of a rule. With "status": 404 the result is {"path":
    // "/media/clip.mp4", "status": 404}.
    if (!rule.isEmpty())
        QVERIFY(m_fake.AddRule(R"({"path": "/media/clip.mp4", )" + rule + '}'));
    TDownloadTask task(&m_manager, MediaUrl(QStringLiteral("clip.mp4"), size, extra), QStringLiteral("/tmp/cache"));
    task.SetRange(start, end);
    QSignalSpy states(&task, &TDownloadTask::downloadStateChanged);
    QSignalSpy progress(&task, &TDownloadTask::downloadProgress);
    QCOMPARE(RunToEnd(task, states), state);
    // The failing rows also report the start first, so a listener sees DS_Started before
    // DS_Failed.
    QCOMPARE(states.first().at(0).value<DownloadState>(), libplayer::DS_Started);
    QCOMPARE(task.GetRangeStart(), start);
    const QByteArray data = task.GetData();
    QCOMPARE(data.size(), delivered);
    // The expected bytes are cut from the same seeded media at the range's start. The cut row
    // compares bytes 524288 to 525287, and a row with nothing delivered compares two empty arrays.
    QVERIFY(data == playertest::StandInMediaBytes(size, 5).mid(int(start), delivered));
    if (state == libplayer::DS_Finished) {
        QVERIFY(!progress.isEmpty());
        // Received and total both equal what arrived, not what was asked for: 1048576 of 1048576
        // in the row where a 200 answers a range at 0.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(delivered));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(delivered));
    }
    // Failed requests must release their reply too, and the shared access manager is left empty
    // for the next row.
    QTRY_VERIFY(m_manager.findChildren<QNetworkReply*>().isEmpty());
}

// Unless the request sets Accept-Encoding itself, Qt offers compression and unpacks the body
// unasked. Byte ranges and lengths would then no longer match the bytes of the media.
void TestDownloadTask::everyRequestAsksForIdentity()
{
    // One range starts at 0 and one does not, so both kinds of request are covered. The first run
    // ends before the second begins, which fixes the order of the logged ranges.
    for (qint64 start : {qint64(0), kBlock}) {
        TDownloadTask task(&m_manager, MediaUrl(QStringLiteral("id.mp4"), 2 * kBlock), QString());
        task.SetRange(start, start + kBlock - 1);
        QSignalSpy states(&task, &TDownloadTask::downloadStateChanged);
        QCOMPARE(RunToEnd(task, states), int(libplayer::DS_Finished));
    }
    const QJsonArray requests = m_fake.Requests(QStringLiteral("/media/id.mp4"));
    QCOMPARE(requests.size(), 2);
    QStringList ranges;
    for (const QJsonValue& request : requests) {
        const QJsonObject headers = request[QStringLiteral("headers")].toObject();
        QCOMPARE(headers[QStringLiteral("accept-encoding")].toString(), QStringLiteral("identity"));
        QCOMPARE(headers[QStringLiteral("content-type")].toString(), QStringLiteral("application/octet-stream"));
        ranges << headers[QStringLiteral("range")].toString();
    }
    QCOMPARE(ranges, QStringList({QStringLiteral("bytes=0-524287"), QStringLiteral("bytes=524288-1048575")}));
}

void TestDownloadTask::stopMidRequestEmitsNothing()
{
    TDownloadTask task(&m_manager, MediaUrl(QStringLiteral("stall.mp4"), kBlock, QStringLiteral("&stallAfter=0")),
                       QString());
    task.SetRange(0, kBlock - 1);
    QSignalSpy states(&task, &TDownloadTask::downloadStateChanged);
    task.Start();
    // Stop is called after the server has seen the request, so it really interrupts an open
    // transfer and not one still waiting to be sent.
    QTRY_COMPARE(m_fake.Requests(QStringLiteral("/media/stall.mp4")).size(), 1);
    QCOMPARE(m_manager.findChildren<QNetworkReply*>().size(), 1);
    task.Stop();
    QTRY_VERIFY(m_manager.findChildren<QNetworkReply*>().isEmpty());
    // Gives a late signal from the aborted reply time to show up; without the wait, the count
    // below could pass too early.
    QTest::qWait(100);
    // The start is the one state seen: a stopped task reports neither success nor failure.
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().at(0).value<DownloadState>(), libplayer::DS_Started);
}

// The second argument of StartTask asks for a listed task. This one was created without the
// listing flag, so the first call must do nothing and the second must run it.
void TestDownloadTask::startTaskOnlyIfListed()
{
    TDownloadManager manager;
    QPointer<TDownloadTask> task = manager.CreateTask(MediaUrl(QStringLiteral("u.mp4"), 1000), QString());
    task->SetRange(0, 999);
    QSignalSpy states(task.data(), &TDownloadTask::downloadStateChanged);
    manager.StartTask(task, true);
    QTest::qWait(200);
    QVERIFY(states.isEmpty());
    QVERIFY(m_fake.Requests(QStringLiteral("/media/u.mp4")).isEmpty());
    manager.StartTask(task, false);
    QTRY_COMPARE(states.size(), 2);
    QCOMPARE(states.last().at(0).value<DownloadState>(), libplayer::DS_Finished);
    QCOMPARE(task->GetData(), playertest::StandInMediaBytes(1000, 5));
    // An unlisted task remains after it finishes, which is why its data could still be read above.
    // The test disposes of it itself.
    task->deleteLater();
}

// For a listed task the manager passes on the final state with the task's address and cache path,
// and then deletes the task. The start is not passed on, so one signal is the whole report.
void TestDownloadTask::managedTaskReportsOnce()
{
    TDownloadManager manager;
    QSignalSpy relayed(&manager, &TDownloadManager::downLoadStateChanged);
    const QString url = MediaUrl(QStringLiteral("m.mp4"), 2 * kBlock);
    QPointer<TDownloadTask> task = manager.CreateTask(url, QStringLiteral("/tmp/m.cache"), true);
    task->SetRange(kBlock, 2 * kBlock - 1);
    manager.StartTask(task, true);
    QTRY_COMPARE_WITH_TIMEOUT(relayed.size(), 1, kWaitMs);
    QCOMPARE(relayed[0].at(0).value<DownloadState>(), libplayer::DS_Finished);
    QCOMPARE(relayed[0].at(1).toString(), url);
    QCOMPARE(relayed[0].at(2).toString(), QStringLiteral("/tmp/m.cache"));
    QTRY_VERIFY(task.isNull());
    QTest::qWait(100);
    // The short wait lets a second report arrive, for instance one caused by the deletion of the
    // task.
    QCOMPARE(relayed.size(), 1);
}

void TestDownloadTask::managerEndsWithRunningTasks()
{
    // Listed and unlisted tasks wait on a server that never answers; the manager's end does not.
    QPointer<TDownloadTask> listed;
    QPointer<TDownloadTask> unlisted;
    QElapsedTimer timer;
    {
        TDownloadManager manager;
        listed = manager.CreateTask(MediaUrl(QStringLiteral("l.mp4"), 100, QStringLiteral("&stallAfter=0")), QString(),
                                    true);
        unlisted = manager.CreateTask(MediaUrl(QStringLiteral("n.mp4"), 100, QStringLiteral("&stallAfter=0")),
                                      QString());
        listed->SetRange(0, 99);
        unlisted->SetRange(0, 99);
        QSignalSpy relayed(&manager, &TDownloadManager::downLoadStateChanged);
        manager.StartTask(listed, true);
        manager.StartTask(unlisted, false);
        // Both requests have to be open on the server before the manager ends, or the test would
        // cover idle tasks.
        QTRY_COMPARE(m_fake.Requests(QStringLiteral("/media/l.mp4")).size()
                         + m_fake.Requests(QStringLiteral("/media/n.mp4")).size(),
                     2);
        // This deletion is merely queued. No event loop runs here after the scope, so the task can
        // be gone at the check below only if the manager's end carries the deletion out.
        unlisted->deleteLater();
        // Started as the last step of the scope, so it measures the destruction and not the
        // requests before it.
        timer.start();
    }
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(listed.isNull());
    QVERIFY(unlisted.isNull());
}

void TestDownloadTask::cookiesOfTheSharedStoreGoAlong()
{
    QNetworkCookieJar* jar = libplayer::THttpCommon::Instance()->GetNetworkAccessManager()->cookieJar();
    // Watches the jar itself, because a plain pointer could not tell whether it outlived the
    // download manager.
    QPointer<QObject> store = jar;
    QNetworkCookie cookie("JSESSIONID", "media-session");
    // The root path makes the cookie apply to /media/c.mp4 as well.
    cookie.setPath(QStringLiteral("/"));
    QVERIFY(jar->setCookiesFromUrl({cookie}, QUrl(m_fake.Origin())));
    {
        TDownloadManager manager;
        QSignalSpy relayed(&manager, &TDownloadManager::downLoadStateChanged);
        manager.StartTask(manager.CreateTask(MediaUrl(QStringLiteral("c.mp4"), 10), QString(), true), true);
        QTRY_COMPARE(relayed.size(), 1);
    }
    // The store stays with libplayer's access manager when a download manager ends.
    QVERIFY(store);
    // Setting a jar on a QNetworkAccessManager in the same thread also makes that manager its
    // parent. Had the jar been shared without putting the parent back, it would be deleted along
    // with the download manager.
    QCOMPARE(store->parent(), libplayer::THttpCommon::Instance());
    const QJsonArray requests = m_fake.Requests(QStringLiteral("/media/c.mp4"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0][QStringLiteral("headers")][QStringLiteral("cookie")].toString(),
             QStringLiteral("JSESSIONID=media-session"));
}

// The two rows differ in nothing but the presence of the certificate file, so the failure without
// it shows that the file is what makes the connection succeed.
void TestDownloadTask::httpsTrustsTheProgramFoldersCertificate_data()
{
    QTest::addColumn<bool>("certificate");
    QTest::addColumn<int>("state");
    QTest::newRow("zav.crt in the program folder") << true << int(libplayer::DS_Finished);
    QTest::newRow("no zav.crt") << false << int(libplayer::DS_Failed);
}

void TestDownloadTask::httpsTrustsTheProgramFoldersCertificate()
{
    QFETCH(bool, certificate);
    QFETCH(int, state);
    TFakeServices tls;
    TFakeServices::TOptions options;
    options.tls = true;
    QVERIFY(tls.Start(options));
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    if (certificate)
        QVERIFY(QFile::copy(tls.TlsCertFile(), programDir.filePath(QStringLiteral("zav.crt"))));
    // Points the program folder at the temporary one and must be set before the task starts.
    qputenv("TAVELO_TEST_PROGRAM_DIR", programDir.path().toUtf8());
    // A fresh access manager per row, since an open connection from the row with the certificate
    // could otherwise serve the row without it.
    QNetworkAccessManager manager;
    TDownloadTask task(&manager, tls.BaseUrl(QStringLiteral("media")) + QStringLiteral("/s.mp3?size=100"), QString());
    task.SetRange(0, 99);
    QSignalSpy states(&task, &TDownloadTask::downloadStateChanged);
    // The result is kept in a variable so that the environment is restored first: a failing
    // QCOMPARE returns from the function at once.
    const int result = RunToEnd(task, states);
    qunsetenv("TAVELO_TEST_PROGRAM_DIR");
    QCOMPARE(result, state);
    QCOMPARE(task.GetData().size(), certificate ? 100 : 0);
}

// Network replies and timers need an event loop, so this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestDownloadTask)
#include "TestDownloadTask.moc"
