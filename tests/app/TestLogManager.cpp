#include "app/TCommonApp.h"
#include "app/TLogManager.h"
#include "platform/Thread.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QRegularExpression kLinePattern(QStringLiteral(
    "^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\[\\d+\\]\\[(Debg|Warn|Crit|Fatl|Info|Othr)\\] "));

QString ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
} // namespace

class TestLogManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formatLine_data();
    void formatLine();
    void writesRunAndMonthlyLogs();
    void missingInstanceFolderWritesMonthlyOnly();
    void linesDuringUninitNeverCrash();
    void fullStandardErrorNeverBlocksTheExit();

private:
    QString m_instanceName = QStringLiteral("2024_01_02_03_04_05_abcdef");
};

void TestLogManager::initTestCase()
{
    QVERIFY(!TCommonApp::Instance()->GetCrashDir().isEmpty());
    QVERIFY(!TCommonApp::Instance()->GetLogDir().isEmpty());
}

void TestLogManager::formatLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedTail");
    const QString exact(1000, QLatin1Char('a'));
    QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("x") << QStringLiteral("[42][Debg] x");
    QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("x") << QStringLiteral("[42][Warn] x");
    QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("x") << QStringLiteral("[42][Crit] x");
    QTest::newRow("fatal") << int(QtFatalMsg) << QStringLiteral("x") << QStringLiteral("[42][Fatl] x");
    QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("x") << QStringLiteral("[42][Info] x");
    QTest::newRow("other") << 17 << QStringLiteral("x") << QStringLiteral("[42][Othr] x");
    QTest::newRow("1000 whole") << int(QtDebugMsg) << exact << QStringLiteral("[42][Debg] ") + exact;
    QTest::newRow("1001 cut") << int(QtDebugMsg) << exact + QStringLiteral("b")
                              << QStringLiteral("[42][Debg] ") + exact + QStringLiteral("......");
}

void TestLogManager::formatLine()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, expectedTail);
    const QDateTime time(QDate(2018, 8, 1), QTime(15, 34, 3, 7));
    const QString line = TLogManager::FormatLine(QtMsgType(type), text, time, 42);
    QCOMPARE(line, QStringLiteral("18-08-01 15:34:03:007") + expectedTail);
    QVERIFY(kLinePattern.match(line).hasMatch());
}

void TestLogManager::writesRunAndMonthlyLogs()
{
    TCommonApp* store = TCommonApp::Instance();
    QVERIFY(QDir().mkpath(store->GetCrashDir() + QStringLiteral("/") + m_instanceName));
    store->SetInstanceName(m_instanceName);
    const QString runLog = TLogManager::RunLogPath();
    const QString monthlyLog = TLogManager::MonthlyLogPath(QDate::currentDate());
    QCOMPARE(runLog, store->GetInstanceDir() + QStringLiteral("/") + m_instanceName + QStringLiteral(".log"));
    QVERIFY(monthlyLog.endsWith(QDate::currentDate().toString(QStringLiteral("yyyy.MM")) + QStringLiteral(".log")));

    for (int run = 0; run < 2; ++run) {
        QVERIFY(TLogManager::Instance()->Init());
        qDebug() << "TestLogManager"
                 << "gui line" << run;
        unsigned long workerId = 0;
        QThread* worker = QThread::create([&workerId] {
            workerId = platform::CurrentThreadId();
            qWarning() << "TestLogManager"
                       << "worker line";
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        TLogManager::Instance()->Uninit();
        qDebug() << "TestLogManager"
                 << "after uninit";

        const QStringList lines = ReadAll(runLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines)
            QVERIFY2(kLinePattern.match(line).hasMatch(), qPrintable(line));
        const QString workerTag = QStringLiteral("[%1][Warn] TestLogManager worker line").arg(workerId);
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(workerTag); }));
        QVERIFY(!ReadAll(runLog).contains(QStringLiteral("after uninit")));
    }
    const QString monthly = ReadAll(monthlyLog);
    QVERIFY(monthly.startsWith(QStringLiteral("\n\n\n\n")));
    QCOMPARE(monthly.split(QLatin1Char('\n')).count(QString()) - 1, 8);
    QCOMPARE(monthly.count(QStringLiteral("gui line")), 2);
    QVERIFY(monthly.contains(QStringLiteral("TLogManager::Uninit begin")));
    QVERIFY(!monthly.contains(QStringLiteral("TLogManager::Uninit end")));
    QVERIFY(QFile::remove(monthlyLog));
}

void TestLogManager::missingInstanceFolderWritesMonthlyOnly()
{
    TCommonApp::Instance()->SetInstanceName(QStringLiteral("2024_01_02_03_04_06_gone00"));
    QVERIFY(TLogManager::RunLogPath().isEmpty());
    QVERIFY(TLogManager::Instance()->Init());
    qInfo() << "TestLogManager"
            << "monthly only";
    TLogManager::Instance()->Uninit();
    QVERIFY(!QFile::exists(TCommonApp::Instance()->GetCrashDir() + QStringLiteral("/2024_01_02_03_04_06_gone00")));
    QVERIFY(ReadAll(TLogManager::MonthlyLogPath(QDate::currentDate()))
                .contains(QStringLiteral("[Info] TestLogManager monthly only")));
}

// Threads keep logging while the writer starts and stops: no line may reach a deleted writer.
void TestLogManager::linesDuringUninitNeverCrash()
{
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    QList<QThread*> workers;
    for (int i = 0; i < 4; ++i) {
        workers.append(QThread::create([&] {
            while (!stop) {
                qDebug() << "TestLogManager"
                         << "busy";
                ++written;
                QThread::usleep(50);
            }
        }));
        workers.last()->start();
    }
    for (int round = 0; round < 20; ++round) {
        QVERIFY(TLogManager::Instance()->Init());
        QThread::msleep(2);
        TLogManager::Instance()->Uninit();
    }
    stop = true;
    for (QThread* worker : workers) {
        QVERIFY(worker->wait(10000));
        delete worker;
    }
    QVERIFY(written > 0);
}

// Standard error is a pipe that nobody reads and that is already full: logging and the exit go on.
void TestLogManager::fullStandardErrorNeverBlocksTheExit()
{
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const int saved = dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QCOMPARE(dup2(fds[1], STDERR_FILENO), STDERR_FILENO);
    // Filled through a second, non-blocking opening of the pipe, so standard error stays blocking.
    const int filler = open(qPrintable(QStringLiteral("/proc/self/fd/%1").arg(fds[1])), O_WRONLY | O_NONBLOCK);
    QVERIFY(filler >= 0);
    const QByteArray block(4096, 'f');
    while (write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    close(filler);

    const bool started = TLogManager::Instance()->Init();
    for (int i = 0; i < 300; ++i)
        qInfo() << "TestLogManager"
                << "into a full pipe" << i;
    TLogManager::Instance()->Uninit();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    QVERIFY(started);
    QVERIFY(
        ReadAll(TLogManager::MonthlyLogPath(QDate::currentDate())).contains(QStringLiteral("into a full pipe 299")));
}

QTEST_GUILESS_MAIN(TestLogManager)
#include "TestLogManager.moc"
