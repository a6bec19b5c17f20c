// The books of a network media: blocks, runs of missing blocks, positions and the serialised form.
#include "libplayer/TFilePartRecord.h"

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>
#include <QtTest>

using libplayer::TFilePart;
using libplayer::TFilePartRecord;

using TMissing = QMap<qint64, qint64>;
using TBlocks = QList<qint64>;
// Needed for the data column. The alias is needed too, because the comma in QMap<qint64, qint64>
// would split the macro's argument; QList of a known type is registered by Qt itself.
Q_DECLARE_METATYPE(TMissing)

namespace {

constexpr qint64 kBlock = TFilePartRecord::kBlockSize;

// Builds the books of a media with the listed blocks present. The data positions follow the order
// of the list, not the block numbers: {9, 0} puts block 9 at position 0 and block 0 at 524288.
TFilePartRecord Record(qint64 fileSize, const TBlocks& present = {}, qint64 writePos = 0)
{
    TFilePartRecord record;
    // A size that is refused here is a mistake in the test data, so the run is aborted.
    if (!record.InitMapCache(fileSize, kBlock))
        qFatal("no record for %lld bytes", fileSize);
    for (qint64 block : present) {
        qint64 blockSize = 0;
        // Start and end are both the first byte of the block; touching one byte is enough to mark
        // the whole block as present.
        record.MarkDownloaded(block * kBlock, block * kBlock, writePos, blockSize);
        writePos += kBlock;
    }
    return record;
}

QByteArray Serialise(const TFilePartRecord& record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned, because the encoding of Qt types may change between versions
    // and the tests below rely on fixed byte offsets.
    out.setVersion(QDataStream::Qt_5_6);
    record.Write(out);
    return bytes;
}

bool Deserialise(const QByteArray& bytes, qint64 expectedFileSize, TFilePartRecord& record)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_6);
    return record.Read(in, expectedFileSize);
}

// QDataStream writes big-endian by default, so the value is stored the same way. The offset must
// leave eight bytes in the array. Calling data() detaches a shared array, which keeps the
// undamaged original intact.
void Patch64(QByteArray& bytes, int offset, qint64 value)
{
    qToBigEndian(value, bytes.data() + offset);
}

} // namespace

class TestFilePartRecord : public QObject
{
    Q_OBJECT
private slots:
    void initMapCache_data();
    void initMapCache();
    void missingRuns_data();
    void missingRuns();
    void rejectedQueriesLeaveTheMapUntouched_data();
    void rejectedQueriesLeaveTheMapUntouched();
    void blockPositions();
    void blockRange();
    void roundTrip();
    void layoutOfTheSerialisedForm();
    void damagedRecordsAreRefused_data();
    void damagedRecordsAreRefused();
    void hugeCountIsRefusedAtOnce();
    void fits_data();
    void fits();
};

// The block count is the size divided by the block size, rounded up, and the ends are inclusive.
// Refused input has to leave zero parts.
void TestFilePartRecord::initMapCache_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("parts");
    QTest::addColumn<qint64>("lastStart");
    QTest::addColumn<qint64>("lastEnd");
    QTest::newRow("two whole blocks") << qint64(1048576) << kBlock << true << 2 << kBlock << qint64(1048575);
    // 1048577 bytes need a third block that holds the single byte 1048576, so its start and end
    // are equal.
    QTest::newRow("one byte more") << qint64(1048577) << kBlock << true << 3 << qint64(1048576) << qint64(1048576);
    QTest::newRow("short media") << qint64(20481) << kBlock << true << 1 << qint64(0) << qint64(20480);
    QTest::newRow("one byte") << qint64(1) << kBlock << true << 1 << qint64(0) << qint64(0);
    // The largest size allowed: 68719476736 / 524288 gives 131072 blocks. One byte more is refused
    // below.
    QTest::newRow("64 GiB") << TFilePartRecord::kMaxFileSize << kBlock << true << 131072
                            << TFilePartRecord::kMaxFileSize - kBlock << TFilePartRecord::kMaxFileSize - 1;
    QTest::newRow("size 0") << qint64(0) << kBlock << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("negative size") << qint64(-5) << kBlock << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("above 64 GiB") << TFilePartRecord::kMaxFileSize + 1 << kBlock << false << 0 << qint64(0)
                                  << qint64(0);
    QTest::newRow("block size 0") << qint64(1000) << qint64(0) << false << 0 << qint64(0) << qint64(0);
}

