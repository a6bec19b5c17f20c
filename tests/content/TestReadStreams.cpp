/*
 * Tests the ReadStream function tables, for whole files and for a window into a file, and the
 * reading of stored members from ZIP archives. Known bytes go into a file or archive, are read
 * back in chunks of various sizes and compared with the source. The window tests also check
 * positions, the end of data and that a failed open closes what it opened. The ZIP tests read
 * archives made by two different tools and check the last-error text that goes with a refusal.
 */
#include "content/ReadStream.h"
#include "content/ZipMemberSource.h"
#include "tests/content/TContentFixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Wraps a file stream and counts its opens and closes, to see that a window closes what it
// opened.
struct CountingStream {
    // Must stay the first member: the window gets &c->ops, and the callbacks cast that pointer
    // back to CountingStream.
    ReadStream ops;
    // Becomes null in countingFree, which is how the test sees that the window freed its inner
    // stream.
    ReadStream* file;
    int opens;
    int closes;
};

// close receives a handle and no stream, so it reaches the counter through this global. It must be
// set before the window is opened, and one counting stream can be in use at a time.
CountingStream* g_counting = nullptr;

// Returns the file's own handle unwrapped, which is why the file's read, seek and other functions
// can be put into ops as they are. A failed open is not counted, as there would be no handle to
// close.
void* countingOpen(ReadStream* s)
{
    CountingStream* c = reinterpret_cast<CountingStream*>(s);
    void* h = c->file->open(c->file);
    c->opens += h ? 1 : 0;
    return h;
}

int countingClose(void* h)
{
    ++g_counting->closes;
    return g_counting->file->close(h);
}

// Leaves the struct itself alive, because the test reads c->file afterwards and then deletes c.
void countingFree(ReadStream* s)
{
    CountingStream* c = reinterpret_cast<CountingStream*>(s);
    c->file->free(c->file);
    c->file = nullptr;
}

// Reads until a call returns 0. With an element size of 1, n is a byte count, and the last chunk
// may be shorter than the buffer.
QByteArray readAll(ReadStream* s, void* h, size_t chunk)
{
    QByteArray out;
    QByteArray buf(int(chunk), '\0');
    for (size_t n; (n = s->read(buf.data(), 1, chunk, h)) > 0;)
        out += buf.left(int(n));
    return out;
}

// Ends on 0 as well as on a negative result, so a read error shows up in the comparison as missing
// bytes. n has to be signed for that.
QByteArray readMember(ZipMemberSource* src, int chunk)
{
    QByteArray out;
    QByteArray buf(chunk, '\0');
    for (int64_t n; (n = ZipMemberRead(src, buf.data(), uint64_t(chunk))) > 0;)
        out += buf.left(int(n));
    return out;
}

} // namespace

class TestReadStreams : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowReads_data();
    void windowReads();
    void windowOpenFailsClosesInner_data();
    void windowOpenFailsClosesInner();
    void windowSeeks();
    void sixtyFourBitOffsets();
    void filePathLimit();
    void zipMembersMatchTheirSource_data();
    void zipMembersMatchTheirSource();
    void zipMembersRefused_data();
    void zipMembersRefused();
    void lastErrorText();

private:
    QString fileOf(int size);
    QTemporaryDir m_dir;
    QByteArray m_data;
};

void TestReadStreams::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_data = TContentFixtures::Pattern(2000, 7);
}

// Files are named by their size and hold the start of m_data, so byte i of a file equals
// m_data[i]. Slots that ask for the same size share one file and must not write to it. Sizes above
// 2000 would come out short, because m_data ends there.
QString TestReadStreams::fileOf(int size)
{
    const QString path = m_dir.filePath(QStringLiteral("data%1.bin").arg(size));
    if (!QFile::exists(path))
        TContentFixtures::WriteFile(path, m_data.left(size));
    return path;
}

// available is the smaller of length and fileSize - offset. In the first row 120 - 100 = 20 bytes
// can be read, although the window is 50 long.
void TestReadStreams::windowReads_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("available");
    QTest::newRow("cut by the file end") << 120 << 100 << 50 << 20;
    QTest::newRow("inside the file") << 1000 << 10 << 100 << 100;
    QTest::newRow("from the start") << 64 << 0 << 1000 << 64;
    QTest::newRow("last byte") << 120 << 119 << 5 << 1;
}

