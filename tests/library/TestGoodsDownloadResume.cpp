#include "app/TCommonApp.h"
#include "tests/library/TGoodsDownloadRig.h"

#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

constexpr qint64 kSize = 8 * 1024 * 1024;
// Slow enough against kSize that the host can be killed well before the transfer ends.
constexpr int kThrottle = 1024 * 1024;
constexpr int kWaitMs = 30000;

} // namespace

// The manager in a host process killed with SIGKILL in the middle of a throttled transfer and
// started again: the partial file stays a prefix of the served file and the download returns.
class TestGoodsDownloadResume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void killedThreeTimesThenFinished();
    void replacedWhileKilledStartsAgain();

private:
    // Starts the host; true once its pen is ready.
    bool StartHost();
    // Reads the host's lines until one starts with prefix; the last such line.
    QString WaitFor(const QString& prefix, const std::function<bool(const QString&)>& accept = nullptr);
    void Kill();
    QString Target() const { return m_rig.Books() + QStringLiteral("/123_book.zav"); }
    QByteArray List() const;
    bool PartialIsPrefixOf(const QByteArray& served) const;
    // Gives -1 if the progress line didn't come in time; the host is killed in that case too.
    qint64 KillAfter(qint64 bytes);

    TGoodsDownloadRig m_rig;
    // Null after Kill until the next StartHost, so nothing may be written to it in between.
    std::unique_ptr<QProcess> m_host;
    QString m_deviceList;
};

void TestGoodsDownloadResume::initTestCase()
{
    QVERIFY(m_rig.Start());
    QVERIFY(m_rig.Reset());
    // Added once, because init doesn't reset the rig. Recorded requests therefore add up over both
    // tests, and each test notes the count before it looks for a new one.
    QVERIFY(m_rig.AddGoods(L("123"), L("book.zav"), kSize));
}

void TestGoodsDownloadResume::init()
{
    QDir(m_rig.Books()).removeRecursively();
    QVERIFY(QDir().mkpath(m_rig.Books()));
    QDir db(TCommonApp::Instance()->GetDBDir());
    // The device id isn't known here, so every list is removed by pattern. A list left over would
    // bring old tasks back when the host's pen becomes ready.
    for (const QString& list : db.entryList({L("*.downloading.list")}, QDir::Files))
        QVERIFY(db.remove(list));
}

bool TestGoodsDownloadResume::StartHost()
{
    m_host = std::make_unique<QProcess>();
    // The host's error output goes to the test's own, which leaves standard output for the lines
    // that WaitFor reads.
    m_host->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_host->start(QCoreApplication::applicationDirPath() + L("/GoodsDownloadHost"), QStringList());
    return m_host->waitForStarted(10000) && WaitFor(L("ready")) == L("ready");
}

QString TestGoodsDownloadResume::WaitFor(const QString& prefix, const std::function<bool(const QString&)>& accept)
{
    QElapsedTimer timer;
    timer.start();
    // Lines that don't match are read and dropped, so waits must follow the order in which the
    // host prints. The result is empty on a timeout or once the host has stopped.
    while (timer.elapsed() < kWaitMs && m_host->state() == QProcess::Running) {
        while (m_host->canReadLine()) {
            const QString line = QString::fromUtf8(m_host->readLine()).trimmed();
            if (line.startsWith(prefix) && (!accept || accept(line)))
                return line;
        }
        // The short wait lets the loop check the time and the host's state again even when no
        // output comes.
        m_host->waitForReadyRead(200);
    }
    return QString();
}

void TestGoodsDownloadResume::Kill()
{
    m_host->kill(); // SIGKILL to the host's pid
    // The files are read after this, so the process must be gone and no longer writing.
    m_host->waitForFinished(10000);
    m_host.reset();
}

