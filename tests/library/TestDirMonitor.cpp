/*
 * Runs a real TDirMonitor thread on a temporary folder and checks which files it reports as added
 * or deleted, and when. Start() connects its signals to a TReports object on the test's thread, so
 * reports are delivered while a test waits in the event loop. A file is reported once it has
 * stayed unchanged over several passes, about 100 ms apart. Most tests therefore wait for the
 * expected report first, then a little longer so that a wrong extra one would show. The monitor is
 * a local of each test and is stopped and joined before cleanup() frees the reports and the
 * folder.
 */
#include "library/TDirMonitor.h"
#include "platform/FileInUse.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// An upper limit for things that must happen. The waits return as soon as their condition holds,
// so a generous value does not slow a passing run.
constexpr int kWaitMs = 2000;

// The file is closed again on return, so the monitor does not find it held open by the writer. The
// default mode empties an existing file, while Append makes it grow.
bool Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// Reports as the GUI thread receives them: queued, in emission order.
class TReports : public QObject
{
public:
    QStringList added;
    QStringList deleted;
    // Runs parallel to added, index by index. The times are taken on delivery in the test's
    // thread, so they can be later than the emission but not earlier.
    QList<qint64> addedAt;
    QElapsedTimer clock;
};

// Destroying a QThread that still runs aborts the program, so the thread is asked to stop and
// joined before the delete. This also covers a test that returns early from a failed check.
struct TMonitorStop {
    void operator()(TDirMonitor* monitor) const
    {
        monitor->Stop();
        monitor->wait();
        delete monitor;
    }
};
using TMonitorPtr = std::unique_ptr<TDirMonitor, TMonitorStop>;

} // namespace

class TestDirMonitor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void growingFileIsReportedOnceAfterTheLastWrite();
    void emptyFilesWaitForContent();
    void fileAtStartComesOnTheFourthPass();
    void renamesIntoAndOutOfTheFilters();
    void flatAndRecursive_data();
    void flatAndRecursive();
    void filtersIgnoreCase();
    void removedFolderReportsItsFilesAndIsWatchedOn();
    void fileHeldOpenByAnotherProcessWaits();
    void fileHeldOpenHereIsReported();
    void vanishedPendingFileStartsAfresh();
    void stopEndsThePauseAtOnce();

private:
    TMonitorPtr Start(const QStringList& filters = {QStringLiteral("*.zav"), QStringLiteral("*.zozu")},
                      bool recursive = false);
    QString Path(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TReports> m_reports;
};

void TestDirMonitor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_reports = std::make_unique<TReports>();
    m_reports->clock.start();
}

void TestDirMonitor::cleanup()
{
    m_reports.reset();
    m_dir.reset();
}

// The monitor starts after both connections are made, so no report of its first pass is lost. With
// the reports object as context, the lambdas run on its thread and are dropped once it is
// destroyed.
TMonitorPtr TestDirMonitor::Start(const QStringList& filters, bool recursive)
{
    TMonitorPtr monitor(new TDirMonitor(m_dir->path(), filters, recursive));
    TReports* reports = m_reports.get();
    connect(monitor.get(), &TDirMonitor::SigFileAdded, reports, [reports](const QString& path) {
        reports->added.append(path);
        reports->addedAt.append(reports->clock.elapsed());
    });
    connect(monitor.get(), &TDirMonitor::SigFileDeleted, reports,
            [reports](const QString& path) { reports->deleted.append(path); });
    monitor->start();
    return monitor;
}

// The writes are 120 ms apart, closer together than the time a file must rest, so each one has to
// restart the count.
void TestDirMonitor::growingFileIsReportedOnceAfterTheLastWrite()
{
    auto monitor = Start();
    const QString path = Path(QStringLiteral("grow.zav"));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(Write(path, QByteArray(1000, 'a'), QIODevice::Append));
        QTest::qWait(120);
    }
    // Takes off the pause that followed the last write. If the clock shows 360, that write was at
    // about 240 and the report may not come before 490.
    const qint64 lastWrite = m_reports->clock.elapsed() - 120;
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added, QStringList{path}, kWaitMs);
    QVERIFY2(m_reports->addedAt.first() >= lastWrite + 250, qPrintable(QString::number(m_reports->addedAt.first())));
    QTest::qWait(300);
    QCOMPARE(m_reports->added.size(), 1);
}

