/*
 * Checks the records that say which blocks of a PDF are present locally, and the table file that
 * stores them. A TMetaPartRecord cuts a file size into blocks and answers questions about byte
 * ranges. TMetaPartRecordFile writes a table of such records by key, reads it back and purges
 * expired entries together with their cached files. The tests go from a single record to tables in
 * memory and on disk, including one whose bytes come from a Python script, and end with a purge at
 * the path the singleton itself uses.
 */
#include "pdf/TMetaPartRecordFile.h"
#include "pdf/TPdfCacheFileIndex.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TRanges = QList<TMetaPartRecord::TRange>;

// True only if the byte was accepted; it reaches the disk when f closes on return.
bool Touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

TMetaPartRecord Record(const QString& path, const QDateTime& time)
{
    TMetaPartRecord r(path);
    r.SetTime(time);
    return r;
}

// One record written with Python's struct module, the way Qt 5.6 streams it.
const char* kWriter = R"(
import struct, sys
def s(t): b = t.encode('utf-16-be'); return struct.pack('>I', len(b)) + b
null = struct.pack('>I', 0xffffffff)
rec = struct.pack('>q', 300) + struct.pack('>I', 2) + struct.pack('>qb', 1, 1) + struct.pack('>qb', 0, 0)
rec += struct.pack('>I', 2) + struct.pack('>qq', 0, 299) + struct.pack('>qq', 300, 499)
rec += struct.pack('>q', 500) + null + s('k1') + s('second') + s('/tmp/book.pdf')
rec += bytes.fromhex('0000000000258a98' '00a8888e' '00')
open(sys.argv[1], 'wb').write(struct.pack('>I', 1) + s('k1') + rec)
)";

} // namespace

class TestPdfPartRecords : public QObject
{
    Q_OBJECT

private slots:
    void blocks();
    void expiry();
    void roundTrip();
    void writeFailuresAreReported();
    void tableIsReplacedWhole();
    void pythonTable();
    void purgeKeepsOutsideFiles();
};

void TestPdfPartRecords::blocks()
{
    TMetaPartRecord r;
    // A zero file size or block size is refused and leaves the record without blocks. Range
    // queries on it then return false, so false from MissingRanges() does not mean that nothing is
    // missing.
    QVERIFY(!r.Init(0, 300));
    QVERIFY(!r.Init(1000, 0));
    QCOMPARE(r.BlockSize(), 0);
    QVERIFY(!r.IsRangePresent(0, 10));
    QMap<qint64, qint64> none;
    QVERIFY(!r.MissingRanges(0, 10, none));
    QVERIFY(r.Init(1000, 300));
    // Both ends of a range are inclusive. 1000 bytes in blocks of 300 make four, the last with
    // only the 100 bytes from 900 to 999.
    QCOMPARE(r.Ranges(), (TRanges{{0, 299}, {300, 599}, {600, 899}, {900, 999}}));
    QCOMPARE(r.Blocks().size(), 4);
    // Marking works on whole blocks: 300 to 650 touches blocks 1 and 2, so everything up to 899
    // counts as present although 650 lies inside block 2.
    r.MarkRangePresent(300, 650);
    QVERIFY(r.IsRangePresent(300, 899));
    QVERIFY(!r.IsRangePresent(0, 400));
    QMap<qint64, qint64> missing;
    QVERIFY(r.MissingRanges(0, 999, missing));
    // The map goes from the first to the last byte of each gap; blocks 0 and 3 were never marked.
    QCOMPARE(missing, (QMap<qint64, qint64>{{0, 299}, {900, 999}}));
    // The last valid offset is 999, so a range ending at 1000 is refused, as is one whose end lies
    // before its start.
    QVERIFY(!r.MissingRanges(0, 1000, missing));
    QVERIFY(!r.MissingRanges(5, 4, missing));
    TMetaPartRecord::TRange span;
    // Offset 310 lies in block 1 and 620 in block 2, so the span runs from the start of block 1 to
    // the end of block 2.
    QVERIFY(r.BlockSpan(310, 620, span));
    QCOMPARE(span, TMetaPartRecord::TRange(300, 899));
}

