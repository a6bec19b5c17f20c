#include "library/THttpDownloadInfoFetcher.h"
#include "library/THttpDownloadTask.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Ranged downloads against a server that lies (hostile_http.py): whatever it sends, a task
// holds no more than its blocks in memory, writes only bytes it asked for and asks a failed
// range again.
class TestHostileDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void hostileBlockIsRefusedAndAskedAgain_data();
    void hostileBlockIsRefusedAndAskedAgain();
    void lengthPastTheFreeSpaceEndsBeforeAnyRange();
    void probeWithAnEndlessBodyEnds();

private:
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    int Gets(const QString& path) const { return m_gets.count(path); }
    void ReadServer();
    static qint64 PeakRssKiB();
    // The peak starts again from the present size, so each case is measured on its own.
    static bool ResetPeakRss();
    qint64 PeakRssGrowthKiB() const { return PeakRssKiB() - m_baseRssKiB; }
    static QByteArray Bytes(qint64 first, qint64 count);

    QProcess m_server;
    quint16 m_port = 0;
    QStringList m_gets;
    QByteArray m_pending;
    qint64 m_baseRssKiB = 0;
};

bool TestHostileDownloads::ResetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The peak resident size so far (VmHWM): a body held whole would raise it by hundreds of MiB.
qint64 TestHostileDownloads::PeakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray TestHostileDownloads::Bytes(qint64 first, qint64 count)
{
    QByteArray bytes;
    for (qint64 i = first; i < first + count; ++i)
        bytes.append(static_cast<char>(i % 251));
    return bytes;
}

void TestHostileDownloads::ReadServer()
{
    m_pending += m_server.readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line.startsWith("PORT "))
            m_port = static_cast<quint16>(line.mid(5).toUShort());
        else if (line.startsWith("GET "))
            m_gets.append(QString::fromLatin1(line.mid(4)));
    }
}

void TestHostileDownloads::initTestCase()
{
    const QString python = qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3"));
    connect(&m_server, &QProcess::readyReadStandardOutput, this, &TestHostileDownloads::ReadServer);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(python,
                   {qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/library/hostile_http.py")});
    QVERIFY(m_server.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_port != 0, 30000);
}

void TestHostileDownloads::init()
{
    QVERIFY(ResetPeakRss());
    m_baseRssKiB = PeakRssKiB();
    QVERIFY(m_baseRssKiB > 0);
}

void TestHostileDownloads::cleanupTestCase()
{
    // The server ends when its standard input closes.
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(10000))
        m_server.kill();
    m_server.waitForFinished(10000);
}

void TestHostileDownloads::hostileBlockIsRefusedAndAskedAgain_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("getsPerTry"); // requests of one try at the range: the loop follows five redirects
    for (const char* path :
         {"/endless206", "/endless302", "/wrongrange", "/wrongtotal", "/short", "/shortchunked", "/longer", "/tofile"})
        QTest::newRow(path) << QString::fromLatin1(path) << 1;
    QTest::newRow("/loop") << QStringLiteral("/loop") << 6;
}

// The first range is answered honestly, every later one with the path's lie.
void TestHostileDownloads::hostileBlockIsRefusedAndAskedAgain()
{
    QFETCH(QString, path);
    QFETCH(int, getsPerTry);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    THttpDownloadRequest request;
    request.request.setUrl(QUrl(Url(path)));
    request.filePath = dir.filePath(QStringLiteral("out"));
    THttpDownloadInfo info;
    info.url = Url(path);
    info.acceptRanges = QStringLiteral("bytes");
    info.contentLength = 1 << 20;
    const int before = Gets(path);
    THttpDownloadTask task(request, info, 1);
    QList<int> statuses;
    connect(&task, &THttpDownloadTask::TaskStatusChanged, this,
            [&](uint, EHttpDownloadStatus status) { statuses.append(status); });
    task.Start();
    // The honest first range is written; the lying second one is refused, then asked again.
    QTRY_VERIFY_WITH_TIMEOUT(Gets(path) - before >= 1 + 2 * getsPerTry && QFileInfo(request.filePath).size() == 1024
                                 && task.GetError() == HttpDownloadNetworkError,
                             60000);
    QCOMPARE(task.GetError(), HttpDownloadNetworkError);
    QVERIFY(statuses.contains(HttpDownloadFailed));
    QVERIFY(!statuses.contains(HttpDownloadFinished));
    QFile file(request.filePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Bytes(0, 1024));
    QVERIFY2(PeakRssGrowthKiB() < 64 * 1024,
             qPrintable(QStringLiteral("peak RSS grew by %1 KiB").arg(PeakRssGrowthKiB())));
}

void TestHostileDownloads::lengthPastTheFreeSpaceEndsBeforeAnyRange()
{
    THttpDownloadInfoFetcher fetcher;
    QSignalSpy done(&fetcher, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone);
    fetcher.Fetch(Url(QStringLiteral("/huge")));
    QVERIFY(done.wait(30000));
    QVERIFY(done.at(0).at(0).toBool());
    const THttpDownloadInfo info = done.at(0).at(1).value<THttpDownloadInfo>();
    QCOMPARE(info.contentLength, qint64(1000000000000000));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    THttpDownloadRequest request;
    request.request.setUrl(QUrl(info.url));
    request.filePath = dir.filePath(QStringLiteral("huge"));
    THttpDownloadTask task(request, info, 2);
    task.Start();
    QCOMPARE(task.GetError(), HttpDownloadDiskFull);
    QVERIFY(!QFile::exists(request.filePath));
    QTest::qWait(50);
    QCOMPARE(Gets(QStringLiteral("/huge")), 0);
}

// The range probe's headers say all that is asked: a body that does not end must not hold it.
void TestHostileDownloads::probeWithAnEndlessBodyEnds()
{
    THttpDownloadInfoFetcher fetcher;
    QSignalSpy done(&fetcher, &THttpDownloadInfoFetcher::GetHttpDownloadInfoDone);
    fetcher.Fetch(Url(QStringLiteral("/probe206")));
    QVERIFY(done.wait(30000));
    QVERIFY(done.at(0).at(0).toBool());
    QCOMPARE(done.at(0).at(1).value<THttpDownloadInfo>().contentLength, qint64(1 << 20));
    QVERIFY2(PeakRssGrowthKiB() < 64 * 1024,
             qPrintable(QStringLiteral("peak RSS grew by %1 KiB").arg(PeakRssGrowthKiB())));
}

QTEST_GUILESS_MAIN(TestHostileDownloads)
#include "TestHostileDownloads.moc"