// The file with content serves as a yardstick: once it is reported, enough passes have gone by for
// the empty one to have been reported too.
void TestDirMonitor::emptyFilesWaitForContent()
{
    auto monitor = Start();
    const QString empty = Path(QStringLiteral("empty.zav"));
    QVERIFY(Write(empty, QByteArray()));
    QVERIFY(Write(Path(QStringLiteral("full.zav")), "x"));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 1, kWaitMs);
    QTest::qWait(300);
    QCOMPARE(m_reports->added, QStringList{Path(QStringLiteral("full.zav"))});
    QVERIFY(Write(empty, "now"));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 2, kWaitMs);
    QCOMPARE(m_reports->added.last(), empty);
}

void TestDirMonitor::fileAtStartComesOnTheFourthPass()
{
    QVERIFY(Write(Path(QStringLiteral("there.zozu")), "x"));
    // Read before the monitor exists, so the measured span cannot be shorter than the monitor's
    // own. Three pauses of about 100 ms make 300, and 290 leaves a little room for rounding.
    const qint64 started = m_reports->clock.elapsed();
    auto monitor = Start();
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 1, kWaitMs);
    // Three pauses between the first pass and the report.
    QVERIFY2(m_reports->addedAt.first() - started >= 290, qPrintable(QString::number(m_reports->addedAt.first())));
}

void TestDirMonitor::renamesIntoAndOutOfTheFilters()
{
    auto monitor = Start();
    QVERIFY(Write(Path(QStringLiteral("book.tmp")), "x"));
    // Gives the monitor a pass in which the file exists under a name that matches no filter.
    QTest::qWait(150);
    QVERIFY(QFile::rename(Path(QStringLiteral("book.tmp")), Path(QStringLiteral("book.zav"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added, QStringList{Path(QStringLiteral("book.zav"))}, kWaitMs);
    // To the monitor, a rename out of the filters is a deletion of the old name, and the new name
    // must not be reported as added.
    QVERIFY(QFile::rename(Path(QStringLiteral("book.zav")), Path(QStringLiteral("book.txt"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->deleted, QStringList{Path(QStringLiteral("book.zav"))}, kWaitMs);
    QCOMPARE(m_reports->added.size(), 1);
}

void TestDirMonitor::flatAndRecursive_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::newRow("flat") << false;
    QTest::newRow("recursive") << true;
}

void TestDirMonitor::flatAndRecursive()
{
    QFETCH(bool, recursive);
    QVERIFY(QDir().mkpath(Path(QStringLiteral("a/b/c"))));
    const QString deep = Path(QStringLiteral("a/b/c/deep.zav"));
    QVERIFY(Write(deep, "x"));
    QVERIFY(Write(Path(QStringLiteral("top.zav")), "x"));
    auto monitor = Start({QStringLiteral("*.zav")}, recursive);
    QTRY_VERIFY_WITH_TIMEOUT(m_reports->added.contains(Path(QStringLiteral("top.zav"))), kWaitMs);
    if (recursive)
        QTRY_VERIFY_WITH_TIMEOUT(m_reports->added.contains(deep), kWaitMs);
    // In the flat case the deep file would have appeared by now, as both files existed before the
    // start and would have ripened together.
    QTest::qWait(200);
    QCOMPARE(m_reports->added.size(), recursive ? 2 : 1);
}

// One of three files may come through: the upper-case name matches, the second has an extension
// not asked for here, and the hidden one is left out although its ending matches.
void TestDirMonitor::filtersIgnoreCase()
{
    QVERIFY(Write(Path(QStringLiteral("UPPER.ZAV")), "x"));
    QVERIFY(Write(Path(QStringLiteral("other.zozu")), "x"));
    QVERIFY(Write(Path(QStringLiteral(".hidden.zav")), "x"));
    auto monitor = Start({QStringLiteral("*.zav")});
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 1, kWaitMs);
    QTest::qWait(200);
    QCOMPARE(m_reports->added, QStringList{Path(QStringLiteral("UPPER.ZAV"))});
}

// The monitor must outlive its folder: it reports both known files as deleted and finds the folder
// again under the same path. The third report is for a path already reported once, so a deletion
// has to make the monitor forget it.
void TestDirMonitor::removedFolderReportsItsFilesAndIsWatchedOn()
{
    QVERIFY(Write(Path(QStringLiteral("one.zav")), "x"));
    QVERIFY(Write(Path(QStringLiteral("two.zozu")), "x"));
    auto monitor = Start();
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 2, kWaitMs);
    QVERIFY(QDir(m_dir->path()).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->deleted.size(), 2, kWaitMs);
    QVERIFY(QDir().mkpath(m_dir->path()));
    QVERIFY(Write(Path(QStringLiteral("one.zav")), "again"));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 3, kWaitMs);
}

void TestDirMonitor::fileHeldOpenByAnotherProcessWaits()
{
    const QString held = Path(QStringLiteral("held.zav"));
    QVERIFY(Write(held, "content"));
    // Without leases the probe cannot tell whether a file is in use, and there would be nothing to
    // test.
    if (platform::ProbeFileUse(QFile::encodeName(held).toStdString()) == platform::EFileUse::Unknown)
        QSKIP("the temporary folder's file system grants no leases");
    QProcess holder;
    // Keeps the file open until its standard input closes.
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo open; read x"), held});
    QVERIFY(holder.waitForStarted());
    // The shell prints its line after opening the file, so from here on the file is surely held.
    QVERIFY(holder.waitForReadyRead(kWaitMs));
    auto monitor = Start();
    QVERIFY(Write(Path(QStringLiteral("free.zav")), "x"));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 1, kWaitMs);
    // Longer than a file needs to ripen, so the held one is missing because it is held and not
    // because it is too early.
    QTest::qWait(400);
    QCOMPARE(m_reports->added, QStringList{Path(QStringLiteral("free.zav"))});
    // End of input ends the shell's read; the shell exits, and its open descriptor goes with it.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 2, kWaitMs);
    QCOMPARE(m_reports->added.last(), held);
}

// Our own reader (the player keeps a book open) does not make a file look half-written.
void TestDirMonitor::fileHeldOpenHereIsReported()
{
    const QString held = Path(QStringLiteral("open.zav"));
    QVERIFY(Write(held, "content"));
    const std::string name = QFile::encodeName(held).toStdString();
    if (platform::ProbeFileUse(name) == platform::EFileUse::Unknown)
        QSKIP("the temporary folder's file system grants no leases");
    // The probe is taken before, during and after the read, so HeldHere can be put down to this
    // reader alone.
    QCOMPARE(platform::ProbeFileUse(name), platform::EFileUse::Free);
    QFile reader(held);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QCOMPARE(platform::ProbeFileUse(name), platform::EFileUse::HeldHere);
    auto monitor = Start();
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added, QStringList{held}, kWaitMs);
    reader.close();
    QCOMPARE(platform::ProbeFileUse(name), platform::EFileUse::Free);
}

