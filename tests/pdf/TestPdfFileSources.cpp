/*
 * Pins down what TLocalFile answers at the edges of a file: positions at or past the end, reads
 * that are cut short, an abort and a missing file. It tells 0, for nothing there to read, from -1,
 * for a failed call.
 */
#include "pdf/TLocalFile.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPdfFileSources : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void seekRefusesTheExactSizeAndKeepsThePosition();
    void readAtDeliversExactBytesInSixtyFourBits();
    void abortFailsLaterReads();
    void missingFileDeliversNothing();

private:
    QTemporaryDir mDir;
    QString mPath;
};

void TestPdfFileSources::init()
{
    mPath = mDir.filePath(QStringLiteral("hundred.bin"));
    QFile f(mPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Byte i holds the value i, so a value that is read back tells the offset it came from.
    for (int i = 0; i < 100; ++i)
        f.putChar(char(i));
}

void TestPdfFileSources::seekRefusesTheExactSizeAndKeepsThePosition()
{
    TLocalFile file(mPath);
    QCOMPARE(file.Size(), qint64(100));
    QCOMPARE(file.FileName(), mPath);
    QVERIFY(file.Seek(10));
    // After the two refused seeks the position is still 10: the first read starts with 10 and the
    // next with 14.
    QVERIFY(!file.Seek(100));
    QVERIFY(!file.Seek(-1));
    char b[4] = {};
    QCOMPARE(file.Read(b, 4), qint64(4));
    QCOMPARE(int(b[0]), 10);
    QCOMPARE(file.Read(b, 4), qint64(4));
    QCOMPARE(int(b[0]), 14);
    QCOMPARE(file.Write("x", 1), qint64(-1));
}

void TestPdfFileSources::readAtDeliversExactBytesInSixtyFourBits()
{
    TLocalFile file(mPath);
    char b[10];
    std::fill(b, b + 10, 'z');
    // From 96 only bytes 96 to 99 exist. The untouched 'z' at index 4 shows that nothing is
    // written past them.
    QCOMPARE(file.ReadAt(96, b, 10), qint64(4));
    QCOMPARE(int(b[3]), 99);
    QCOMPARE(b[4], 'z');
    // Cut to 32 bits this offset would be 0 and the read would deliver 10 bytes.
    QCOMPARE(file.ReadAt(qint64(1) << 33, b, 10), qint64(0));
    QCOMPARE(file.ReadAt(-1, b, 10), qint64(-1));
    QCOMPARE(file.SourceReadAt(50, b, 2), int64_t(2));
    QCOMPARE(int(b[1]), 51);
}

void TestPdfFileSources::abortFailsLaterReads()
{
    TLocalFile file(mPath);
    char b[4];
    file.Abort();
    QVERIFY(file.IsAborted());
    QCOMPARE(file.ReadAt(0, b, 4), qint64(-1));
    QCOMPARE(file.SourceReadAt(0, b, 4), int64_t(-1));
    QCOMPARE(file.SourceSize(), int64_t(-1));
}

void TestPdfFileSources::missingFileDeliversNothing()
{
    TLocalFile file(mDir.filePath(QStringLiteral("missing.pdf")));
    char b[4];
    QCOMPARE(file.Size(), qint64(0));
    // Zero is refused too, being the exact size of a file that is not there.
    QVERIFY(!file.Seek(0));
    QCOMPARE(file.Read(b, 4), qint64(-1));
    QCOMPARE(file.ReadAt(0, b, 4), qint64(-1));
}

QTEST_APPLESS_MAIN(TestPdfFileSources)
#include "TestPdfFileSources.moc"
