// The cache file and its "_rec" record, alone and through the file manager, with the record's
// bytes checked by an independent reader (decode_rec.py).
#include "libplayer/TFileManager.h"
#include "libplayer/TFilePartRecord.h"
#include "libplayer/TRecordFile.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using libplayer::TFileManager;
using libplayer::TFilePartRecord;
using libplayer::TRecordFile;

namespace {

constexpr qint64 kBlock = TFilePartRecord::kBlockSize;
// Contains lower-case letters on purpose: its upper-case form serves as a different URL in the
// manager test.
const QString kUrl = QStringLiteral("http://localhost:8080/media.mp4");

// The same size and seed give the same bytes on every run. Random content makes a block stored or
// read at the wrong place show up as a difference, which a constant fill would hide.
QByteArray MediaBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The last block may be shorter than the others, since mid stops at the end of the media.
QByteArray Block(const QByteArray& media, qint64 block)
{
    return media.mid(int(block * kBlock), int(kBlock));
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers that
// compare with real content fail in both cases.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One record file with its books, as the file manager sets them up.
struct TCache {
    // Declared before the file and so destroyed after it. The file keeps a plain pointer to these
    // books, which must stay valid until the file is gone.
    TFilePartRecord record;
    TRecordFile file;
    TCache(const QString& path, qint64 mediaSize)
    {
        // The books and the media size are set before the file is opened, so the file has both at
        // hand from its first moment.
        record.InitMapCache(mediaSize, kBlock);
        file.SetMediaSize(mediaSize);
        file.SetPartRecord(&record);
        file.OpenFile(path);
    }
};

} // namespace

class TestRecordFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void shortLastPieceMovesTheWritePositionByABlock();
    void readsThroughBlockPositions();
    void rejectedReads_data();
    void rejectedReads();
    void piecesThatDoNotCoverWholeBlocksAreRefused_data();
    void piecesThatDoNotCoverWholeBlocksAreRefused();
    void missingDirectory();
    void closingTwiceSavesOnce();
    void recordWithoutDataFileIsIgnored();
    void managerForwardsOnlyTheOpenUrl();
    void reopenKeepsThePresentBlocks();
    void recordsThatDoNotFitStartFresh_data();
    void recordsThatDoNotFitStartFresh();
    void freshRecordsDoNotGrowTheCache();
    void startRecordWhileOpenSavesTheLastOne();
    void goldenBytes_data();
    void goldenBytes();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    QJsonObject Decode(const QString& data, const QByteArray& media);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRecordFile::init()
{
    // Runs before every test and every data row. The old directory is removed when the pointer is
    // replaced, so no cache or record is left over for the next row to find.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The media is written next to the cache because the outside reader takes it from a file. If that
// fails, the result is an empty object, whose missing values do not match what the tests expect.
QJsonObject TestRecordFile::Decode(const QString& data, const QByteArray& media)
{
    const QString mediaPath = Path(QStringLiteral("media.bin"));
    if (!WriteAll(mediaPath, media))
        return QJsonObject();
    return playertest::DecodeRecord(data, mediaPath);
}

void TestRecordFile::shortLastPieceMovesTheWritePositionByABlock()
{
    const QByteArray media = MediaBytes(kBlock + 10240, 1);
    TCache cache(Path(QStringLiteral("c")), media.size());
    // The short last block first: it takes a whole slot, so block 0 lands one block further on.
    QCOMPARE(cache.file.WriteFile(kBlock, Block(media, 1), 10240), kBlock);
    // The call above returned a whole block, which is the space taken, although only 10240 bytes
    // were on disk. The short block is not padded.
    QCOMPARE(QFileInfo(Path(QStringLiteral("c"))).size(), qint64(10240));
    QCOMPARE(cache.file.WriteFile(0, Block(media, 0), kBlock), kBlock);
    QCOMPARE(ReadAll(Path(QStringLiteral("c"))).mid(int(kBlock)), Block(media, 0));
    QByteArray out;
    // The read has to jump: bytes of block 0 come from file offset kBlock and those of block 1
    // from offset 0. It returns the true number of media bytes, not whole blocks.
    QCOMPARE(cache.file.ReadFile(0, &out, media.size()), qint64(media.size()));
    QCOMPARE(out, media);
}

void TestRecordFile::readsThroughBlockPositions()
{
    const QByteArray media = MediaBytes(3 * kBlock, 2);
    TCache cache(Path(QStringLiteral("c")), media.size());
    // Blocks take slots in the order they arrive: block 2 lies at the start of the file, block 0
    // after it and block 1 last. A reader that used media positions as file positions would return
    // wrong bytes.
    for (qint64 block : {2, 0, 1})
        QCOMPARE(cache.file.WriteFile(block * kBlock, Block(media, block), kBlock), kBlock);
    const struct {
        qint64 pos;
        // The second range takes five bytes from block 0 and five from block 1, and the last one
        // three from block 1 and four from block 2. The fourth is the very last byte of the media.
        qint64 len;
    } reads[] = {{100, 100}, {kBlock - 5, 10}, {0, 3 * kBlock}, {3 * kBlock - 1, 1}, {2 * kBlock - 3, 7}};
    for (const auto& read : reads) {
        QByteArray out;
        QCOMPARE(cache.file.ReadFile(read.pos, &out, read.len), read.len);
        QCOMPARE(out, media.mid(int(read.pos), int(read.len)));
    }
}

// Block 0 is the only one stored. A range that starts in it and runs into block 1 is refused as a
// whole: the ten bytes that are present are not returned as a short read.
void TestRecordFile::rejectedReads_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("len");
    QTest::newRow("absent block") << kBlock << qint64(13);
    QTest::newRow("range into an absent block") << kBlock - 10 << qint64(20);
    QTest::newRow("length 0") << qint64(0) << qint64(0);
    QTest::newRow("negative length") << qint64(0) << qint64(-1);
    QTest::newRow("negative position") << qint64(-1) << qint64(10);
    QTest::newRow("past the media") << 3 * kBlock << qint64(1);
}

void TestRecordFile::rejectedReads()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, len);
    const QByteArray media = MediaBytes(3 * kBlock, 3);
    TCache cache(Path(QStringLiteral("c")), media.size());
    QCOMPARE(cache.file.WriteFile(0, Block(media, 0), kBlock), kBlock);
    QByteArray out;
    QCOMPARE(cache.file.ReadFile(pos, &out, len), qint64(-1));
}

