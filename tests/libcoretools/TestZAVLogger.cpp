/*
 * Starts and stops the process-wide logger in folders of its own and then reads the files it wrote
 * to check names, levels, line format and clean-up. The logger is static, so the order matters: a
 * save path is set before StartLogger, and the text is read after StopLogger, which also clears
 * that path. One check needs a process that dies, so it runs a helper program as a child. The
 * clean-up test sets no path and works in the default log folder.
 */
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVLogger.h"
#include "libcoretools/TZAVRegedit.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Filled by Seen. A Qt message handler is a plain function pointer and cannot reach a test object,
// so the list lives at file level.
QStringList g_seen;

void Seen(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_seen.append(message);
}

// A missing file reads as empty text. Checks for an empty log therefore pass with or without a
// file, while checks for a line need the file to exist.
QString Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString Today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// The logger's files, levels, message handler and clean-up of old logs.
class TestZAVLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void strategies_data();
    void strategies();
    void levelOffWritesNothing();
    void debugSettingWritesDebugLines();
    void fatalLineOfChildIsKept();
    void propertyFilesInWorkingFolderChangeNothing();
    void oldLogsAreRemoved();
    void stopWithoutStartKeepsHandler();
    void savePath();

private:
    QTemporaryDir m_dir;
};

void TestZAVLogger::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Done before any logger starts: the name App in this record is what the log files are named
    // after.
    TZAVSupport::Create(MainProgramRecord(QStringLiteral("App")));
}

void TestZAVLogger::cleanup()
{
    // Also stops a logger left running by a test that returned at a failed check. A stop without a
    // start does no harm.
    TZAVLogger::StopLogger();
}

void TestZAVLogger::strategies_data()
{
    QTest::addColumn<ELogStorageStrategy>("strategy");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    // Each strategy runs in a plain folder and in one with a space and non-ASCII letters, which
    // gives six rows.
    for (const QString& folder : {QStringLiteral("plain"), QStringLiteral("日志 ü")}) {
        QTest::addRow("rolling, %s", qPrintable(folder))
            << ELogStorageStrategy::RollingFile << folder << QStringLiteral("App.log");
        QTest::addRow("daily file, %s", qPrintable(folder))
            << ELogStorageStrategy::DailyFile << folder << QStringLiteral("App %1.log").arg(Today());
        QTest::addRow("daily folder, %s", qPrintable(folder))
            << ELogStorageStrategy::DailyFolder << folder << Today() + QStringLiteral("/App.log");
    }
}