void TestPdfPartRecords::expiry()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A record expires at exactly seven days; one second less keeps it. Passing the same now to
    // both sides keeps the running clock out of the result.
    QVERIFY(Record(QString(), now.addDays(-7)).IsExpired(now));
    QVERIFY(!Record(QString(), now.addDays(-7).addSecs(1)).IsExpired(now));
}

void TestPdfPartRecords::roundTrip()
{
    TMetaPartRecordFile::TTable table;
    TMetaPartRecord r(QStringLiteral("/x/a.pdf"));
    QVERIFY(r.Init(1000, 300));
    // Sets block 0 only, so that both present and missing blocks go through the round trip.
    r.MarkRangePresent(0, 10);
    r.SetKey(QStringLiteral("a"));
    r.SetSecondText(QStringLiteral("b"));
    table.insert(QStringLiteral("a"), r);
    QBuffer buffer;
    // The buffer is neither opened nor rewound here; WriteFile() and ReadFile() see to that
    // themselves.
    QVERIFY(TMetaPartRecordFile::Instance()->WriteFile(&buffer, table));
    TMetaPartRecordFile::TTable back;
    QVERIFY(TMetaPartRecordFile::Instance()->ReadFile(&buffer, back));
    QCOMPARE(back.size(), 1);
    QVERIFY(back.value(QStringLiteral("a")) == r);
    // Damaged data reads as an empty table.
    QBuffer cut;
    cut.setData(buffer.data().left(buffer.data().size() / 2));
    // Half a table still counts as a successful read, and the record left in back from the read
    // above is dropped. A path that can't be opened, as below, returns false and sets the error
    // text.
    QVERIFY(TMetaPartRecordFile::Instance()->ReadFile(&cut, back));
    QVERIFY(back.isEmpty());
    QVERIFY(!TMetaPartRecordFile::Instance()->ReadFile(QStringLiteral("/nonexistent/Metafilet.tmp"), back));
    QVERIFY(!TMetaPartRecordFile::Instance()->ErrorText().isEmpty());
}

namespace {
// A device that takes no byte.
class TRefusingDevice : public QIODevice
{
protected:
    qint64 readData(char*, qint64) override { return -1; }
    // QIODevice takes -1 as an error, so the writer can open this device but can't store anything
    // on it.
    qint64 writeData(const char*, qint64) override { return -1; }
};
} // namespace

void TestPdfPartRecords::writeFailuresAreReported()
{
    TMetaPartRecordFile::TTable table;
    table.insert(QStringLiteral("a"), TMetaPartRecord(QStringLiteral("/x/a.pdf")));
    TRefusingDevice refusing;
    QVERIFY(!TMetaPartRecordFile::Instance()->WriteFile(&refusing, table));
    QVERIFY(!TMetaPartRecordFile::Instance()->WriteFile(QStringLiteral("/nonexistent/Metafilet.tmp"), table));
    QVERIFY(!TMetaPartRecordFile::Instance()->ErrorText().isEmpty());
}