// The media is two whole blocks and 10 bytes, so a short piece is valid only at position 2 *
// kBlock. The length is what the caller claims and dataSize what it really hands over; the two
// have to agree.
void TestRecordFile::piecesThatDoNotCoverWholeBlocksAreRefused_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("len");
    QTest::addColumn<int>("dataSize");
    const int block = int(kBlock);
    QTest::newRow("start off a boundary") << qint64(1) << kBlock << block;
    QTest::newRow("short, not at the end") << qint64(0) << qint64(10240) << 10240;
    QTest::newRow("end off a boundary") << qint64(0) << kBlock + 1 << block + 1;
    // The piece starts at the last block but would end a whole block past the end of the media.
    QTest::newRow("past the media") << 2 * kBlock << kBlock + 10 << block + 10;
    QTest::newRow("fewer bytes than claimed") << qint64(0) << kBlock << block - 1;
    QTest::newRow("more bytes than claimed") << qint64(0) << kBlock << block + 1;
    QTest::newRow("negative position") << -kBlock << kBlock << block;
    QTest::newRow("length 0") << qint64(0) << qint64(0) << 0;
}

void TestRecordFile::piecesThatDoNotCoverWholeBlocksAreRefused()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, len);
    QFETCH(int, dataSize);
    const QByteArray media = MediaBytes(2 * kBlock + 10, 4);
    TCache cache(Path(QStringLiteral("c")), media.size());
    QCOMPARE(cache.file.WriteFile(pos, MediaBytes(dataSize, 5), len), qint64(-1));
    // A refused piece must leave no trace: no block marked as present and not a byte in the file.
    // A block marked without its data would later be read as if it were valid.
    for (qint64 block = 0; block < 3; ++block)
        QVERIFY(!cache.record.IsDownloaded(block));
    QCOMPARE(QFileInfo(Path(QStringLiteral("c"))).size(), qint64(0));
    // The write position did not move: the next good piece lands at the start.
    QCOMPARE(cache.file.WriteFile(2 * kBlock, media.mid(int(2 * kBlock)), 10), kBlock);
    QCOMPARE(ReadAll(Path(QStringLiteral("c"))), media.mid(int(2 * kBlock)));
}