QByteArray TestGoodsDownloadResume::List() const
{
    QDir db(TCommonApp::Instance()->GetDBDir());
    const QStringList lists = db.entryList({L("*.downloading.list")}, QDir::Files);
    // The text returned here makes a failed comparison show which lists were found. With no list
    // at all it still isn't empty, so a check for an empty list needs the file to exist.
    if (lists.size() != 1)
        return QByteArray("lists: ") + lists.join(L(",")).toUtf8();
    QFile file(db.filePath(lists.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestGoodsDownloadResume::PartialIsPrefixOf(const QByteArray& served) const
{
    QFile file(Target() + L(".down"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray partial = file.readAll();
    // An empty partial file would count as a prefix too, so the caller checks the size first.
    return served.startsWith(partial);
}

// The progress line at or past bytes, then the kill; the partial file's size after it.
qint64 TestGoodsDownloadResume::KillAfter(qint64 bytes)
{
    const QString line = WaitFor(L("progress 123 "), [bytes](const QString& text) {
        // For "progress 123 2097152" the third word gives 2097152. A missing word gives 0, so a
        // short line isn't accepted when bytes is above 0.
        return text.split(QLatin1Char(' ')).value(2).toLongLong() >= bytes;
    });
    Kill();
    return line.isEmpty() ? -1 : QFileInfo(Target() + L(".down")).size();
}

void TestGoodsDownloadResume::killedThreeTimesThenFinished()
{
    const QByteArray served = TFakeServices::FileContent(kSize, 4);
    QVERIFY(m_rig.Serve(L("123"), kSize, 4, {{L("throttle"), kThrottle}}));
    QVERIFY(StartHost());
    m_host->write("add 123\n");
    qint64 partial = KillAfter(kSize / 8);
    // The first kill is above the loop and rounds 1 and 2 make the other two; round 3 runs to the
    // end.
    for (int kill = 1; kill <= 3; ++kill) {
        QVERIFY2(partial > 0 && partial < kSize, qPrintable(QString::number(partial)));
        QVERIFY(PartialIsPrefixOf(served));
        QCOMPARE(List(), QByteArray("123\r\n"));
        QVERIFY(StartHost());
        QVERIFY(!WaitFor(L("state 123 2")).isEmpty()); // back, waiting to be started
        // The number of requests so far is the index of the first one that this start will send.
        const int before = m_rig.FileGets(L("123")).size();
        m_host->write("start 123\n");
        if (kill < 3) {
            // Aims a third of the way into what is left: with 1048576 bytes on the pen, 7340032
            // remain and the kill comes at 3495253 or later.
            const qint64 next = KillAfter(partial + (kSize - partial) / 3);
            const QJsonObject first = m_rig.FileGets(L("123")).at(before).toObject();
            const QJsonObject headers = first.value(L("headers")).toObject();
            // Cuts "bytes=1048576-" at the hyphen, so the start of the range must equal the
            // partial size exactly.
            QCOMPARE(headers.value(L("range")).toString().section(QLatin1Char('-'), 0, 0),
                     QStringLiteral("bytes=%1").arg(partial));
            QVERIFY(headers.contains(L("if-range")));
            // Changed only after the header checks, which need the size from before this start.
            partial = next;
        }
    }
    QVERIFY(!WaitFor(L("state 123 12")).isEmpty());
    QCOMPARE(TGoodsDownloadRig::Sha256(Target()), TGoodsDownloadRig::Sha256Of(served));
    QCOMPARE(List(), QByteArray());
    m_host->write("quit\n");
    QVERIFY(m_host->waitForFinished(10000));
    QFile::remove(Target());
}

void TestGoodsDownloadResume::replacedWhileKilledStartsAgain()
{
    QVERIFY(m_rig.Serve(L("123"), kSize, 6, {{L("throttle"), kThrottle}}));
    QVERIFY(StartHost());
    m_host->write("add 123\n");
    QVERIFY(KillAfter(kSize / 4) > 0);
    // Same size but other content, so the size can't give the change away. It happens while no
    // host is running.
    QVERIFY(m_rig.Serve(L("123"), kSize, 7));
    QVERIFY(StartHost());
    QVERIFY(!WaitFor(L("state 123 2")).isEmpty());
    const int before = m_rig.FileGets(L("123")).size();
    m_host->write("start 123\n");
    QVERIFY(!WaitFor(L("state 123 12")).isEmpty());
    const QJsonObject headers = m_rig.FileGets(L("123")).at(before).toObject().value(L("headers")).toObject();
    // The first request after the restart already begins at 0, so the old partial file is given up
    // before any bytes are asked for.
    QVERIFY(headers.value(L("range")).toString().startsWith(L("bytes=0-")));
    QCOMPARE(TGoodsDownloadRig::Sha256(Target()), TGoodsDownloadRig::Sha256Of(TFakeServices::FileContent(kSize, 7)));
    m_host->write("quit\n");
    QVERIFY(m_host->waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestGoodsDownloadResume)
#include "TestGoodsDownloadResume.moc"