void TestFilePartRecord::initMapCache()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, blockSize);
    QFETCH(bool, ok);
    QFETCH(int, parts);
    QFETCH(qint64, lastStart);
    QFETCH(qint64, lastEnd);
    TFilePartRecord record;
    QCOMPARE(record.InitMapCache(fileSize, blockSize), ok);
    QCOMPARE(record.GetPartCount(), parts);
    if (!ok) {
        QMap<qint64, qint64> missing;
        // After a refused size the record stays unusable: even a query for byte 0 fails.
        QVERIFY(!record.GetFixDownloadBytes(0, 0, missing));
        return;
    }
    TFilePart range;
    // Asking for the last byte widens to the whole last block, which reveals both of its bounds.
    QVERIFY(record.GetBlockRange(lastEnd, lastEnd, range));
    QCOMPARE(range.start, lastStart);
    QCOMPARE(range.end, lastEnd);
    QCOMPARE(record.GetFileSize(), fileSize);
    QVERIFY(!record.IsDownloaded(parts - 1));
}

// The expected map goes from the first byte of a run to its last, inclusive. Runs cover whole
// blocks, neighbouring missing blocks are merged into one, and the end is clipped to the media.
void TestFilePartRecord::missingRuns_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<TBlocks>("present");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<TMissing>("missing");
    const qint64 six = 6 * kBlock;
    QTest::newRow("ten bytes of a fresh record")
        << six << TBlocks() << qint64(0) << qint64(10239) << TMissing({{0, kBlock - 1}});
    // Blocks 2 and 3 are present, so blocks 0 and 1 form one run and blocks 4 and 5 another.
    QTest::newRow("runs before and after")
        << six << TBlocks({2, 3}) << qint64(0) << six - 1 << TMissing({{0, 2 * kBlock - 1}, {4 * kBlock, six - 1}});
    QTest::newRow("run between present blocks")
        << six << TBlocks({0, 3}) << qint64(0) << 4 * kBlock - 1 << TMissing({{kBlock, 3 * kBlock - 1}});
    QTest::newRow("bytes inside a missing block")
        << six << TBlocks({0}) << kBlock + 7 << kBlock + 16 << TMissing({{kBlock, 2 * kBlock - 1}});
    // Bytes 524287 and 524288 lie on either side of a boundary, so two blocks are touched and come
    // back as the single run 0 to 1048575.
    QTest::newRow("range ends on a part boundary")
        << six << TBlocks() << kBlock - 1 << kBlock << TMissing({{0, 2 * kBlock - 1}});
    QTest::newRow("all present") << six << TBlocks({0, 1, 2, 3, 4, 5}) << qint64(0) << six - 1 << TMissing();
    // The media has 1048577 bytes. The missing run begins at 524288 and stops at 1048576, the last
    // byte, not at the end of a full block.
    QTest::newRow("short last block") << 2 * kBlock + 1 << TBlocks({0}) << qint64(0) << 2 * kBlock
                                      << TMissing({{kBlock, 2 * kBlock}});
    QTest::newRow("last byte only") << 2 * kBlock + 1 << TBlocks() << 2 * kBlock << 2 * kBlock
                                    << TMissing({{2 * kBlock, 2 * kBlock}});
}

void TestFilePartRecord::missingRuns()
{
    QFETCH(qint64, fileSize);
    QFETCH(TBlocks, present);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(TMissing, missing);
    TFilePartRecord record = Record(fileSize, present);
    TMissing got;
    QVERIFY(record.GetFixDownloadBytes(start, end, got));
    QCOMPARE(got, missing);
}

void TestFilePartRecord::rejectedQueriesLeaveTheMapUntouched_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    const qint64 six = 6 * kBlock;
    QTest::newRow("end one byte past the media") << six << qint64(0) << six;
    QTest::newRow("start after end") << six << qint64(100) << qint64(99);
    QTest::newRow("negative start") << six << qint64(-1) << qint64(10);
    // A size of 0 makes the test use a record that was never initialised.
    QTest::newRow("empty record") << qint64(0) << qint64(0) << qint64(0);
}

void TestFilePartRecord::rejectedQueriesLeaveTheMapUntouched()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    TFilePartRecord record;
    if (fileSize > 0)
        record = Record(fileSize);
    const QByteArray before = Serialise(record);
    // A marker entry: if a refused query cleared the map or added to it, the comparison below
    // would fail.
    TMissing missing({{1, 2}});
    QVERIFY(!record.GetFixDownloadBytes(start, end, missing));
    QCOMPARE(missing, TMissing({{1, 2}}));
    QCOMPARE(Serialise(record), before);
}

