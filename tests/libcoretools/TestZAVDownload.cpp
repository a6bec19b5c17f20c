#include "libcoretools/TZAVDownload.h"
#include "libcoretools/TZAVDownloadImpl.h"
#include "libcoretools/TZAVDownloadTask.h"
#include "libcoretools/TZAVResumeRecord.h"
#include "tests/fakes/TFakeServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

// Resumable downloads against the stand-in's file service: final state, file and requests.
class TestZAVDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void finalStates_data();
    void finalStates();
    void cutOnceResumesWithValidators();
    void cutEveryTryFailsAfterHundredRestarts();
    void resumeAnsweredWhole_data();
    void resumeAnsweredWhole();
    void errorPageWritesNothing();
    void gzipBodyIsKeptAsServed();
    void redirects_data();
    void redirects();
    void httpsToHttpRefused();
    void lowFreeSpaceWritesNothing();
    void relativeSavePathIsNoFullDisk();
    void completeFileIsVerified();
    void fileSizeLimitGivesOpenFailure();
    void stallTimesOut();
    void pauseBeforeAndAfterData();
    void removeMidTransferIsSilent();
    void managerIdsAndAggregates();
    void facadeSwallowsRefusedStarts();

private:
    // What one Run left behind: the states in the order they were signalled and the target file as
    // it was at the end. A missing file and an empty one both give empty bytes, so exists tells
    // them apart.
    struct TResult {
        QList<EZAVDownloadStatus> states;
        QByteArray file;
        bool exists = false;
    };

    QString Url(const QString& name) const
    {
        return m_fakes.BaseUrl(QStringLiteral("files")) + QLatin1Char('/') + name;
    }
    // An absolute path inside the current test's folder, so two tests can use the same file name
    // without meeting.
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    void AddFile(const QString& name, qint64 size, const QJsonObject& modes = QJsonObject(), int seed = 1);
    TResult Run(const QString& url, const QString& name, const QString& md5 = QString(), quint64 offset = 0);
    QJsonArray Requests(const QString& name) const;
    // The requests of a file, where one that the network layer sent again by itself (its
    // kept-alive connection closed under it: the same headers right after) counts once.
    int RequestsSent(const QString& name) const;
    static QString Md5(const QByteArray& data);

    TFakeServices m_fakes;
    // Held by pointer so that init can swap in a new folder for each test.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestZAVDownload::initTestCase()
{
    // QSignalSpy stores arguments as QVariant and can only do so for a registered type, without
    // which the recorded states could not be read back.
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
    // Shortens the idle limit to 1.5 s before any task exists. The stall test relies on it, and
    // the waits in the pause and removal tests are chosen around it.
    qputenv("TAVELO_TEST_DOWNLOAD_IDLE_MS", "1500");
    QVERIFY(m_fakes.Start(TFakeServices::TOptions()));
}

void TestZAVDownload::init()
{
    // Replacing the old object also deletes the previous test's folder with its partial files and
    // resume records, so nothing can be resumed by accident.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_fakes.Reset());
}

void TestZAVDownload::cleanup()
{
    // The probe is static and outlives the task and the manager. Clearing it here also covers a
    // test that returned early on a failed check.
    TZAVDownloadTask::SetFreeSpaceProbe(TZAVDownloadTask::TFreeSpace());
}

void TestZAVDownload::AddFile(const QString& name, qint64 size, const QJsonObject& modes, int seed)
{
    // A failing QVERIFY leaves only this helper, not the calling test, though the test is still
    // marked as failed.
    QVERIFY(m_fakes.AddFile(QJsonObject{{QStringLiteral("name"), name},
                                        {QStringLiteral("size"), size},
                                        {QStringLiteral("seed"), seed},
                                        {QStringLiteral("modes"), modes}}));
}

