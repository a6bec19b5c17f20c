/*
 * Sets the logger, the reports, a download and a digest task going against a fake service, then
 * releases the library while the download is stuck part-way. It checks that the release is quick
 * and can be repeated, that services refuse new work, that the earlier message handler is back and
 * that the number of threads falls to its old level. The order matters: threads are counted before
 * the library starts, and the release waits until the download has stalled.
 */
#include "libcoretools/TZAVCollect.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVFeedback.h"
#include "libcoretools/TZAVLogger.h"
#include "libcoretools/TZAVMD5.h"
#include "libcoretools/TZAVMonitor.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVVersion.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"
#include "tests/support/CoreToolsFakeServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Does nothing on purpose; only its address matters, for the comparison at the end.
void ProgramHandler(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

// The library's release while its services work: it returns at once and leaves no thread.
// Built with AddressSanitizer, so a use after free or a leak of the release shows here.
class TestZAVRelease : public QObject
{
    Q_OBJECT

private slots:
    void releaseDuringDownload();

private:
    static int ThreadCount();
    static QString ThreadNames();
};

// Gives the failure message the names of the threads still there. A thread can end between the
// listing and the open, so one that cannot be read is skipped.
QString TestZAVRelease::ThreadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names.join(QLatin1Char(','));
}

// Linux keeps one folder per thread here, the main thread included.
int TestZAVRelease::ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

void TestZAVRelease::releaseDuringDownload()
{
    TFakeServices fakes;
    QVERIFY(fakes.Start(TFakeServices::TOptions()));
    {
        // Qt's process-wide network threads (bearer watch, D-Bus) start with the first request.
        QNetworkAccessManager warmUp;
        QNetworkReply* reply = warmUp.get(QNetworkRequest(QUrl(fakes.Origin() + QStringLiteral("/_control/health"))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // Deleted while its manager still exists; the manager goes at the end of this block.
        delete reply;
    }
    const int threadsBefore = ThreadCount();
    // Has to come before StartLogger, so that this is the handler the logger finds and must give
    // back.
    QtMessageHandler programHandler = qInstallMessageHandler(ProgramHandler);
    TZAVSupport::Create(MainProgramRecord());
    PointCommonAddressesAt(fakes);
    TZAVLogger::StartLogger(ELoggerLevel::Info);
    TZAVMonitor::ReportAppStartupTime();
    TZAVFeedbackParam feedback;
    feedback.content = QStringLiteral("text");
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(feedback), EZAVFeedbackStatus::Accepted);
    QCOMPARE(TZAVCollect::ReportCollect(TZAVCollectParam()), EZAVCollectStatus::Started);
    // The service sends 1,000,000 of 8,000,000 bytes and then stalls, so the download cannot
    // finish before the release.
    QVERIFY(fakes.AddFile(QJsonDocument::fromJson(R"({"name": "big.exe", "size": 8000000, "seed": 2,
        "modes": {"stallAfter": 1000000}})")
                              .object()));
    const QString reply = QStringLiteral(R"({"returnCode": "00000000", "data": {"versionNum": "9", "fileName":
        "big.exe", "fileMd5": "0123456789abcdef0123456789abcdef", "filePath": "%1/big.exe"}})")
                              .arg(fakes.BaseUrl(QStringLiteral("files")));
    QVERIFY(fakes.SetVersions(
        QJsonDocument::fromJson(QStringLiteral(R"({"check": {"Tavelo_client_win": %1}})").arg(reply).toUtf8())
            .object()));
    TZAVVersion& version = TZAVVersion::Instance();
    QSignalSpy progress(&version, &TZAVVersion::SigProgressChanged);
    QCOMPARE(version.Check(), EZAVVersionStatus::Success);
    QCOMPARE(version.Download(), EZAVVersionStatus::Success);
    // The test program itself serves as input, a file that certainly exists.
    const int id = TZAVMD5::Instance().CreateTask(QCoreApplication::applicationFilePath(), true);
    QVERIFY(TZAVMD5::Instance().StartTask(id));
    // Exactly 1,000,000 bytes received means the stall is reached and the transfer is still open.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() == 1000000, 10000);

    QElapsedTimer timer;
    timer.start();
    TZAVSupport::Release();
    // The stalled transfer would never end by itself, so a release that waited for it would break
    // this limit.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    TZAVSupport::Release();
    QCOMPARE(version.Download(), EZAVVersionStatus::DownloadUnavailable);
    QCOMPARE(TZAVMD5::Instance().CreateTask(QStringLiteral("x"), true), -1);
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(feedback), EZAVFeedbackStatus::Unavailable);
    QtMessageHandler current = qInstallMessageHandler(programHandler);
    QVERIFY(current == &ProgramHandler);
    // The access manager's own helper threads end with their idle time; ours are gone at once.
    QTRY_VERIFY2_WITH_TIMEOUT(ThreadCount() <= threadsBefore, qPrintable(ThreadNames()), 5000);
}

QTEST_GUILESS_MAIN(TestZAVRelease)
#include "TestZAVRelease.moc"
