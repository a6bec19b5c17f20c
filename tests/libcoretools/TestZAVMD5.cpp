/*
 * Compares MD5 digests with those of the md5sum command, through the static call and through tasks
 * that report by signals. Most tests build a manager of their own, so ids and aggregates start
 * afresh. The last test works on the shared instance and releases it, after which that instance
 * takes no more tasks. Input files come from a helper that writes a fixed byte pattern into one
 * temporary folder.
 */
#include "libcoretools/TZAVMD5.h"
#include "libcoretools/TZAVMD5Impl.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// File digests: the synchronous call, tasks on the worker, removal and the aggregates.
class TestZAVMD5 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void digestsAgreeWithMd5sum_data();
    void digestsAgreeWithMd5sum();
    void failures_data();
    void failures();
    void taskReportsOnceAndAggregatesReturnToZero();
    void sameIdForSamePathAndFlag();
    void removalWhileRunning();
    void afterRelease();

private:
    QString MakeFile(const QString& name, qint64 size);
    static QString Md5sum(const QString& path);

    QTemporaryDir m_dir;
};

void TestZAVMD5::initTestCase()
{
    // The status travels as a signal argument; queued delivery and QSignalSpy both need its type
    // registered.
    qRegisterMetaType<EZAVMD5Status>("EZAVMD5Status");
    QVERIFY(m_dir.isValid());
}

QString TestZAVMD5::MakeFile(const QString& name, qint64 size)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The pattern runs 7, 138, 13 and so on and repeats after 256 bytes. The block is 1 MiB, a
    // multiple of that, so the pattern continues unbroken from one block to the next.
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131 + 7) & 0xff);
    // The last write is cut to what is left: 5 MiB + 1 gives five whole blocks and one byte. For
    // size 0 the loop is skipped, but opening has already created the empty file.
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    return path;
}

QString TestZAVMD5::Md5sum(const QString& path)
{
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {path});
    md5sum.waitForFinished();
    // md5sum prints 32 hex digits and then the file name; only the digits are kept.
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
}

void TestZAVMD5::digestsAgreeWithMd5sum_data()
{
    QTest::addColumn<qint64>("size");
    // One report is expected for each started stretch of 5 MiB: 12 MiB is 5 + 5 + 2, hence 3, and
    // an empty file gives none.
    QTest::addColumn<int>("progressReports");
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("5 MiB") << qint64(5 << 20) << 1;
    QTest::newRow("5 MiB + 1") << qint64((5 << 20) + 1) << 2;
    QTest::newRow("12 MiB") << qint64(12 << 20) << 3;
}

void TestZAVMD5::digestsAgreeWithMd5sum()
{
    QFETCH(qint64, size);
    QFETCH(int, progressReports);
    const QString path = MakeFile(QStringLiteral("f%1").arg(size), size);
    QString digest;
    QCOMPARE(TZAVMD5Impl::GetMD5(path, true, digest), EZAVMD5Status::Finished);
    QCOMPARE(digest, Md5sum(path));

    TZAVMD5Impl manager;
    using TTaskProgress = void (TZAVMD5Impl::*)(int, qint64, qint64);
    // SigProgressChanged is overloaded; the cast picks the form that carries the task id.
    QSignalSpy progress(&manager, static_cast<TTaskProgress>(&TZAVMD5Impl::SigProgressChanged));
    QSignalSpy state(&manager, &TZAVMD5Impl::SigStateChanged);
    const int id = manager.CreateTask(path, false);
    QVERIFY(manager.StartTask(id));
    QVERIFY(state.wait(10000));
    // Counted as soon as the state signal is in, so the progress reports have to arrive before it.
    QCOMPARE(progress.size(), progressReports);
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.at(0).at(1).value<EZAVMD5Status>(), EZAVMD5Status::Finished);
    QCOMPARE(state.at(0).at(2).toString(), digest);
}

void TestZAVMD5::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<EZAVMD5Status>("expected");
    QTest::newRow("blank") << QStringLiteral("  ") << EZAVMD5Status::EmptyPath;
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none")) << EZAVMD5Status::OpenFailed;
    QTest::newRow("folder") << m_dir.path() << EZAVMD5Status::OpenFailed;
    // This file can be opened, but reading at its start fails because nothing is mapped at address
    // 0. It covers an error that comes after a successful open.
    QTest::newRow("read fails") << QStringLiteral("/proc/self/mem") << EZAVMD5Status::OpenFailed;
}