void TestReadStreams::windowReads()
{
    QFETCH(int, fileSize);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(int, available);
    const QByteArray path = fileOf(fileSize).toUtf8();
    // The window takes over the file stream, so freeing w at the end releases both.
    ReadStream* w = OpenWindowReadStream(OpenFileReadStream(path.constData()), uint64_t(offset), uint64_t(length));
    QVERIFY(w);
    void* h = w->open(w);
    QVERIFY(h);
    QCOMPARE(w->eof(h), 0);
    const QByteArray got = readAll(w, h, 64);
    QCOMPARE(got, m_data.mid(offset, available));
    // At the end nothing is copied, so even a null buffer gives 0.
    QCOMPARE(w->read(nullptr, 1, 64, h), size_t(0));
    QCOMPARE(w->eof(h), 1);
    // Positions count from the start of the window, not of the file.
    QCOMPARE(w->tell(h), int64_t(available));
    // Two opens are independent.
    void* h2 = w->open(w);
    char first = 0;
    QCOMPARE(w->read(&first, 1, 1, h2), size_t(1));
    QCOMPARE(first, m_data.at(offset));
    // Reading through h2 has not moved h.
    QCOMPARE(w->tell(h), int64_t(available));
    w->close(h2);
    w->rewind(h);
    QCOMPARE(w->tell(h), int64_t(0));
    QCOMPARE(w->error(h), 0);
    // Handles are closed first, then the stream that made them is freed.
    w->close(h);
    w->free(w);
}

// An offset of 120 in a 120-byte file leaves nothing to read, so it has to fail just like one
// beyond the end.
void TestReadStreams::windowOpenFailsClosesInner_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("offset at the end") << 120;
    QTest::newRow("offset past the end") << 500;
}

void TestReadStreams::windowOpenFailsClosesInner()
{
    QFETCH(int, offset);
    const QByteArray path = fileOf(120).toUtf8();
    CountingStream* c = new CountingStream;
    // The null entries are filled in below, once the file stream exists.
    c->ops = ReadStream{countingOpen, countingClose, nullptr, nullptr,     nullptr,
                        nullptr,      nullptr,       nullptr, countingFree};
    c->file = OpenFileReadStream(path.constData());
    c->opens = c->closes = 0;
    // The counting stream forwards everything but open, close and free to the file stream.
    c->ops.read = c->file->read;
    c->ops.seek = c->file->seek;
    c->ops.tell = c->file->tell;
    c->ops.rewind = c->file->rewind;
    c->ops.eof = c->file->eof;
    c->ops.error = c->file->error;
    g_counting = c;
    ReadStream* w = OpenWindowReadStream(&c->ops, uint64_t(offset), 10);
    // The window opens the inner stream before it finds the offset unusable. It returns no handle,
    // so the caller could not close anything: the window must do it, or the file would stay open.
    QVERIFY(!w->open(w));
    QCOMPARE(c->opens, 1);
    QCOMPARE(c->closes, 1);
    w->free(w);
    QVERIFY(!c->file);
    delete c;
    g_counting = nullptr;
}

void TestReadStreams::windowSeeks()
{
    const QByteArray path = fileOf(120).toUtf8();
    // Of the 50 bytes asked for, 20 exist: file offsets 100 to 119. The positions below count from
    // 100.
    ReadStream* w = OpenWindowReadStream(OpenFileReadStream(path.constData()), 100, 50);
    void* h = w->open(w);
    QVERIFY(h);
    char buf[8];
    QCOMPARE(w->read(buf, 1, 3, h), size_t(3));
    // A seek before the start is refused and leaves the position at 3.
    QCOMPARE(w->seek(h, -1, 0), -1);
    QCOMPARE(w->tell(h), int64_t(3));
    // Origin 2 means the real end at 20, not the requested length of 50: 20 - 5 = 15, which is
    // byte 115 of the file.
    QCOMPARE(w->seek(h, -5, 2), 0);
    QCOMPARE(w->tell(h), int64_t(15));
    QCOMPARE(readAll(w, h, 8), m_data.mid(115, 5));
    // The read above stopped at 20, so 10 back from there is position 10, byte 110 of the file.
    QCOMPARE(w->seek(h, -10, 1), 0);
    QCOMPARE(w->read(buf, 1, 1, h), size_t(1));
    QCOMPARE(buf[0], m_data.at(110));
    // Seeking past the end succeeds, as with fseek; the read that follows then gives 0.
    QCOMPARE(w->seek(h, 1000, 0), 0);
    QCOMPARE(w->tell(h), int64_t(1000));
    QCOMPARE(w->read(buf, 1, 8, h), size_t(0));
    QCOMPARE(w->eof(h), 1);
    // Whole elements only: 20 bytes left give 5 elements of 4 bytes.
    QCOMPARE(w->seek(h, 0, 0), 0);
    char big[40];
    QCOMPARE(w->read(big, 4, 10, h), size_t(5));
    // Calls with a null handle return fixed values instead of using it.
    QCOMPARE(w->tell(nullptr), int64_t(0));
    QCOMPARE(w->eof(nullptr), -1);
    QCOMPARE(w->error(nullptr), -1);
    w->close(h);
    w->free(w);
}

