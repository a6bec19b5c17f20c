/*
 * Copies real files with TCopyFileThread and checks the end code, the reported progress and the
 * bytes that land in the destination. Copy() runs one whole copy, waits in the event loop for its
 * end and packs everything into a TResult for the table-driven resume cases. The tests for a
 * refused start and for cancelling drive the thread themselves, because they must hold it at its
 * start with a semaphore. The source bytes are made once, while each test and data row gets a new
 * folder, so no row can resume the file of another.
 */
#include "library/TCopyFileThread.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The copy thread's resume rule, results and progress, on real files.
class TestCopyFileThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void copies_data();
    void copies();
    void startWhileRunningIsRefused();
    void cancelThenStartAgainGivesTheSource();
    void fullDisk();

private:
    // The code starts as DownErrorIncomplete, so a refused start or a timeout in Copy() cannot
    // pass for a finished copy.
    struct TResult {
        TDownErrorCode code = DownErrorIncomplete;
        QList<qulonglong> copied;
        QByteArray destination;
    };
    TResult Copy(const QString& source, const QString& destination);
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    static void Write(const QString& path, const QByteArray& data);

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_source;
};

void TestCopyFileThread::initTestCase()
{
    // The code is read back from the spies as a QVariant and crosses threads in a signal, which
    // needs the type to be registered.
    qRegisterMetaType<TDownErrorCode>("TDownErrorCode");
    m_source.resize(300000);
    // The fixed seed gives the same bytes on every run, and their irregular content lets a copy
    // resumed at a wrong offset show up as a difference.
    QRandomGenerator generator(7);
    for (char& byte : m_source)
        byte = static_cast<char>(generator.bounded(256));
}

void TestCopyFileThread::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCopyFileThread::Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // The file is closed, and so flushed, when the helper returns; the copy that follows sees all
    // the bytes.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
}

TestCopyFileThread::TResult TestCopyFileThread::Copy(const QString& source, const QString& destination)
{
    TResult result;
    TCopyFileThread thread;
    QSignalSpy started(&thread, &TCopyFileThread::copyStarted);
    QSignalSpy progress(&thread, &TCopyFileThread::copyPropress);
    QSignalSpy ended(&thread, &TCopyFileThread::copyEnded);
    // The end is reported on the copy's own thread, maybe before a wait here would begin.
    if (!thread.StartCopy(source, destination, 0) || !QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000))
        return result;
    // Leaves time for a second end or start signal to arrive before they are counted.
    QTest::qWait(20);
    // A failing QCOMPARE executes a plain return, which would not compile in a function returning
    // TResult, hence the lambda that returns nothing.
    [&] {
        QCOMPARE(started.size(), 1);
        QCOMPARE(ended.size(), 1);
    }();
    result.code = ended.at(0).at(0).value<TDownErrorCode>();
    for (const QList<QVariant>& row : progress)
        result.copied.append(row.at(0).toULongLong());
    QFile file(destination);
    // Not a device such as /dev/full: reading that would take 2 GiB of zeros.
    if (QFileInfo(destination).isFile() && file.open(QIODevice::ReadOnly))
        result.destination = file.readAll();
    return result;
}

// firstReport is the offset at which copying begins. A destination is resumed when it has at least
// 16 bytes, is no longer than the source and its tail matches; otherwise the copy begins at 0.
void TestCopyFileThread::copies_data()
{
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<int>("destinationKind"); // 0 none, 1 prefix of the source, 2 prefix with another tail, 3 longer
    QTest::addColumn<int>("destinationSize");
    QTest::addColumn<qulonglong>("firstReport");
    QTest::newRow("same size and tail: nothing copied") << 300000 << 1 << 300000 << qulonglong(300000);
    QTest::newRow("15 bytes are never resumed") << 300000 << 1 << 15 << qulonglong(0);
    QTest::newRow("16 matching bytes are resumed") << 300000 << 1 << 16 << qulonglong(16);
    QTest::newRow("a prefix is resumed") << 300000 << 1 << 100000 << qulonglong(100000);
    QTest::newRow("another tail: from byte 0") << 300000 << 2 << 100000 << qulonglong(0);
    QTest::newRow("longer destination: exactly the source") << 300000 << 3 << 400000 << qulonglong(0);
    QTest::newRow("empty source, no destination") << 0 << 0 << 0 << qulonglong(0);
}

void TestCopyFileThread::copies()
{
    QFETCH(int, sourceSize);
    QFETCH(int, destinationKind);
    QFETCH(int, destinationSize);
    QFETCH(qulonglong, firstReport);
    const QByteArray source = m_source.left(sourceSize);
    Write(Path(QStringLiteral("source")), source);
    QByteArray old = m_source.left(destinationSize);
    // Flipping one bit makes the last byte surely differ from the source. With 100000 bytes that
    // is index 99999, and the 99999 bytes before it still match.
    if (destinationKind == 2)
        old[destinationSize - 1] = static_cast<char>(old.at(destinationSize - 1) ^ 1);
    // For a size of 400000 this is the full source followed by 100000 filler bytes. Comparing the
    // result with the source then proves that the excess was cut off.
    if (destinationKind == 3)
        old = m_source + QByteArray(destinationSize - m_source.size(), 'o');
    if (destinationKind != 0)
        Write(Path(QStringLiteral("copy")), old);
    const TResult result = Copy(Path(QStringLiteral("source")), Path(QStringLiteral("copy")));
    QCOMPARE(result.code, DownErrorNone);
    QCOMPARE(result.destination, source);
    QVERIFY(!result.copied.isEmpty());
    QCOMPARE(result.copied.first(), firstReport);
    // With nothing left to copy, the one report is also the last. This holds for the complete
    // destination (300000 of 300000) and for the empty source (0 of 0).
    if (firstReport == qulonglong(sourceSize))
        QCOMPARE(result.copied.size(), 1);
}