void TestZAVMD5::failures()
{
    QFETCH(QString, path);
    QFETCH(EZAVMD5Status, expected);
    // Filled beforehand, so the test sees that a failure clears the caller's string.
    QString digest = QStringLiteral("old");
    QCOMPARE(TZAVMD5Impl::GetMD5(path, true, digest), expected);
    QVERIFY(digest.isEmpty());
}

void TestZAVMD5::taskReportsOnceAndAggregatesReturnToZero()
{
    const QString a = MakeFile(QStringLiteral("agg-a"), 6 << 20);
    const QString b = MakeFile(QStringLiteral("agg-b"), 2 << 20);
    TZAVMD5Impl manager;
    using TAllProgress = void (TZAVMD5Impl::*)(qint64, qint64);
    QSignalSpy all(&manager, static_cast<TAllProgress>(&TZAVMD5Impl::SigProgressChanged));
    QSignalSpy state(&manager, &TZAVMD5Impl::SigStateChanged);
    QCOMPARE(manager.CreateTask(a, true), 1);
    QCOMPARE(manager.CreateTask(b, true), 2);
    QVERIFY(manager.StartTask());
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), 2, 10000);
    QVERIFY(!all.isEmpty());
    const QList<QVariant> last = all.last();
    QCOMPARE(last.at(0).toLongLong(), last.at(1).toLongLong());
    // Both tasks have ended, so there is nothing left to remove.
    QCOMPARE(manager.RemoveTask(), false);
    // The next task's aggregate starts again from its own size.
    QCOMPARE(manager.CreateTask(b, true), 3);
    QVERIFY(manager.StartTask(3));
    QVERIFY(state.wait(10000));
    // 2 MiB, not 8: the finished pair of 6 and 2 MiB no longer counts.
    QCOMPARE(all.last().at(1).toLongLong(), qint64(2 << 20));
}

void TestZAVMD5::sameIdForSamePathAndFlag()
{
    TZAVMD5Impl manager;
    const QString path = MakeFile(QStringLiteral("same"), 10);
    const int id = manager.CreateTask(path, true);
    QCOMPARE(manager.CreateTask(path, true), id);
    // The flag is part of what identifies a task, so the same file with the other flag gets a new
    // id.
    QVERIFY(manager.CreateTask(path, false) != id);
    QVERIFY(!manager.StartTask(99));
    QVERIFY(manager.RemoveTask(id));
    QVERIFY(!manager.RemoveTask(id));
}

void TestZAVMD5::removalWhileRunning()
{
    const QString path = MakeFile(QStringLiteral("big"), 64 << 20);
    TZAVMD5Impl manager;
    using TTaskProgress = void (TZAVMD5Impl::*)(int, qint64, qint64);
    QSignalSpy progress(&manager, static_cast<TTaskProgress>(&TZAVMD5Impl::SigProgressChanged));
    QSignalSpy state(&manager, &TZAVMD5Impl::SigStateChanged);
    const int id = manager.CreateTask(path, true);
    manager.StartTask(id);
    // The first report shows that the worker is inside the file, so the removal below meets a
    // started task and not a waiting one.
    QVERIFY(progress.wait(10000));
    QVERIFY(manager.RemoveTask(id));
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), 1, 10000);
    const EZAVMD5Status final = state.at(0).at(1).value<EZAVMD5Status>();
    // The worker may reach the end before it notices the removal, so both outcomes are valid.
    // Either way there is exactly one state signal.
    QVERIFY(final == EZAVMD5Status::Stopped || final == EZAVMD5Status::Finished);
    if (final == EZAVMD5Status::Stopped)
        QVERIFY(state.at(0).at(2).toString().isEmpty());
    QVERIFY(!manager.StartTask(id));
}

void TestZAVMD5::afterRelease()
{
    const QString path = MakeFile(QStringLiteral("rel"), 100);
    TZAVMD5& md5 = TZAVMD5::Instance();
    QCOMPARE(md5.CreateTask(path, true), 1);
    md5.Release();
    md5.Release();
    QCOMPARE(md5.CreateTask(path, true), -1);
    QVERIFY(!md5.StartTask(1));
    QVERIFY(!md5.StartTask());
    QVERIFY(!md5.RemoveTask());
    QString digest;
    // The synchronous call does not depend on the task worker and has to keep working after the
    // release.
    QCOMPARE(md5.GetMD5(path, true, digest), EZAVMD5Status::Finished);
    QCOMPARE(digest, Md5sum(path));
}

QTEST_GUILESS_MAIN(TestZAVMD5)
#include "TestZAVMD5.moc"
