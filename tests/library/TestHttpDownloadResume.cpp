/*
 * Runs a separate probe program six times against a fake server, with the partly written output
 * file as the only thing the probe carries from one run to the next. The probe's progress lines
 * decide when each of the first five runs is killed; the sixth must finish by itself. After each
 * run the file's bytes and the start of the run's first requested range are checked.
 */
#include "tests/library/TDownloadFakes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A download killed with SIGKILL at five points and started again each time from its file's
// size: the file stays a prefix of the source and ends as the source.
class TestHttpDownloadResume : public QObject
{
    Q_OBJECT

private slots:
    void resumesAfterKill();
};

void TestHttpDownloadResume::resumesAfterKill()
{
    TDownloadFakes fakes;
    QVERIFY(fakes.Start());
    const qint64 size = 8 << 20;
    QVERIFY(fakes.AddFile(QStringLiteral("f"), size, QJsonObject{{QStringLiteral("throttle"), 3 << 19}}));
    const QByteArray source = fakes.Content(size);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/HttpDownloadProbe");
    for (int run = 1; run <= 6; ++run) {
        const qint64 before = QFileInfo::exists(out) ? QFileInfo(out).size() : 0;
        // Requests of earlier runs stay in the list, so this count is the index of the first
        // request this run makes.
        const int asked = fakes.Ranges(QStringLiteral("f")).size();
        QProcess process;
        process.start(probe, {fakes.Url(QStringLiteral("f")), out});
        QVERIFY(process.waitForStarted());
        // Run 1 is killed once 8388608 / 6 = 1398101 bytes are reported and run 5 at 6990506; size
        // + 1 is more than the source holds, so run 6 is left to end.
        const qint64 killAt = run <= 5 ? size * run / 6 : size + 1;
        bool killed = false;
        while (!killed && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            while (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.size() == 3 && words.at(1).toLongLong() >= killAt && !killed) {
                    process.kill(); // SIGKILL to this pid
                    killed = true;
                }
            }
        }
        // waitForFinished returns false for a process that has already ended, so the state is
        // tested first.
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(30000));
        QCOMPARE(killed, run <= 5);
        if (run == 6)
            QCOMPARE(process.exitCode(), 0);
        const QByteArray file = TDownloadFakes::ReadFile(out);
        QVERIFY2(file == source.left(file.size()), qPrintable(QStringLiteral("run %1: not a prefix").arg(run)));
        const QStringList ranges = fakes.Ranges(QStringLiteral("f"));
        QVERIFY(ranges.size() > asked);
        // With no file yet, before is 0 and the request must still carry a range, "bytes=0-".
        QVERIFY2(ranges.at(asked).startsWith(QStringLiteral("bytes=%1-").arg(before)), qPrintable(ranges.at(asked)));
    }
    QCOMPARE(TDownloadFakes::FileSha256(out), TDownloadFakes::Sha256(source));
}

QTEST_GUILESS_MAIN(TestHttpDownloadResume)
#include "TestHttpDownloadResume.moc"
