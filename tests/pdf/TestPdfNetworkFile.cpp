/*
 * Reads files over HTTP through TNetworkFile and checks what callers get before, during and after
 * the download. Most tests register a file with the fake service, open its URL and ask for the
 * size on a worker thread, since that call blocks there until the download has ended. Meanwhile
 * the main thread runs its event loop, and once the worker has its answer the main thread reads
 * the bytes. The fakes and the download manager are set up once for the whole run, and the fakes
 * are reset before each test.
 */
#include "app/THttpCommon.h"
#include "library/TDownloadManager.h"
#include "pdf/TNetworkFile.h"
#include "tests/library/TDownloadFakes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstring>

class TestPdfNetworkFile : public QObject
{
    Q_OBJECT

private:
    TDownloadFakes m_fakes;
    // Size asked from a worker thread, as the document loader asks it.
    static qint64 SizeFromWorker(TNetworkFile& file);

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void wholeFile();
    void failures_data();
    void failures();
    void readsOnCompleteFile();
    void destroyedMidDownload();
    void abortReleasesWaiter();
};

void TestPdfNetworkFile::initTestCase()
{
    QVERIFY(m_fakes.Start());
    TDownloadManager::Instance();
}

void TestPdfNetworkFile::init()
{
    QVERIFY(m_fakes.Fakes().Reset());
}

void TestPdfNetworkFile::cleanupTestCase()
{
    TDownloadManager::Shutdown();
    THttpCommon::Shutdown();
}

qint64 TestPdfNetworkFile::SizeFromWorker(TNetworkFile& file)
{
    // No test expects -2, so a Size() call that never stored its result can't pass for the 0 of a
    // failed download.
    std::atomic<qint64> size{-2};
    QThread* worker = QThread::create([&] { size = file.Size(); });
    worker->start();
    QElapsedTimer timer;
    timer.start();
    // qWait() runs this thread's event loop between checks, so work that depends on this thread
    // goes on while the worker is blocked in Size(). Joining the worker straight away would stop
    // that loop.
    while (!worker->isFinished() && timer.elapsed() < 20000)
        QTest::qWait(5);
    // The lambda refers to the local size and to the caller's file, so the thread must have ended
    // before this method returns. Deleting a running QThread also aborts the program.
    worker->wait();
    delete worker;
    return size;
}

void TestPdfNetworkFile::wholeFile()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("book"), 200000));
    TNetworkFile file(m_fakes.Url(QStringLiteral("book")));
    char probe[4] = {'a', 'b', 'c', 'd'};
    // Before completion: nothing delivered, and the GUI thread is never made to wait.
    QCOMPARE(file.Read(probe, 4), 0);
    QCOMPARE(QByteArray(probe, 4), QByteArray("abcd"));
    QCOMPARE(file.Size(), 0);
    // The same question from another thread waits for the download, so the file is complete when
    // the answer arrives.
    QCOMPARE(SizeFromWorker(file), 200000);
    QVERIFY(file.IsComplete());
    QCOMPARE(file.Size(), 200000);
    QByteArray all(200000, 0);
    QCOMPARE(file.ReadAt(0, all.data(), all.size()), 200000);
    QCOMPARE(all, m_fakes.Content(200000));
    // One range on record means that neither the size queries nor the reads led to a second fetch.
    QCOMPARE(m_fakes.Ranges(QStringLiteral("book")).size(), 1);
    QCOMPARE(file.FileName(), m_fakes.Url(QStringLiteral("book")));
}

void TestPdfNetworkFile::failures_data()
{
    QTest::addColumn<QJsonObject>("modes");
    QTest::newRow("404") << QJsonObject{{QStringLiteral("status"), 404}, {QStringLiteral("statusWithFile"), true}};
    QTest::newRow("no length") << QJsonObject{{QStringLiteral("chunked"), true}};
    // The file in failures() has 300000 bytes, so this reply ends after a third of it.
    QTest::newRow("cut") << QJsonObject{{QStringLiteral("cutAfter"), 100000}};
}