// Written aside and renamed: the old table is never emptied in place, and a killed writer's
// temporaries go.
void TestPdfPartRecords::tableIsReplacedWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Metafilet.tmp"));
    TMetaPartRecordFile::TTable table;
    table.insert(QStringLiteral("a"), TMetaPartRecord(QStringLiteral("/x/a.pdf")));
    QVERIFY(TMetaPartRecordFile::Instance()->WriteFile(path, table));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly)); // held open: an in-place rewrite would change what it reads
    const QByteArray first = old.readAll();
    // Named like a leftover temporary: the table's path, a dot and six characters. The next
    // successful write has to remove it.
    QFile stale(path + QStringLiteral(".Qw12Er"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    table.insert(QStringLiteral("b"), TMetaPartRecord(QStringLiteral("/x/b.pdf")));
    QVERIFY(TMetaPartRecordFile::Instance()->WriteFile(path, table));
    QVERIFY(old.seek(0));
    // The open handle still reads the first table in full, because the second write put a new file
    // under the name instead of changing this one.
    QCOMPARE(old.readAll(), first);
    QVERIFY(!stale.exists());
    TMetaPartRecordFile::TTable back;
    QVERIFY(TMetaPartRecordFile::Instance()->ReadFile(path, back));
    QCOMPARE(back.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestPdfPartRecords::pythonTable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Metafilet.tmp"));
    QProcess p;
    // The environment variable can name another interpreter. With -c the path becomes sys.argv[1],
    // where the script writes its table.
    p.start(qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3")),
            {QStringLiteral("-c"), QString::fromLatin1(kWriter), path});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    TMetaPartRecordFile::TTable table;
    QVERIFY(TMetaPartRecordFile::Instance()->ReadFile(path, table));
    QCOMPARE(table.size(), 1);
    const TMetaPartRecord r = table.value(QStringLiteral("k1"));
    QCOMPARE(r.BlockSize(), 300);
    QCOMPARE(r.FileSize(), 500);
    // The script writes block 1 ahead of block 0. The writer has to use that same order, or the
    // byte comparison at the end fails.
    QCOMPARE(r.Blocks(), (QMap<qint64, bool>{{0, false}, {1, true}}));
    QCOMPARE(r.Ranges(), (TRanges{{0, 299}, {300, 499}}));
    QCOMPARE(r.LocalPath(), QStringLiteral("/tmp/book.pdf"));
    QCOMPARE(r.Time(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime));
    const QByteArray written = QFile(path).exists() ? [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray();
    const QString again = dir.filePath(QStringLiteral("again.tmp"));
    QVERIFY(TMetaPartRecordFile::Instance()->WriteFile(again, table));
    QFile f(again);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Writing the table again must give the script's bytes exactly. This ties the format to
    // something outside the class, where a round trip would accept any change made to reader and
    // writer alike.
    QCOMPARE(f.readAll(), written);
}

void TestPdfPartRecords::purgeKeepsOutsideFiles()
{
    TMetaPartRecordFile* file = TMetaPartRecordFile::Instance();
    const QString cache = TPdfCacheFileIndex::Instance()->Folder();
    QVERIFY(!file->FilePath().isEmpty());
    // With an empty folder name the paths below would start at the root of the file system.
    QVERIFY(!cache.isEmpty());
    QTemporaryDir outside;
    const QString inside = cache + QStringLiteral("/old.pdf");
    const QString fresh = cache + QStringLiteral("/fresh.pdf");
    const QString away = outside.filePath(QStringLiteral("mine.txt"));
    const QString link = cache + QStringLiteral("/link.pdf");
    QVERIFY(Touch(inside) && Touch(fresh) && Touch(away));
    // The link lies in the cache folder, but its target is outside.
    QVERIFY(QFile::link(away, link));
    // Eight days is past the limit of seven, so every record but the fresh one is expired.
    const QDateTime old = QDateTime::currentDateTime().addDays(-8);
    // Begins with the cache folder's name but climbs out of it through "..", so a plain comparison
    // of prefixes would take it for a cached file.
    const QString dotdot = cache + QStringLiteral("/../") + QDir(cache).relativeFilePath(away);
    TMetaPartRecordFile::TTable table{
        {QStringLiteral("a"), Record(inside, old)},
        {QStringLiteral("b"), Record(away, old)},
        {QStringLiteral("c"), Record(dotdot, old)},
        {QStringLiteral("d"), Record(link, old)},
        {QStringLiteral("e"), Record(fresh, QDateTime::currentDateTime())},
    };
    // Purge() takes no table; it works on the one stored at FilePath(), so the records have to be
    // written there first.
    QVERIFY(file->WriteFile(file->FilePath(), table));
    QVERIFY(file->Purge());
    QVERIFY(!QFile::exists(inside));
    QVERIFY(QFile::exists(fresh));
    QVERIFY(QFile::exists(away));
    // isSymLink() looks at the link itself, so this shows that the link was kept as well as its
    // target.
    QVERIFY(QFileInfo(link).isSymLink());
    TMetaPartRecordFile::TTable back;
    QVERIFY(file->ReadFile(file->FilePath(), back));
    // Expired records leave the table even where their files were kept.
    QCOMPARE(back.keys(), QStringList{QStringLiteral("e")});
}

QTEST_GUILESS_MAIN(TestPdfPartRecords)
#include "TestPdfPartRecords.moc"