// Drives one task from creation to its end. The manager is new for each call, so a second Run on
// the same path knows of the first only through the files on disk and the offset passed in.
TestZAVDownload::TResult TestZAVDownload::Run(const QString& url, const QString& name, const QString& md5,
                                              quint64 offset)
{
    TResult result;
    TZAVDownloadImpl manager;
    QSignalSpy spy(&manager, &TZAVDownloadImpl::SigStateChanged);
    const int id = manager.CreateTask(url, Path(name), md5, offset);
    manager.StartTask(id);
    // Argument 0 of the signal is the task id and argument 1 the status. Only a status that ends
    // the entry stops the wait, so progress through earlier states is recorded but not taken for
    // the result.
    auto final = [&] {
        return !spy.isEmpty() && TZAVDownloadImpl::EndsEntry(spy.last().at(1).value<EZAVDownloadStatus>());
    };
    QElapsedTimer waited;
    waited.start();
    // The wait runs the event loop that the transfer needs and returns early on a signal. After 30
    // seconds the loop gives up and the states seen so far are returned.
    while (!final() && waited.elapsed() < 30000)
        spy.wait(200);
    QTest::qWait(50); // a late report would show here
    for (const QList<QVariant>& row : spy)
        result.states.append(row.at(1).value<EZAVDownloadStatus>());
    QFile file(Path(name));
    result.exists = file.exists();
    if (file.open(QIODevice::ReadOnly))
        result.file = file.readAll();
    return result;
}

QJsonArray TestZAVDownload::Requests(const QString& name) const
{
    return m_fakes.Requests(QStringLiteral("/files/") + name);
}

int TestZAVDownload::RequestsSent(const QString& name) const
{
    const QJsonArray requests = Requests(name);
    int sent = 0;
    for (int i = 0; i < requests.size(); ++i) {
        const QJsonValue headers = requests.at(i).toObject().value(QLatin1String("headers"));
        // Only neighbours are compared: headers A, A, B count as two requests. A resume differs
        // from the request before it by its Range header, so it is still counted.
        if (i == 0 || headers != requests.at(i - 1).toObject().value(QLatin1String("headers")))
            ++sent;
    }
    return sent;
}

// Lower-case hex. The case matters, as the upper-case row of finalStates shows.
QString TestZAVDownload::Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

void TestZAVDownload::finalStates_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QJsonObject>("modes");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<EZAVDownloadStatus>("expected");
    // Seed 1 is also the default of AddFile, so these are the bytes the 20 B rows are served.
    const QByteArray twenty = TFakeServices::FileContent(20, 1);
    const QJsonObject chunked{{QStringLiteral("chunked"), true}};
    QTest::newRow("20 B") << qint64(20) << QJsonObject() << QString() << EZAVDownloadStatus::Finished;
    // One byte below the smallest size accepted here: 20 bytes finish, while 19 fail and leave no
    // file.
    QTest::newRow("19 B") << qint64(19) << QJsonObject() << QString() << EZAVDownloadStatus::Failed;
    // A chunked answer carries no Content-Length, and the download is expected to fail even though
    // all 5000 bytes could be read.
    QTest::newRow("chunked") << qint64(5000) << chunked << QString() << EZAVDownloadStatus::Failed;
    QString dashed = Md5(twenty);
    // The second position counts the dash already inserted, so the digits are grouped 8-4-20.
    // Dashes must not affect the comparison.
    dashed.insert(8, QLatin1Char('-')).insert(13, QLatin1Char('-'));
    QTest::newRow("dashed MD5") << qint64(20) << QJsonObject() << dashed << EZAVDownloadStatus::Finished;
    // The digest is compared with its case. The file itself is right, so it must still be on disk
    // after the mismatch.
    QTest::newRow("upper-case MD5") << qint64(20) << QJsonObject() << Md5(twenty).toUpper()
                                    << EZAVDownloadStatus::MD5Mismatch;
}

void TestZAVDownload::finalStates()
{
    QFETCH(qint64, size);
    QFETCH(QJsonObject, modes);
    QFETCH(QString, md5);
    QFETCH(EZAVDownloadStatus, expected);
    AddFile(QStringLiteral("f"), size, modes);
    const TResult result = Run(Url(QStringLiteral("f")), QStringLiteral("f"), md5);
    QCOMPARE(result.states.last(), expected);
    // The final state must be reported exactly once, so a second report arriving during the short
    // wait in Run fails here.
    QCOMPARE(result.states.count(expected), 1);
    // A failed download leaves no file, while a digest mismatch keeps the complete one.
    if (expected == EZAVDownloadStatus::Failed)
        QVERIFY(!result.exists);
    else
        QCOMPARE(result.file, TFakeServices::FileContent(size, 1));
    // No resume record may stay behind after any of these ends, since there is nothing left to
    // continue.
    QVERIFY(!QFile::exists(TZAVResumeRecord::PathFor(Path(QStringLiteral("f")))));
    const QJsonObject request = Requests(QStringLiteral("f")).first().toObject();
    // Asking for identity keeps the announced length and any later range offset in terms of the
    // bytes written to disk.
    QCOMPARE(request.value(QLatin1String("headers")).toObject().value(QLatin1String("accept-encoding")).toString(),
             QStringLiteral("identity"));
}