// The file returns with the same content and therefore the same size, so its size cannot give it
// away. The count starts afresh because passes without the file made the monitor forget it.
void TestDirMonitor::vanishedPendingFileStartsAfresh()
{
    auto monitor = Start();
    const QString path = Path(QStringLiteral("flicker.zav"));
    QVERIFY(Write(path, "same size"));
    QTest::qWait(150); // seen and counting, not yet complete
    QVERIFY(QFile::remove(path));
    QTest::qWait(400); // passes that no longer list it
    QVERIFY(m_reports->added.isEmpty());
    const qint64 recreated = m_reports->clock.elapsed();
    QVERIFY(Write(path, "same size"));
    QTRY_COMPARE_WITH_TIMEOUT(m_reports->added.size(), 1, kWaitMs);
    // A count kept from before would report it a pass or two after its return.
    QVERIFY2(m_reports->addedAt.first() - recreated >= 290,
             qPrintable(QString::number(m_reports->addedAt.first() - recreated)));
}

void TestDirMonitor::stopEndsThePauseAtOnce()
{
    auto monitor = Start();
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    // The deleter of the pointer calls Stop() and wait() once more at the end of the test, so both
    // must work on a thread that has already finished.
    monitor->Stop();
    QVERIFY(monitor->wait(kWaitMs));
    QVERIFY2(clock.elapsed() < 80, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestDirMonitor)
#include "TestDirMonitor.moc"