void TestFilePartRecord::blockPositions()
{
    TFilePartRecord record = Record(6 * kBlock);
    qint64 blockSize = 0;
    // One range over two blocks marks both and places them back to back, block 0 at position 0 and
    // block 1 at 524288.
    record.MarkDownloaded(0, 2 * kBlock - 1, 0, blockSize);
    QCOMPARE(blockSize, kBlock);
    // Six bytes are reported for block 4, stored from position 1000. The whole block counts as
    // present afterwards, so byte 9 can be looked up further down.
    record.MarkDownloaded(4 * kBlock, 4 * kBlock + 5, 1000, blockSize);

    QList<qint64> positions;
    qint64 offset = -1;
    // The positions are where the touched blocks begin in the data file, and the offset is how far
    // into the first of them the range starts. Byte 524290 gives position 524288 and offset 2.
    QVERIFY(record.GetBlockPositions(kBlock + 2, kBlock + 11, positions, offset, blockSize));
    QCOMPARE(positions, QList<qint64>({kBlock}));
    QCOMPARE(offset, qint64(2));
    positions.clear();
    QVERIFY(record.GetBlockPositions(5, kBlock + 1, positions, offset, blockSize));
    QCOMPARE(positions, QList<qint64>({0, kBlock}));
    QCOMPARE(offset, qint64(5));
    positions.clear();
    QVERIFY(record.GetBlockPositions(4 * kBlock + 9, 4 * kBlock + 9, positions, offset, blockSize));
    QCOMPARE(positions, QList<qint64>({1000}));
    QCOMPARE(offset, qint64(9));
    positions.clear();
    // Blocks 2 and 3 are missing, and one missing block is enough to refuse the whole range.
    QVERIFY(!record.GetBlockPositions(kBlock, 3 * kBlock, positions, offset, blockSize));
    positions.clear();
    // The first byte past the media is refused.
    QVERIFY(!record.GetBlockPositions(6 * kBlock, 6 * kBlock, positions, offset, blockSize));
    QVERIFY(!TFilePartRecord().GetBlockPositions(0, 0, positions, offset, blockSize));
}

// Widens a byte range to the blocks it touches. Presence does not matter: the record is fresh and
// still answers.
void TestFilePartRecord::blockRange()
{
    const TFilePartRecord record = Record(2 * kBlock + 10);
    TFilePart range;
    QVERIFY(record.GetBlockRange(3, kBlock + 1, range));
    QCOMPARE(range.start, qint64(0));
    QCOMPARE(range.end, 2 * kBlock - 1);
    // The last block is 10 bytes long, so the end stays at 1048585.
    QVERIFY(record.GetBlockRange(2 * kBlock + 9, 2 * kBlock + 9, range));
    QCOMPARE(range.end, 2 * kBlock + 9);
    QVERIFY(!record.GetBlockRange(5, 4, range));
    QVERIFY(!record.GetBlockRange(-1, 4, range));
    QVERIFY(!record.GetBlockRange(0, 2 * kBlock + 10, range));
    QVERIFY(!TFilePartRecord().GetBlockRange(0, 0, range));
}

void TestFilePartRecord::roundTrip()
{
    // 5000000 bytes make ten blocks, numbered 0 to 9, the last with 281408 bytes. The list is out
    // of order on purpose, so block 9 lies before block 0 in the data file.
    const TFilePartRecord record = Record(5000000, {9, 0});
    TFilePartRecord read;
    QVERIFY(Deserialise(Serialise(record), 5000000, read));
    QVERIFY(read == record);
    QVERIFY(read.IsDownloaded(0) && read.IsDownloaded(9) && !read.IsDownloaded(1));
    // Block 0 was written second, from 524288 to 1048576, so a data file of two blocks is exactly
    // long enough.
    QVERIFY(read.Fits(5000000, 2 * kBlock));
}

// Pins the byte format that the offsets in the damage tests build on. With n blocks there are 8
// bytes of block size, then three counted tables with 9, 16 and 16 bytes per block, then the media
// size and 12 zero bytes. That is 40 + 41 * n, so 81 for one block.
void TestFilePartRecord::layoutOfTheSerialisedForm()
{
    const QByteArray bytes = Serialise(Record(20481, {0}, 7));
    QCOMPARE(bytes.size(), 81);
    const QByteArray expected = QByteArray::fromHex("0000000000080000"
                                                    "00000001"
                                                    "0000000000000000"
                                                    "01"
                                                    "00000001"
                                                    "0000000000000000"
                                                    "0000000000000007"
                                                    "00000001"
                                                    "0000000000000000"
                                                    "0000000000005000"
                                                    "0000000000005001"
                                                    "000000000000000000000000");
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void TestFilePartRecord::damagedRecordsAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("expectedSize");
    const QByteArray good = Serialise(Record(5000000, {0, 9}));
    // The bytes are intact but describe ten blocks, while a media of this size has six.
    QTest::newRow("another media's block count") << good << qint64(6 * kBlock);
    QTest::newRow("media size out of range") << good << qint64(0);
    // The cuts fall before or inside the block size, around the first count, and inside the first
    // table. The last one leaves 449 of 450 bytes, so even the final byte is required.
    for (int cut : {0, 7, 8, 11, 12, 100, 449})
        QTest::newRow(qPrintable(QStringLiteral("truncated to %1").arg(cut))) << good.left(cut) << qint64(5000000);
    QByteArray smallBlocks = good;
    Patch64(smallBlocks, 0, 1024);
    QTest::newRow("block size 1024") << smallBlocks << qint64(5000000);
    QByteArray badPositionCount = good;
    // The first table has ten entries of 9 bytes after its 12 bytes of header, so the count of
    // positions is at offset 102. Nine positions for ten blocks must be refused.
    qToBigEndian(quint32(9), badPositionCount.data() + 12 + 9 * 10);
    QTest::newRow("position count 9") << badPositionCount << qint64(5000000);
}