void TestZAVDownload::cutOnceResumesWithValidators()
{
    // The first answer breaks off after 1000000 of 3000000 bytes and the next one is whole, so
    // exactly one resume is needed.
    AddFile(QStringLiteral("cut"), 3000000,
            QJsonObject{{QStringLiteral("cutAfter"), 1000000}, {QStringLiteral("cutTimes"), 1}});
    const QByteArray content = TFakeServices::FileContent(3000000, 1);
    const TResult result = Run(Url(QStringLiteral("cut")), QStringLiteral("cut"), Md5(content));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Finished);
    QVERIFY(result.file == content);
    const QJsonArray requests = Requests(QStringLiteral("cut"));
    QCOMPARE(requests.size(), 2);
    const QJsonObject second = requests.at(1).toObject().value(QLatin1String("headers")).toObject();
    // Bytes 0 to 999999 are on disk, so the range starts at 1000000. If-Range repeats the etag of
    // the first answer, which makes the server send the whole file if it has changed in between.
    QCOMPARE(second.value(QLatin1String("range")).toString(), QStringLiteral("bytes=1000000-"));
    QCOMPARE(
        second.value(QLatin1String("if-range")).toString(),
        requests.at(0).toObject().value(QLatin1String("checks")).toObject().value(QLatin1String("etag")).toString());
}

void TestZAVDownload::cutEveryTryFailsAfterHundredRestarts()
{
    // Without cutTimes each answer is cut. Even if every try added its 10 bytes, 101 requests
    // would bring only 1010 of 4000, so the restart limit is reached before the file can be
    // complete.
    AddFile(QStringLiteral("cuts"), 4000, QJsonObject{{QStringLiteral("cutAfter"), 10}});
    const TResult result = Run(Url(QStringLiteral("cuts")), QStringLiteral("cuts"));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Failed);
    QVERIFY(!result.exists);
    // 100 restarts after the first request; the network layer may resend a request itself when
    // a kept-alive connection was closed under it.
    QVERIFY(Requests(QStringLiteral("cuts")).size() >= 101);
}

void TestZAVDownload::resumeAnsweredWhole_data()
{
    QTest::addColumn<QJsonObject>("modes");
    QTest::addColumn<int>("servedLast");
    // The server answers the resume with the whole file. Appending it to the 700000 bytes already
    // held would give 2700000, so writing has to start again from zero.
    QTest::newRow("range ignored") << QJsonObject{{QStringLiteral("cutAfter"), 700000},
                                                  {QStringLiteral("cutTimes"), 1},
                                                  {QStringLiteral("ignoreRange"), true}}
                                   << 1;
    // The content changes after the first request, and 1001 is the seed of the new content. The
    // etag sent in If-Range no longer matches, so the old 700000 bytes must be dropped.
    QTest::newRow("file replaced") << QJsonObject{{QStringLiteral("cutAfter"), 700000},
                                                  {QStringLiteral("cutTimes"), 1},
                                                  {QStringLiteral("replaceAfter"), 1}}
                                   << 1001;
}

void TestZAVDownload::resumeAnsweredWhole()
{
    QFETCH(QJsonObject, modes);
    QFETCH(int, servedLast);
    AddFile(QStringLiteral("whole"), 2000000, modes);
    const TResult result = Run(Url(QStringLiteral("whole")), QStringLiteral("whole"));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Finished);
    QVERIFY(result.file == TFakeServices::FileContent(2000000, servedLast));
    // Two requests are enough: the whole answer to the resume is used as it comes, without asking
    // a third time.
    QCOMPARE(RequestsSent(QStringLiteral("whole")), 2);
}