void TestZAVLogger::strategies()
{
    QFETCH(ELogStorageStrategy, strategy);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    // The strategy number gives each row its own folder, so one row cannot find another's lines.
    // The closing slash is needed because file names are appended directly.
    const QString base = m_dir.filePath(folder + QString::number(int(strategy))) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(base));
    QVERIFY(TZAVLogger::SetLogSavePath(base));
    QCOMPARE(TZAVLogger::GetLogPath(), base);
    TZAVLogger::StartLogger(ELoggerLevel::Info, strategy);
    TZAVLogger::LogInfo(QStringLiteral("hello ünïcode"));
    TZAVLogger::LogDebug(QStringLiteral("below the level"));
    // Reaches the log through the message handler that StartLogger installs, not through a call to
    // the logger.
    qWarning("through Qt");
    TZAVLogger::StopLogger();
    QVERIFY(TZAVLogger::GetLogPath().isEmpty());
    const QString text = Read(base + file);
    // With the multiline option the line may stand anywhere in the file but must match from start
    // to end. Level names are padded to five characters, hence the blank after INFO.
    static const QRegularExpression line(
        QStringLiteral(
            "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[INFO \\|TID:[^\\]]+\\] : hello ünïcode$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("[WARN |")));
    QVERIFY(text.contains(QLatin1String("through Qt [")));
    QVERIFY(!text.contains(QLatin1String("below the level")));
}

void TestZAVLogger::levelOffWritesNothing()
{
    const QString base = m_dir.filePath(QStringLiteral("off/"));
    QDir().mkpath(base);
    TZAVLogger::SetLogSavePath(base);
    TZAVLogger::StartLogger(ELoggerLevel::Off);
    // Off silences even the highest level, both for direct calls and for messages that come
    // through Qt.
    TZAVLogger::LogFatal(QStringLiteral("fatal"));
    qCritical("critical");
    TZAVLogger::StopLogger();
    QVERIFY(Read(base + QStringLiteral("App.log")).isEmpty());
}

void TestZAVLogger::debugSettingWritesDebugLines()
{
    const QString base = m_dir.filePath(QStringLiteral("debug/"));
    QDir().mkpath(base);
    // The stored setting wins over the level passed in: debug lines are written although the
    // logger is started with Error.
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("Debug"), QStringLiteral("1"));
    TZAVRegedit::EndGroup();
    TZAVLogger::SetLogSavePath(base);
    TZAVLogger::StartLogger(ELoggerLevel::Error);
    TZAVLogger::LogDebug(QStringLiteral("a debug line"));
    TZAVLogger::StopLogger();
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    // The setting outlives the test, so it is turned off again before the check that may return
    // early.
    TZAVRegedit::SetValue(QStringLiteral("Debug"), QStringLiteral("0"));
    TZAVRegedit::EndGroup();
    QVERIFY(Read(base + QStringLiteral("App.log")).contains(QLatin1String("a debug line")));
}

void TestZAVLogger::fatalLineOfChildIsKept()
{
    const QString base = m_dir.filePath(QStringLiteral("fatal/"));
    QDir().mkpath(base);
    // A fatal message ends its process, so it is sent from a child. The line must already be in
    // the file when that process dies.
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/CoreToolsLoggerProbe"), {base});
    QVERIFY(probe.waitForFinished(20000));
    QVERIFY(probe.exitStatus() == QProcess::CrashExit || probe.exitCode() != 0);
    QVERIFY(Read(base + QStringLiteral("App.log")).contains(QLatin1String("fatal line of the probe")));
}

void TestZAVLogger::propertyFilesInWorkingFolderChangeNothing()
{
    const QString work = m_dir.filePath(QStringLiteral("work"));
    // One name is taken by a folder and the other by a link to a file outside. Writing to,
    // replacing or deleting either of them would show in the checks at the end.
    QDir().mkpath(work + QStringLiteral("/log1.properties"));
    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    QFile(outside).open(QIODevice::WriteOnly);
    QFile::link(outside, work + QStringLiteral("/log2.properties"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work);
    const QString base = m_dir.filePath(QStringLiteral("prop/"));
    QDir().mkpath(base);
    TZAVLogger::SetLogSavePath(base);
    TZAVLogger::StartLogger(ELoggerLevel::Info);
    TZAVLogger::LogInfo(QStringLiteral("written"));
    TZAVLogger::StopLogger();
    // Set again because the stop before it cleared the path.
    TZAVLogger::SetLogSavePath(base);
    TZAVLogger::StartLogger(ELoggerLevel::Info, ELogStorageStrategy::DailyFile);
    TZAVLogger::StopLogger();
    QDir::setCurrent(previous);
    QVERIFY(Read(base + QStringLiteral("App.log")).contains(QLatin1String("written")));
    QVERIFY(QFileInfo(work + QStringLiteral("/log1.properties")).isDir());
    QCOMPARE(QFileInfo(outside).size(), qint64(0));
}

void TestZAVLogger::oldLogsAreRemoved()
{
    const QString logDir = TZAVDir::GetDirLog();
    // Not a real date, but it has the form of one. It comes first in the list, so the ten valid
    // folders have the indexes 1 to 10.
    QStringList dates{QStringLiteral("2018-13-45")};
    for (int day = 1; day <= 10; ++day)
        dates.append(QStringLiteral("2019-01-%1").arg(day, 2, 10, QLatin1Char('0')));
    for (const QString& date : dates)
        QVERIFY(QDir().mkpath(logDir + date));
    // A dated folder that is a link to a folder outside: the link goes, the content stays.
    const QString outside = m_dir.filePath(QStringLiteral("keep"));
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/precious")).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(outside, logDir + QStringLiteral("2017-01-01")));
    // Created first and therefore the oldest of eleven files with this name pattern, which makes
    // it the one that must go.
    QStringList files{QStringLiteral("App2018-05-23.log")};
    for (int day = 1; day <= 10; ++day)
        files.append(QStringLiteral("App2019-02-%1.log").arg(day, 2, 10, QLatin1Char('0')));
    for (const QString& name : files) {
        QFile(logDir + name).open(QIODevice::WriteOnly);
        // Distinct creation times (file times tick in a few milliseconds): the oldest goes first.
        QTest::qWait(20);
    }
    // The blank before the date is how the daily file strategy names its logs. Such a file must
    // stay, whatever date it carries.
    QFile(logDir + QStringLiteral("App 2018-05-23.log")).open(QIODevice::WriteOnly);
    TZAVLogger::StartLogger(ELoggerLevel::Info);
    TZAVLogger::StopLogger(); // waits for the clean-up
    QVERIFY(!QFileInfo::exists(logDir + QStringLiteral("2018-13-45")));
    QVERIFY(!QFileInfo(logDir + QStringLiteral("2017-01-01")).isSymLink());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious")));
    for (int day = 1; day <= 10; ++day)
        QVERIFY(QFileInfo::exists(logDir + dates.at(day)));
    QVERIFY(!QFileInfo::exists(logDir + QStringLiteral("App2018-05-23.log")));
    QVERIFY(QFileInfo::exists(logDir + QStringLiteral("App 2018-05-23.log")));
    QVERIFY(QFileInfo::exists(logDir + files.last()));
}

void TestZAVLogger::stopWithoutStartKeepsHandler()
{
    // Without a start there is no saved handler to put back, so the stop must leave this one
    // installed.
    QtMessageHandler previous = qInstallMessageHandler(Seen);
    TZAVLogger::StopLogger();
    qInfo("still mine");
    // Installing a handler returns the current one. This both reads it and restores the previous
    // handler before any check can fail.
    QtMessageHandler current = qInstallMessageHandler(previous);
    QVERIFY(current == &Seen);
    QVERIFY(g_seen.contains(QStringLiteral("still mine")));
}

void TestZAVLogger::savePath()
{
    // A folder that does not exist is refused and not created, and the path stays unset.
    QVERIFY(!TZAVLogger::SetLogSavePath(m_dir.filePath(QStringLiteral("none/"))));
    QVERIFY(TZAVLogger::GetLogPath().isEmpty());
}

QTEST_GUILESS_MAIN(TestZAVLogger)
#include "TestZAVLogger.moc"