void TestPdfNetworkFile::failures()
{
    QFETCH(QJsonObject, modes);
    QVERIFY(m_fakes.AddFile(QStringLiteral("bad"), 300000, modes));
    TNetworkFile file(m_fakes.Url(QStringLiteral("bad")));
    // A failed download releases the waiting thread too, with size 0. Complete therefore means
    // ended, not succeeded; a read then gives -1, unlike the 0 given while the download is
    // running.
    QCOMPARE(SizeFromWorker(file), 0);
    QVERIFY(file.IsComplete());
    char byte = 0;
    QCOMPARE(file.ReadAt(0, &byte, 1), -1);
}

void TestPdfNetworkFile::readsOnCompleteFile()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("small"), 100));
    TNetworkFile file(m_fakes.Url(QStringLiteral("small")));
    QCOMPARE(SizeFromWorker(file), 100);
    const QByteArray bytes = m_fakes.Content(100);
    // A progress report without a total changes nothing.
    file.downloadProgress(0, 0);
    QCOMPARE(file.Size(), 100);
    QVERIFY(file.Seek(96));
    char buffer[10];
    std::memset(buffer, 'z', sizeof buffer);
    // From offset 96 of 100 only 4 bytes are left, so 4 is returned and the other 6 bytes of the
    // buffer keep their 'z'.
    QCOMPARE(file.Read(buffer, 10), 4);
    QCOMPARE(QByteArray(buffer, 4), bytes.right(4));
    QCOMPARE(QByteArray(buffer + 4, 6), QByteArray(6, 'z'));
    // A seek past the end succeeds but lands on the last byte, so offset 500 reads byte 99. A seek
    // to exactly 100 stays at the end and reads nothing.
    QVERIFY(file.Seek(500));
    QCOMPARE(file.Read(buffer, 1), 1);
    QCOMPARE(buffer[0], bytes.at(99));
    QVERIFY(file.Seek(100));
    QCOMPARE(file.Read(buffer, 1), 0);
    QVERIFY(file.Seek(98));
    // Three bytes at offset 98 replace bytes 98 and 99 and add one, so the size grows to 98 + 3 =
    // 101.
    QCOMPARE(file.Write("XYZ", 3), 3);
    QCOMPARE(file.Size(), 101);
    QCOMPARE(file.ReadAt(98, buffer, 10), 3);
    QCOMPARE(QByteArray(buffer, 3), QByteArray("XYZ"));
}

void TestPdfNetworkFile::destroyedMidDownload()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("slow"), 400000, QJsonObject{{QStringLiteral("throttle"), 40000}}));
    QElapsedTimer timer;
    timer.start();
    {
        TNetworkFile file(m_fakes.Url(QStringLiteral("slow")));
        QTest::qWait(200);
        QVERIFY(!file.IsComplete());
    }
    // The time includes the 200 ms wait above, which leaves the destructor about 1300 ms to give
    // up the running download.
    QVERIFY(timer.elapsed() < 1500);
}

void TestPdfNetworkFile::abortReleasesWaiter()
{
    QVERIFY(m_fakes.AddFile(QStringLiteral("slow2"), 400000, QJsonObject{{QStringLiteral("throttle"), 40000}}));
    TNetworkFile file(m_fakes.Url(QStringLiteral("slow2")));
    std::atomic<qint64> size{-2};
    QThread* worker = QThread::create([&] { size = file.Size(); });
    worker->start();
    // Gives the worker time to block inside Size() before the abort.
    QTest::qWait(100);
    file.Abort();
    // QThread::wait() runs no event loop here, so Abort() has to release the worker without help
    // from this thread's events.
    QVERIFY(worker->wait(1000));
    delete worker;
    QCOMPARE(qint64(size), 0);
}

QTEST_GUILESS_MAIN(TestPdfNetworkFile)
#include "TestPdfNetworkFile.moc"