void TestZAVDownload::errorPageWritesNothing()
{
    AddFile(QStringLiteral("e"), 5000, QJsonObject{{QStringLiteral("status"), 404}});
    const TResult result = Run(Url(QStringLiteral("e")), QStringLiteral("e"));
    // Comparing the whole list shows that Failed is the only state reported. An HTTP error is
    // final, unlike a cut connection, so there is also just one request.
    QCOMPARE(result.states, QList<EZAVDownloadStatus>{EZAVDownloadStatus::Failed});
    QVERIFY(!result.exists);
    QCOMPARE(Requests(QStringLiteral("e")).size(), 1);
}

void TestZAVDownload::gzipBodyIsKeptAsServed()
{
    AddFile(QStringLiteral("z"), 200000, QJsonObject{{QStringLiteral("gzip"), true}});
    const TResult result = Run(Url(QStringLiteral("z")), QStringLiteral("z"));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Finished);
    // The bytes as served: a gzip stream, not the content it packs.
    QVERIFY(result.file.startsWith("\x1f\x8b"));
    QVERIFY(result.file != TFakeServices::FileContent(200000, 1));
    QCOMPARE(qint64(result.file.size()),
             qint64(m_fakes.FileStats(QStringLiteral("z")).value(QLatin1String("bytesSent")).toInt()));
}

void TestZAVDownload::redirects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<EZAVDownloadStatus>("expected");
    // The number in the path is one less than the redirects it causes: hop/5 gives six, which is
    // the most that are followed, and hop/6 gives the seventh that fails.
    QTest::newRow("6 redirects") << QStringLiteral("hop/5/r") << EZAVDownloadStatus::Finished;
    QTest::newRow("7 redirects") << QStringLiteral("hop/6/r") << EZAVDownloadStatus::Failed;
    // The targets here are relative and must be resolved against the address of the answer that
    // names them.
    QTest::newRow("relative") << QStringLiteral("rhop/3/r") << EZAVDownloadStatus::Finished;
}

void TestZAVDownload::redirects()
{
    QFETCH(QString, path);
    QFETCH(EZAVDownloadStatus, expected);
    AddFile(QStringLiteral("r"), 3000);
    const TResult result = Run(Url(path), QStringLiteral("r"));
    QCOMPARE(result.states.last(), expected);
    // A refused chain must leave no file, not even the body of a redirect answer.
    QCOMPARE(result.exists, expected == EZAVDownloadStatus::Finished);
}

void TestZAVDownload::httpsToHttpRefused()
{
    TFakeServices secure;
    TFakeServices::TOptions options;
    options.tls = true;
    QVERIFY(secure.Start(options));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The certificate is added to the existing authorities of the process default, and this has to
    // happen before Run makes its connections. The default stays changed for the rest of the
    // process.
    config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(secure.TlsCertFile()));
    QSslConfiguration::setDefaultConfiguration(config);
    QVERIFY(secure.AddFile(QJsonObject{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("size"), 3000}}));
    const QString files = secure.BaseUrl(QStringLiteral("files"));
    // A redirect that stays on https succeeds first. This proves the certificate is accepted, so
    // the failure below comes from the change to http.
    QCOMPARE(Run(files + QStringLiteral("/hop/1/s"), QStringLiteral("s")).states.last(), EZAVDownloadStatus::Finished);
    // Saved under another name, because the file of the successful run above would make exists
    // true.
    const TResult result = Run(files + QStringLiteral("/tohttp/s"), QStringLiteral("h"));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Failed);
    QVERIFY(!result.exists);
}

// A save path relative to the current folder is measured there, not taken for a full disk.
void TestZAVDownload::relativeSavePathIsNoFullDisk()
{
    AddFile(QStringLiteral("rel"), 5000);
    const QString saved = QDir::currentPath();
    // Run always passes an absolute path, so this test drives the manager itself and makes the
    // temporary folder the current one.
    QVERIFY(QDir::setCurrent(QFileInfo(Path(QStringLiteral("rel"))).absolutePath()));
    TZAVDownloadImpl manager;
    QSignalSpy spy(&manager, &TZAVDownloadImpl::SigStateChanged);
    manager.StartTask(manager.CreateTask(Url(QStringLiteral("rel")), QStringLiteral("rel"), QString(), 0));
    QTRY_VERIFY_WITH_TIMEOUT(
        !spy.isEmpty() && TZAVDownloadImpl::EndsEntry(spy.last().at(1).value<EZAVDownloadStatus>()), 30000);
    // Restored before the comparisons, since a failing one returns at once.
    QVERIFY(QDir::setCurrent(saved));
    QCOMPARE(spy.last().at(1).value<EZAVDownloadStatus>(), EZAVDownloadStatus::Finished);
    QFile file(Path(QStringLiteral("rel")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), TFakeServices::FileContent(5000, 1));
}