void TestReadStreams::sixtyFourBitOffsets()
{
    const QString path = m_dir.filePath(QStringLiteral("sparse.bin"));
    // 4096 bytes beyond 4 GiB: an offset cut to 32 bits would land at 4096 and read zeros instead
    // of the text.
    const qint64 far = (qint64(1) << 32) + 4096;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Seeking ahead before writing leaves a gap that reads as zeros and takes no disk space where
    // the file system supports sparse files.
    QVERIFY(f.seek(far));
    QVERIFY(f.write("FAR-DATA") == 8);
    f.close();
    const QByteArray p = path.toUtf8();
    ReadStream* w = OpenWindowReadStream(OpenFileReadStream(p.constData()), uint64_t(far) - 4, 100);
    void* h = w->open(w);
    QVERIFY(h);
    // Four zeros from the gap and 8 bytes of text, read as 5 + 5 + 2. The length 12 is spelled out
    // because the literal contains zero bytes.
    QCOMPARE(readAll(w, h, 5), QByteArray("\0\0\0\0FAR-DATA", 12));
    w->close(h);
    w->free(w);
    ReadStream* s = OpenFileReadStream(p.constData());
    h = s->open(s);
    QCOMPARE(s->seek(h, far, 0), 0);
    QCOMPARE(s->tell(h), int64_t(far));
    s->close(h);
    s->free(s);
}

void TestReadStreams::filePathLimit()
{
    // 510 bytes is the longest path accepted. Creating the stream does not need the file to exist,
    // so the failure comes at open; with 511 bytes no stream is created at all.
    const QByteArray longest(510, 'a');
    ReadStream* s = OpenFileReadStream(longest.constData());
    QVERIFY(s);
    QVERIFY(!s->open(s));
    s->free(s);
    QVERIFY(!OpenFileReadStream(QByteArray(511, 'a').constData()));
    QVERIFY(!OpenFileReadStream(nullptr));
    QVERIFY(!OpenWindowReadStream(nullptr, 0, 1));
}

void TestReadStreams::zipMembersMatchTheirSource_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("goodsBlock");
    QTest::newRow("python zipfile") << QStringLiteral("zipfile") << false;
    QTest::newRow("Info-ZIP zip -0") << QStringLiteral("infozip") << false;
    QTest::newRow("Info-ZIP with goods block") << QStringLiteral("infozip") << true;
}

void TestReadStreams::zipMembersMatchTheirSource()
{
    QFETCH(QString, tool);
    QFETCH(bool, goodsBlock);
    // Covers an empty member and a single byte, and 70000 is more than the 65536-byte buffer used
    // below, so that read needs a second call.
    const QList<int> sizes{0, 1, 300, 5000, 70000};
    QJsonArray members;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString src = m_dir.filePath(QStringLiteral("member%1.bin").arg(i));
        // The same Pattern call rebuilds the expected bytes in the second loop, so both must use
        // the same size and index.
        QVERIFY(TContentFixtures::WriteFile(src, TContentFixtures::Pattern(sizes[i], i)));
        members.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("ZOZU/m%1.bin").arg(i)},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("file"), src}}}});
    }
    QJsonObject description{{QStringLiteral("tool"), tool}, {QStringLiteral("members"), members}};
    if (goodsBlock)
        description.insert(QStringLiteral("goods"), QJsonObject{{QStringLiteral("goodsID"), QStringLiteral("77")}});
    const QString archive = m_dir.filePath(QStringLiteral("a-%1-%2.zozu").arg(tool).arg(goodsBlock));
    QJsonObject layout;
    QVERIFY(TContentFixtures::MakeZozu(archive, description, {}, &layout));
    const QByteArray archivePath = archive.toUtf8();
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray name = QStringLiteral("ZOZU/m%1.bin").arg(i).toUtf8();
        const QByteArray source = TContentFixtures::Pattern(sizes[i], i);
        ZipMemberSource src;
        QCOMPARE(ZipMemberOpen(archivePath.constData(), name.constData(), &src), 0);
        QCOMPARE(src.size, uint64_t(sizes[i]));
        QCOMPARE(readMember(&src, 777), source);
        QVERIFY(ZipMemberAtEnd(&src));
        // The position just behind the last byte is valid, and one further is refused. This
        // differs from the window stream, which accepts a seek past its end.
        QCOMPARE(ZipMemberSeek(&src, src.size), 0);
        QCOMPARE(ZipMemberRead(&src, nullptr, 10), int64_t(0));
        QCOMPARE(ZipMemberSeek(&src, src.size + 1), -1);
        QCOMPARE(QByteArray(ZipLastError()), QByteArray("Parameter is invalid"));
        // Members of 0 and 1 bytes are left out, since a seek to 7 would be refused there.
        if (sizes[i] > 10) {
            QCOMPARE(ZipMemberSeek(&src, 7), 0);
            QCOMPARE(ZipMemberTell(&src), int64_t(7));
            QCOMPARE(readMember(&src, 3), source.mid(7));
            QCOMPARE(ZipMemberRewind(&src), 0);
            QCOMPARE(readMember(&src, 1 << 16), source);
        }
        QCOMPARE(ZipMemberClose(&src), 0);
        // A closed source has a null file, and later reads return -1 with an error text, not 0 as
        // at the end.
        QVERIFY(!src.file);
        QCOMPARE(ZipMemberRead(&src, nullptr, 1), int64_t(-1));
        QCOMPARE(QByteArray(ZipLastError()), QByteArray("File is not opened"));
    }
}

