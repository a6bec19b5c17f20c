/*
 * Races eight logging threads against one thread that starts and stops the logger a hundred times,
 * then judges the outcome once all of them are joined. The writers loop until a shared flag is
 * set, and that happens only after the controller has finished, so they keep logging through the
 * restarts. The verdict rests on a counting handler that is installed before the logger first
 * starts.
 */
#include "libcoretools/TZAVLogger.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {
// Atomic because Qt runs a message handler in whichever thread logs.
std::atomic<int> g_forwarded{0};

void Program(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++g_forwarded;
}
} // namespace

// Lines from eight threads while another thread starts and stops the logger: no line meets a
// closed appender, and the program's own handler is back at the end. Built with AddressSanitizer.
class TestZAVLoggerThreads : public QObject
{
    Q_OBJECT

private slots:
    void logWhileRestarting();
};

void TestZAVLoggerThreads::logWhileRestarting()
{
    QTemporaryDir dir;
    TZAVSupport::Create(MainProgramRecord(QStringLiteral("App")));
    QtMessageHandler before = qInstallMessageHandler(Program);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([&stop, i] {
            while (!stop.load()) {
                qInfo("line from writer %d", i);
                TZAVLogger::LogWarning(QStringLiteral("direct line"));
            }
        });
    }
    std::thread controller([&dir] {
        for (int round = 0; round < 100; ++round) {
            TZAVLogger::SetLogSavePath(dir.path() + QLatin1Char('/'));
            TZAVLogger::StartLogger(ELoggerLevel::Info, static_cast<ELogStorageStrategy>(round % 3));
            TZAVLogger::StopLogger();
        }
    });
    controller.join();
    stop.store(true);
    for (std::thread& writer : writers)
        writer.join();
    // Installing a handler returns the one in force, so this line restores the original and also
    // reveals what the last StopLogger left behind.
    QtMessageHandler after = qInstallMessageHandler(before);
    QVERIFY(after == &Program);
    QVERIFY(g_forwarded.load() > 0);
    QVERIFY(QFile(dir.filePath(QStringLiteral("App.log"))).size() > 0);
    TZAVSupport::Release();
}

QTEST_GUILESS_MAIN(TestZAVLoggerThreads)
#include "TestZAVLoggerThreads.moc"