void TestCopyFileThread::startWhileRunningIsRefused()
{
    const QString big = Path(QStringLiteral("big"));
    QFile file(big);
    // Sets the size to 134217728 bytes without writing them, which is quick even though the copy
    // has much to read.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(128 << 20));
    file.close();
    Write(Path(QStringLiteral("other")), m_source);
    TCopyFileThread thread;
    QSignalSpy ended(&thread, &TCopyFileThread::copyEnded);
    // The first copy holds until the second start was refused, so it is surely still running then.
    QSemaphore refused;
    // The direct connection runs the lambda on the thread that emits the signal, so the wait
    // blocks the copy and not this test.
    const QMetaObject::Connection hold = connect(
        &thread, &TCopyFileThread::copyStarted, &thread, [&] { refused.acquire(); }, Qt::DirectConnection);
    QVERIFY(thread.StartCopy(big, Path(QStringLiteral("copy")), 0));
    QVERIFY(!thread.StartCopy(Path(QStringLiteral("other")), Path(QStringLiteral("copy2")), 0));
    // Must come before the later starts: the semaphore gets a single permit, so a further copy
    // that announces its start would wait in the lambda for good.
    disconnect(hold);
    refused.release();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QCOMPARE(ended.at(0).at(0).value<TDownErrorCode>(), DownErrorNone);
    QCOMPARE(QFileInfo(Path(QStringLiteral("copy"))).size(), qint64(128 << 20));
    QVERIFY(!QFile::exists(Path(QStringLiteral("copy2"))));
    // Missing source, and a destination that cannot be opened.
    QVERIFY(thread.StartCopy(Path(QStringLiteral("none")), Path(QStringLiteral("copy3")), 0));
    // The start itself succeeded. A file that cannot be opened is reported through copyEnded, and
    // the same object can be started again afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 10000);
    QCOMPARE(ended.at(1).at(0).value<TDownErrorCode>(), DownErrorSourceOpenFailed);
    QVERIFY(thread.StartCopy(Path(QStringLiteral("other")), Path(QStringLiteral("no/such/copy")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 10000);
    QCOMPARE(ended.at(2).at(0).value<TDownErrorCode>(), DownErrorTargetOpenFailed);
}

void TestCopyFileThread::cancelThenStartAgainGivesTheSource()
{
    QByteArray source = m_source.repeated(400); // 120 MB
    Write(Path(QStringLiteral("source")), source);
    Write(Path(QStringLiteral("copy")), source.left(1 << 20)); // both runs resume behind it
    TCopyFileThread thread;
    QSignalSpy ended(&thread, &TCopyFileThread::copyEnded);
    // Cancelled from this thread; the copy holds until then, so it is cancelled however busy the machine.
    QSemaphore cancelled;
    // The order of these two connections matters, as slots are called in the order they were
    // connected. This one is posted to the test's thread first, then the direct one blocks the
    // copy. The other way round, the copy would block before the cancel was posted, and both would
    // wait for ever.
    const QMetaObject::Connection cancel = connect(
        &thread, &TCopyFileThread::copyStarted, &thread,
        [&] {
            thread.Cancel();
            cancelled.release();
        },
        Qt::QueuedConnection);
    const QMetaObject::Connection hold = connect(
        &thread, &TCopyFileThread::copyStarted, &thread, [&] { cancelled.acquire(); }, Qt::DirectConnection);
    QVERIFY(thread.StartCopy(Path(QStringLiteral("source")), Path(QStringLiteral("copy")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QCOMPARE(ended.at(0).at(0).value<TDownErrorCode>(), DownErrorIncomplete);
    // A shorter file proves that the cancel took effect midway and not after the last byte.
    QVERIFY(QFileInfo(Path(QStringLiteral("copy"))).size() < source.size());
    // Otherwise the second run would be cancelled like the first.
    disconnect(cancel);
    disconnect(hold);
    QVERIFY(thread.StartCopy(Path(QStringLiteral("source")), Path(QStringLiteral("copy")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QCOMPARE(ended.at(1).at(0).value<TDownErrorCode>(), DownErrorNone);
    QFile copy(Path(QStringLiteral("copy")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The second run continued from what the cancelled one left, so equality also shows that the
    // partial file held correct bytes up to its end.
    QVERIFY(copy.readAll() == source);
}

void TestCopyFileThread::fullDisk()
{
    Write(Path(QStringLiteral("source")), m_source);
    // On Linux this device opens normally but fails each write with "no space left", which gives a
    // full disk without filling one.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), Path(QStringLiteral("copy"))));
    QCOMPARE(Copy(Path(QStringLiteral("source")), Path(QStringLiteral("copy"))).code, DownErrorDiskFull);
}

QTEST_GUILESS_MAIN(TestCopyFileThread)
#include "TestCopyFileThread.moc"