// A missing folder is an error and is not created. After the failed open, reads and writes return
// -1, and closing neither saves a record nor makes the folder.
void TestRecordFile::missingDirectory()
{
    const QString path = Path(QStringLiteral("no/such/folder/c"));
    TFilePartRecord record;
    record.InitMapCache(kBlock, kBlock);
    TRecordFile file;
    file.SetMediaSize(kBlock);
    file.SetPartRecord(&record);
    QVERIFY(!file.OpenFile(path));
    QByteArray out;
    QCOMPARE(file.WriteFile(0, MediaBytes(kBlock, 6), kBlock), qint64(-1));
    QCOMPARE(file.ReadFile(0, &out, 10), qint64(-1));
    file.Close();
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("no"))));
}

void TestRecordFile::closingTwiceSavesOnce()
{
    const QString path = Path(QStringLiteral("c"));
    TCache cache(path, kBlock);
    cache.file.Close();
    QVERIFY(QFileInfo::exists(path + QStringLiteral("_rec")));
    // With the record deleted, a second save would be seen at once, because it would bring the
    // file back.
    QVERIFY(QFile::remove(path + QStringLiteral("_rec")));
    cache.file.Close();
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("_rec")));
    // Nothing but the cache file is left behind by the atomic save.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("c")}));
}

void TestRecordFile::recordWithoutDataFileIsIgnored()
{
    const QString path = Path(QStringLiteral("c"));
    {
        // Leaving this scope closes the cache, and both the data file and its record remain on
        // disk.
        TCache cache(path, kBlock);
    }
    QVERIFY(QFile::remove(path));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("_rec")));
    TFilePartRecord record;
    TRecordFile file;
    file.SetMediaSize(kBlock);
    file.SetPartRecord(&record);
    QVERIFY(!file.LoadRecordFromFile(path));
    // The books were never initialised here, so a count of 0 shows that the refused load put
    // nothing into them.
    QCOMPARE(record.GetPartCount(), 0);
}

void TestRecordFile::managerForwardsOnlyTheOpenUrl()
{
    const QByteArray media = MediaBytes(2 * kBlock, 7);
    TFileManager manager;
    QMap<qint64, qint64> missing;
    QByteArray out;
    // With no record open there is no URL to match, so the manager refuses the request.
    QVERIFY(!manager.GetFixDownloadBytes(kUrl, 0, 10, missing));
    QVERIFY(manager.StartRecord(kUrl, Path(QStringLiteral("c")), media.size()));
    QCOMPARE(manager.WriteFile(kUrl, 0, Block(media, 0), kBlock), kBlock);
    // URLs are compared with regard to case, so this one counts as another media although it
    // differs in nothing else.
    const QString other = kUrl.toUpper();
    QVERIFY(!manager.GetFixDownloadBytes(other, 0, 10, missing));
    QVERIFY(missing.isEmpty());
    // A URL that is not open gives 0, while a failed read of the open one gives -1, so callers can
    // tell the two apart.
    QCOMPARE(manager.ReadFile(other, 0, out, 10), qint64(0));
    QCOMPARE(manager.WriteFile(other, kBlock, Block(media, 1), kBlock), qint64(0));
    QVERIFY(manager.GetFixDownloadBytes(kUrl, 0, media.size() - 1, missing));
    // Runs map their first byte to their last, both included: with block 0 stored, what remains is
    // kBlock to 2 * kBlock - 1.
    QCOMPARE(missing, (QMap<qint64, qint64>({{kBlock, 2 * kBlock - 1}})));
    manager.Close();
    QCOMPARE(manager.ReadFile(kUrl, 0, out, 10), qint64(0));
    QVERIFY(!manager.GetFixDownloadBytes(kUrl, 0, 10, missing));
}