void TestZAVDownload::lowFreeSpaceWritesNothing()
{
    AddFile(QStringLiteral("low"), 100000);
    // One byte less than the file needs. The probe stands in for the real disk and ignores the
    // path it is given.
    TZAVDownloadTask::SetFreeSpaceProbe([](const QString&) { return quint64(99999); });
    TResult result = Run(Url(QStringLiteral("low")), QStringLiteral("low"));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::DiskFull);
    QVERIFY(result.file.isEmpty());
    // Only the bytes still to come count: a resume from 50000 fits in 50000.
    QFile part(Path(QStringLiteral("low")));
    QVERIFY(part.open(QIODevice::WriteOnly));
    // Builds by hand what an interrupted download leaves: the first half of the very bytes the
    // server will serve, with a matching record beside it.
    part.write(TFakeServices::FileContent(100000, 1).left(50000));
    part.close();
    TZAVResumeRecord record;
    record.url = Url(QStringLiteral("low"));
    record.etag = QStringLiteral("\"1-100000\"");
    record.length = 100000;
    QVERIFY(record.Save(Path(QStringLiteral("low"))));
    // 100000 minus the 50000 on disk leaves 50000 to come, exactly what is free: an equal amount
    // is enough.
    TZAVDownloadTask::SetFreeSpaceProbe([](const QString&) { return quint64(50000); });
    result = Run(Url(QStringLiteral("low")), QStringLiteral("low"), QString(), 50000);
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Finished);
    QVERIFY(result.file == TFakeServices::FileContent(100000, 1));
}