void TestFilePartRecord::damagedRecordsAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, expectedSize);
    // The target already holds books of its own, and a refused read must leave them exactly as
    // they were.
    TFilePartRecord record = Record(3 * kBlock, {1});
    const QByteArray before = Serialise(record);
    QVERIFY(!Deserialise(bytes, expectedSize, record));
    QCOMPARE(Serialise(record), before);
}

void TestFilePartRecord::hugeCountIsRefusedAtOnce()
{
    QByteArray bytes = Serialise(Record(5000000));
    // Offset 8 holds the first count, right after the block size.
    qToBigEndian(quint32(0xFFFFFFF0), bytes.data() + 8);
    // The extra megabyte keeps the stream from ending soon after the count, so the refusal cannot
    // rest on running out of data at once.
    bytes.append(QByteArray(1 << 20, '\0'));
    TFilePartRecord record;
    QVERIFY(!Deserialise(bytes, 5000000, record));
    QCOMPARE(record.GetPartCount(), 0);
}

// These records pass the checks made while reading and must be caught by Fits, which compares the
// books with the media size and with the length of the data file.
void TestFilePartRecord::fits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("dataFileSize");
    QTest::addColumn<bool>("fits");
    const int n = 10;
    const QByteArray good = Serialise(Record(5000000, {0, 9}));
    // Block 0 takes 524288 bytes and the short block 9 another 281408, so 805696 in all. One byte
    // less, as in the second row, cuts off the end of block 9.
    const qint64 data = kBlock + (5000000 - 9 * kBlock);
    QTest::newRow("fits") << good << qint64(5000000) << data << true;
    QTest::newRow("present block past the data file") << good << qint64(5000000) << data - 1 << false;
    // 5000001 bytes also make ten blocks, so the read succeeds and the size itself has to be
    // compared.
    QTest::newRow("media size differs, same count") << good << qint64(5000001) << data << false;
    QByteArray key = good;
    // Replaces the first key of the first table with 15, while valid block numbers end at 9.
    Patch64(key, 12, n + 5);
    QTest::newRow("downloaded key out of range") << key << qint64(5000000) << data << false;
    QByteArray duplicate = good;
    // QDataStream writes a QMap from its last key down, so the first position entry, at offset
    // 106, belongs to block 9. Changing its key to 0 makes block 0 appear twice and leaves block 9
    // without a position.
    Patch64(duplicate, 12 + 4 + 9 * n, 0);
    QTest::newRow("position keys repeat") << duplicate << qint64(5000000) << data << false;
    QByteArray part = good;
    // The table of parts starts at 20 + 25 * n, which is 270 here; its first value is the start of
    // part 0, which must be 0.
    Patch64(part, 20 + 25 * n, 1);
    QTest::newRow("part 0 moved") << part << qint64(5000000) << data << false;
    QByteArray negative = good;
    // Eight bytes after the key of the same entry lies its value, the position of block 9.
    Patch64(negative, 12 + 4 + 9 * n + 8, -kBlock);
    QTest::newRow("negative position of block 9") << negative << qint64(5000000) << data << false;
    QByteArray size = good;
    // The stored media size is at 20 + 41 * n, so at offset 430. It disagrees with the caller's
    // size although the blocks are unchanged.
    Patch64(size, 20 + 41 * n, 5000001);
    QTest::newRow("stored media size differs") << size << qint64(5000000) << data << false;
}

void TestFilePartRecord::fits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, dataFileSize);
    QFETCH(bool, fits);
    TFilePartRecord record;
    // The damaged rows must be readable too, or the result of Fits would say nothing about the
    // damage.
    QVERIFY(Deserialise(bytes, fileSize, record));
    QCOMPARE(record.Fits(fileSize, dataFileSize), fits);
    // Fresh books hold no present block, so any cache file fits them.
    QVERIFY(Record(fileSize).Fits(fileSize, 0));
}

QTEST_APPLESS_MAIN(TestFilePartRecord)
#include "TestFilePartRecord.moc"