void TestRecordFile::reopenKeepsThePresentBlocks()
{
    const QByteArray media = MediaBytes(3 * kBlock + 99, 8);
    const QString path = Path(QStringLiteral("c"));
    TFileManager manager;
    QVERIFY(manager.StartRecord(kUrl, path, media.size()));
    // Four blocks, the last one 99 bytes long. It is stored first and takes slot 0, and block 1
    // takes slot 1, so the reopened record has to restore an order that differs from the media's.
    QCOMPARE(manager.WriteFile(kUrl, 3 * kBlock, media.mid(int(3 * kBlock)), 99), kBlock);
    QCOMPARE(manager.WriteFile(kUrl, kBlock, Block(media, 1), kBlock), kBlock);
    manager.Close();

    QVERIFY(manager.StartRecord(kUrl, path, media.size()));
    QMap<qint64, qint64> missing;
    QVERIFY(manager.GetFixDownloadBytes(kUrl, 0, media.size() - 1, missing));
    // Blocks 1 and 3 are present, so the gaps are block 0 and block 2, given as two separate runs.
    QCOMPARE(missing, (QMap<qint64, qint64>({{0, kBlock - 1}, {2 * kBlock, 3 * kBlock - 1}})));
    // New pieces go after the old ones, which stay readable.
    QCOMPARE(manager.WriteFile(kUrl, 0, Block(media, 0), kBlock), kBlock);
    QByteArray out;
    // This range joins block 0, written after the reopen, with block 1, written before it.
    QCOMPARE(manager.ReadFile(kUrl, 0, out, 2 * kBlock), 2 * kBlock);
    QCOMPARE(out, media.left(int(2 * kBlock)));
    // The buffer still holds two blocks from the last read. The comparison below passes only if
    // the read replaces its content instead of adding to it.
    QCOMPARE(manager.ReadFile(kUrl, 3 * kBlock, out, 99), qint64(99));
    QCOMPARE(out, media.mid(int(3 * kBlock)));
}

void TestRecordFile::recordsThatDoNotFitStartFresh_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<qint64>("newSize");
    QTest::newRow("another block count") << QString() << 5 * kBlock;
    // One byte less still makes three blocks, so the block count alone cannot tell the two media
    // apart; the size has to be compared as well.
    QTest::newRow("same count, other size") << QString() << 3 * kBlock - 1;
    QTest::newRow("truncated record") << QStringLiteral("truncate") << 3 * kBlock;
    QTest::newRow("count 0xFFFFFFF0") << QStringLiteral("count") << 3 * kBlock;
    // Two stored blocks need 2 * kBlock bytes, and the file is cut to one byte less.
    QTest::newRow("cache file shorter than its blocks") << QStringLiteral("shrink") << 3 * kBlock;
    QTest::newRow("cache file gone") << QStringLiteral("remove") << 3 * kBlock;
}

void TestRecordFile::recordsThatDoNotFitStartFresh()
{
    QFETCH(QString, damage);
    QFETCH(qint64, newSize);
    const QString path = Path(QStringLiteral("c"));
    const QByteArray media = MediaBytes(3 * kBlock, 9);
    {
        TFileManager manager;
        QVERIFY(manager.StartRecord(kUrl, path, media.size()));
        QCOMPARE(manager.WriteFile(kUrl, 0, Block(media, 0), kBlock), kBlock);
        QCOMPARE(manager.WriteFile(kUrl, 2 * kBlock, Block(media, 2), kBlock), kBlock);
    }
    QByteArray record = ReadAll(path + QStringLiteral("_rec"));
    // The record has 40 fixed bytes and 41 for each block, present or not: 163 bytes for three
    // blocks. The damage below depends on this layout.
    QCOMPARE(record.size(), 40 + 41 * 3);
    if (damage == QLatin1String("truncate"))
        record.chop(20);
    // The count is a big-endian 32-bit number at offset 8. Multiplied by 41 bytes per block, this
    // value no longer fits in 32 bits, so a length check has to calculate in a wider type.
    if (damage == QLatin1String("count"))
        qToBigEndian(quint32(0xFFFFFFF0), record.data() + 8);
    QVERIFY(WriteAll(path + QStringLiteral("_rec"), record));
    if (damage == QLatin1String("shrink"))
        QVERIFY(QFile::resize(path, 2 * kBlock - 1));
    if (damage == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));

    TFileManager manager;
    QVERIFY(manager.StartRecord(kUrl, path, newSize));
    QMap<qint64, qint64> missing;
    QVERIFY(manager.GetFixDownloadBytes(kUrl, 0, newSize - 1, missing));
    // Starting fresh means the whole media is one missing run and the old cache bytes are dropped.
    // Keeping them would leave space in the file that no block refers to.
    QCOMPARE(missing, (QMap<qint64, qint64>({{0, newSize - 1}})));
    QCOMPARE(QFileInfo(path).size(), qint64(0));
}