void TestZAVDownload::completeFileIsVerified()
{
    // Sets up a download whose last byte had arrived but which was never confirmed: full content,
    // matching record, and an offset equal to the length. The last valid position is 4999, so a
    // range from 5000 cannot be served.
    AddFile(QStringLiteral("done"), 5000);
    const QByteArray content = TFakeServices::FileContent(5000, 1);
    QFile file(Path(QStringLiteral("done")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    TZAVResumeRecord record;
    record.url = Url(QStringLiteral("done"));
    record.etag = QStringLiteral("\"1-5000\"");
    record.length = 5000;
    QVERIFY(record.Save(Path(QStringLiteral("done"))));
    // The range past the end is answered 416: the file on disk is checked, not fetched again.
    const TResult result = Run(Url(QStringLiteral("done")), QStringLiteral("done"), Md5(content), 5000);
    QCOMPARE(result.states.last(), EZAVDownloadStatus::Finished);
    QVERIFY(result.file == content);
    QCOMPARE(Requests(QStringLiteral("done")).size(), 1);
}

void TestZAVDownload::fileSizeLimitGivesOpenFailure()
{
    AddFile(QStringLiteral("big"), 3000000);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ kills the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the download can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered, because a process without privileges can raise it again up
    // to the hard one.
    limited.rlim_cur = 1000000;
    setrlimit(RLIMIT_FSIZE, &limited);
    const TResult result = Run(Url(QStringLiteral("big")), QStringLiteral("big"));
    // The limit holds for the whole process, so it is lifted before any check can return from the
    // test.
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(result.states.last(), EZAVDownloadStatus::OpenFileFailed);
    // A write error is not a network error: asking again would not help, so no second request is
    // made.
    QCOMPARE(Requests(QStringLiteral("big")).size(), 1);
}

void TestZAVDownload::stallTimesOut()
{
    // The connection stays open but goes silent after 100000 bytes, so only the idle limit can end
    // the transfer. Unlike a cut it is not retried, and the partial file and its record stay for a
    // later resume.
    AddFile(QStringLiteral("stall"), 400000, QJsonObject{{QStringLiteral("stallAfter"), 100000}});
    const TResult result = Run(Url(QStringLiteral("stall")), QStringLiteral("stall"));
    QCOMPARE(result.states.last(), EZAVDownloadStatus::TimeOut);
    QCOMPARE(result.file.size(), 100000);
    QVERIFY(QFile::exists(TZAVResumeRecord::PathFor(Path(QStringLiteral("stall")))));
    QCOMPARE(Requests(QStringLiteral("stall")).size(), 1);
}

void TestZAVDownload::pauseBeforeAndAfterData()
{
    // Three requests follow: one held back, one stalled, one resumed. At most two may stall, so
    // the last can deliver the rest.
    AddFile(QStringLiteral("p"), 400000,
            QJsonObject{{QStringLiteral("stallAfter"), 100000}, {QStringLiteral("stallTimes"), 2}});
    // Held far longer than any stall of this process, so the pause surely comes before the data.
    QVERIFY(m_fakes.AddRule(R"({"path": "/files/p", "delayMs": 60000, "times": 1})"));
    TZAVDownloadImpl manager;
    QSignalSpy states(&manager, &TZAVDownloadImpl::SigStateChanged);
    using TTaskProgress = void (TZAVDownloadImpl::*)(int, qint64, qint64);
    // The signal is overloaded. The cast picks the form with the task id first, so argument 1 is
    // the bytes received.
    QSignalSpy progress(&manager, static_cast<TTaskProgress>(&TZAVDownloadImpl::SigProgressChanged));
    int id = manager.CreateTask(Url(QStringLiteral("p")), Path(QStringLiteral("p")), QString(), 0);
    manager.StartTask(id);
    // Waits until the request has reached the server, so the pause falls between the request and
    // its answer.
    QTRY_COMPARE(m_fakes.Requests(QStringLiteral("/files/p")).size(), 1);
    QTRY_VERIFY(manager.PauseTask(id));
    QVERIFY(states.wait(5000));
    // With no data there is nothing to resume, so this pause ends as Failed and leaves no file.
    // The entry is over, and a new task is created for the second half.
    QCOMPARE(states.last().at(1).value<EZAVDownloadStatus>(), EZAVDownloadStatus::Failed);
    QVERIFY(!QFile::exists(Path(QStringLiteral("p"))));

    id = manager.CreateTask(Url(QStringLiteral("p")), Path(QStringLiteral("p")), QString(), 0);
    manager.StartTask(id);
    // Waits for the exact stall point, which fixes the offset that the resumed request must ask
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toLongLong() == 100000, 5000);
    QVERIFY(manager.PauseTask(id));
    QVERIFY(states.wait(5000));
    QCOMPARE(states.last().at(1).value<EZAVDownloadStatus>(), EZAVDownloadStatus::Paused);
    // Paused keeps the entry, so the same id can be started again.
    QVERIFY(manager.StartTask(id));
    QVERIFY(states.wait(5000));
    QCOMPARE(states.last().at(1).value<EZAVDownloadStatus>(), EZAVDownloadStatus::Finished);
    QFile file(Path(QStringLiteral("p")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == TFakeServices::FileContent(400000, 1));
    const QJsonArray requests = m_fakes.Requests(QStringLiteral("/files/p"));
    QCOMPARE(
        requests.last().toObject().value(QLatin1String("headers")).toObject().value(QLatin1String("range")).toString(),
        QStringLiteral("bytes=100000-"));
}

void TestZAVDownload::removeMidTransferIsSilent()
{
    AddFile(QStringLiteral("rm"), 400000, QJsonObject{{QStringLiteral("stallAfter"), 100000}});
    TZAVDownloadImpl manager;
    QSignalSpy states(&manager, &TZAVDownloadImpl::SigStateChanged);
    using TTaskProgress = void (TZAVDownloadImpl::*)(int, qint64, qint64);
    QSignalSpy progress(&manager, static_cast<TTaskProgress>(&TZAVDownloadImpl::SigProgressChanged));
    const int id = manager.CreateTask(Url(QStringLiteral("rm")), Path(QStringLiteral("rm")), QString(), 0);
    manager.StartTask(id);
    // All bytes before the stall are in, so the sizes checked after the removal are exact.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toLongLong() == 100000, 5000);
    QVERIFY(manager.RemoveTask(id));
    // Counted right after the removal, before the event loop runs again, so any later report would
    // show as a difference.
    const int progressBefore = progress.size();
    QTest::qWait(2500); // past the idle limit: a live task would report 2 now
    QVERIFY(states.isEmpty());
    QCOMPARE(progress.size(), progressBefore);
    QCOMPARE(Requests(QStringLiteral("rm")).size(), 1);
    // Removing a task drops the entry but not its partial file or record, while the id can no
    // longer be started.
    QCOMPARE(QFileInfo(Path(QStringLiteral("rm"))).size(), qint64(100000));
    QVERIFY(QFile::exists(TZAVResumeRecord::PathFor(Path(QStringLiteral("rm")))));
    QVERIFY(!manager.StartTask(id));
}

void TestZAVDownload::managerIdsAndAggregates()
{
    // Both files stall after 50 bytes, so the two tasks stay unfinished and the sums below can be
    // known exactly.
    AddFile(QStringLiteral("a100"), 100, QJsonObject{{QStringLiteral("stallAfter"), 50}});
    AddFile(QStringLiteral("b300"), 300, QJsonObject{{QStringLiteral("stallAfter"), 50}});
    TZAVDownloadImpl manager;
    using TAllProgress = void (TZAVDownloadImpl::*)(qint64, qint64);
    // The overload without an id reports received and total bytes summed over the manager's tasks.
    QSignalSpy all(&manager, static_cast<TAllProgress>(&TZAVDownloadImpl::SigProgressChanged));
    QVERIFY(!manager.RemoveTask());
    const int a = manager.CreateTask(Url(QStringLiteral("a100")), Path(QStringLiteral("a")), QString(), 0);
    QCOMPARE(a, 1);
    // The same address and path give back the existing id, while a different path makes a new
    // task.
    QCOMPARE(manager.CreateTask(Url(QStringLiteral("a100")), Path(QStringLiteral("a")), QString(), 0), 1);
    QCOMPARE(manager.CreateTask(Url(QStringLiteral("a100")), Path(QStringLiteral("a2")), QString(), 0), 2);
    QVERIFY(manager.RemoveTask(2));
    const int b = manager.CreateTask(Url(QStringLiteral("b300")), Path(QStringLiteral("b")), QString(), 0);
    // The id 2 was freed by the removal but is not given out again, so an old id can never reach
    // another task.
    QCOMPARE(b, 3);
    QVERIFY(!manager.StartTask(2));
    manager.StartTask();
    // The total is 100 + 300 = 400, and the received bytes are 50 + 50 = 100.
    QTRY_VERIFY_WITH_TIMEOUT(!all.isEmpty() && all.last().at(1).toLongLong() == 400, 5000);
    QCOMPARE(all.last().at(0).toLongLong(), qint64(100));
    QVERIFY(manager.RemoveTask(a));
    manager.PauseTask(b); // a report after the drop shows the new aggregate
    // The removed task's 100 bytes have left the total: 400 - 100 = 300.
    QTRY_VERIFY_WITH_TIMEOUT(all.last().at(1).toLongLong() == 300, 5000);
    QVERIFY(manager.RemoveTask(b));
    QVERIFY(!manager.RemoveTask());
    const int c = manager.CreateTask(Url(QStringLiteral("a100")), Path(QStringLiteral("c")), QString(), 0);
    // The counter goes on even after the manager has become empty.
    QCOMPARE(c, 4);
    manager.StartTask(c);
    QTRY_VERIFY_WITH_TIMEOUT(all.last().at(1).toLongLong() == 100, 5000);
}

void TestZAVDownload::facadeSwallowsRefusedStarts()
{
    TZAVDownload download;
    QSignalSpy states(&download, &TZAVDownload::SigStateChanged);
    // A save path of blanks only is one the download cannot use. The facade still answers true to
    // the start, and no state may be signalled.
    const int id = download.CreateTask(Url(QStringLiteral("x")), QStringLiteral("  "), QString(), 0);
    QVERIFY(download.StartTask(id));
    QTest::qWait(200);
    QVERIFY(states.isEmpty());
    // Pausing an unknown address, or everything while nothing runs, also counts as success. Only
    // removing from an empty list is reported as false, as the last check shows.
    QVERIFY(download.PauseTask(QStringLiteral("x")));
    QVERIFY(download.PauseTask());
    QVERIFY(download.RemoveTask(Url(QStringLiteral("x"))));
    QVERIFY(!download.RemoveTask());
}

QTEST_GUILESS_MAIN(TestZAVDownload)
#include "TestZAVDownload.moc"