void TestReadStreams::zipMembersRefused_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing member") << QStringLiteral("zipfile") << QStringLiteral("ZOZU/none")
                                    << QStringLiteral("No such file");
    QTest::newRow("deflated member") << QStringLiteral("zipfile") << QStringLiteral("ZOZU/packed.bin")
                                     << QStringLiteral("Member is compressed or encrypted");
    QTest::newRow("encrypted member") << QStringLiteral("infozip") << QStringLiteral("ZOZU/secret.bin")
                                      << QStringLiteral("Member is compressed or encrypted");
    // An empty tool name makes the slot write plain pattern bytes in place of an archive.
    QTest::newRow("not an archive") << QString() << QStringLiteral("ZOZU/a") << QStringLiteral("zip_open FAILED");
}

void TestReadStreams::zipMembersRefused()
{
    QFETCH(QString, tool);
    QFETCH(QString, member);
    QFETCH(QString, error);
    const QString archive = m_dir.filePath(
        QStringLiteral("refused-%1.zozu").arg(QLatin1String(QTest::currentDataTag())));
    if (tool.isEmpty()) {
        QVERIFY(TContentFixtures::WriteFile(archive, m_data));
    } else {
        const QJsonObject data{{QStringLiteral("size"), 3000}};
        const QJsonArray members{
            QJsonObject{{QStringLiteral("name"), QStringLiteral("ZOZU/packed.bin")}, {QStringLiteral("data"), data}},
            QJsonObject{{QStringLiteral("name"), QStringLiteral("ZOZU/secret.bin")}, {QStringLiteral("data"), data}}};
        QJsonObject description{{QStringLiteral("tool"), tool},
                                {QStringLiteral("members"), members},
                                {QStringLiteral("deflate"), QJsonArray{QStringLiteral("ZOZU/packed.bin")}}};
        // Python's zipfile module cannot write encrypted members, so this is asked of Info-ZIP
        // alone.
        if (tool == QLatin1String("infozip"))
            description.insert(QStringLiteral("encrypt"), QJsonArray{QStringLiteral("ZOZU/secret.bin")});
        QVERIFY(TContentFixtures::MakeZozu(archive, description));
    }
    ZipMemberSource src;
    // A value other than 0 shows that a refused open resets the size.
    src.size = 99;
    QCOMPARE(ZipMemberOpen(archive.toUtf8().constData(), member.toUtf8().constData(), &src), -1);
    QVERIFY(!src.file);
    QCOMPARE(src.size, uint64_t(0));
    // Looks for the phrase inside the message, which may hold more text around it.
    QVERIFY2(QString::fromUtf8(ZipLastError()).contains(error), ZipLastError());
}

void TestReadStreams::lastErrorText()
{
    // A null text sets nothing and is reported with 0; the real texts below return 1.
    QCOMPARE(SetZipLastError(nullptr), 0);
    QCOMPARE(SetZipLastError(QByteArray(300, 'x').constData()), 1);
    // The stored text is cut to 256 characters, and the call still returns 1.
    QCOMPARE(QByteArray(ZipLastError()), QByteArray(256, 'x'));
    QCOMPARE(SetZipLastError("short"), 1);
    // The shorter text replaces the long one completely, with no x left behind it.
    QCOMPARE(QByteArray(ZipLastError()), QByteArray("short"));
}

// Runs the slots without an application object; nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestReadStreams)
#include "TestReadStreams.moc"