void TestRecordFile::freshRecordsDoNotGrowTheCache()
{
    const QString path = Path(QStringLiteral("c"));
    TFileManager manager;
    for (int round = 0; round < 4; ++round) {
        // Each round a media of another size over the same cache path.
        const qint64 size = (round % 2 ? 2 : 3) * kBlock;
        QVERIFY(manager.StartRecord(kUrl, path, size));
        QCOMPARE(manager.WriteFile(kUrl, 0, MediaBytes(kBlock, quint32(round)), kBlock), kBlock);
        manager.Close();
        // One block is written per round. If old bytes were kept, the file would be four blocks
        // long after the last round instead of one.
        QCOMPARE(QFileInfo(path).size(), kBlock);
    }
}

void TestRecordFile::startRecordWhileOpenSavesTheLastOne()
{
    const QByteArray media = MediaBytes(kBlock, 10);
    TFileManager manager;
    QVERIFY(manager.StartRecord(kUrl, Path(QStringLiteral("a")), media.size()));
    QCOMPARE(manager.WriteFile(kUrl, 0, media, kBlock), kBlock);
    // There is no Close in between: starting the second record has to save and close the first.
    // Its record is then decoded while the second is still open.
    QVERIFY(manager.StartRecord(kUrl, Path(QStringLiteral("b")), media.size()));
    QVERIFY(QFileInfo::exists(Path(QStringLiteral("a_rec"))));
    QCOMPARE(Decode(Path(QStringLiteral("a")), media).value(QStringLiteral("present")).toArray(), QJsonArray({0}));
}

void TestRecordFile::goldenBytes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("written");
    QTest::addColumn<int>("recordSize");
    // One block gives 40 + 41 = 81 bytes of record. The larger media has ten blocks: 40 + 41 * 10
    // = 450. There the short last block is written first, so the file order differs from the media
    // order.
    QTest::newRow("20481 bytes") << qint64(20481) << QList<qint64>({0}) << 81;
    QTest::newRow("5000000 bytes, blocks 9 and 0") << qint64(5000000) << QList<qint64>({9, 0}) << 450;
}

void TestRecordFile::goldenBytes()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, written);
    QFETCH(int, recordSize);
    const QByteArray media = MediaBytes(size, 11);
    const QString path = Path(QStringLiteral("cache.dat"));
    TFileManager manager;
    QVERIFY(manager.StartRecord(kUrl, path, size));
    QJsonArray present;
    for (qint64 block : written) {
        const QByteArray piece = Block(media, block);
        // The return value is a whole block even for the short last piece, because that is the
        // space it takes.
        QCOMPARE(manager.WriteFile(kUrl, block * kBlock, piece, piece.size()), kBlock);
    }
    // Closing writes the record, so it has to come before the decoding.
    manager.Close();
    QJsonObject decoded = Decode(path, media);
    QCOMPARE(decoded.value(QStringLiteral("size")).toInt(), recordSize);
    // The decoded list is in ascending block order, while the blocks were written as 9, 0; sorting
    // makes the two comparable.
    std::sort(written.begin(), written.end());
    for (qint64 block : written)
        present.append(int(block));
    QCOMPARE(decoded.value(QStringLiteral("present")).toArray(), present);

    // A reopen with the same size keeps the blocks, byte for byte.
    QVERIFY(manager.StartRecord(kUrl, path, size));
    for (qint64 block : written) {
        QByteArray out;
        const QByteArray piece = Block(media, block);
        QCOMPARE(manager.ReadFile(kUrl, block * kBlock, out, piece.size()), qint64(piece.size()));
        QCOMPARE(out, piece);
    }
    manager.Close();
    // The second close saves a record that was loaded and not newly built, so this checks that
    // loading and saving lose no block.
    decoded = Decode(path, media);
    QCOMPARE(decoded.value(QStringLiteral("present")).toArray(), present);
}

// No application object is created, since none of these tests uses widgets or waits on an event
// loop.
QTEST_APPLESS_MAIN(TestRecordFile)
#include "TestRecordFile.moc"
