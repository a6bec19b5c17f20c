/*
 * Checks how TZavReader turns the raw header values into the strings, page map and images it
 * offers to the application. Load comes first and fills the content information; LoadHotLinks is a
 * separate step that builds the page map, and page images and the cover are fetched on request.
 * initTestCase writes the complete file that several tests share, while the failure tests write
 * their own variants. Refused files are told apart by the critical message that Load logs, as its
 * return value is just false.
 */
#include "app/TCommonApp.h"
#include "content/TZavReader.h"
#include "content/ZavHeader.h"
#include "tests/content/TContentFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Asks the fixture for a real PNG of this size. Each image in the complete file has its own size,
// so the size alone tells which one was loaded.
QJsonObject png(int width, int height)
{
    return QJsonObject{
        {QStringLiteral("png"), QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}}}};
}

// Returns a list holding one path with two points. The coordinates of the first point are base + 1
// to base + 6, so a different base per path shows later which path an area came from; the second
// point is negative to check the sign.
QJsonArray onePath(int base)
{
    return QJsonArray{QJsonArray{QJsonArray{0, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6},
                                 QJsonArray{0, -1, -2, -3, -4, -5, -6}}};
}

QJsonObject hotlink(int id, int page, const QJsonArray& paths)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("page"), page}, {QStringLiteral("paths"), paths}};
}

QJsonObject fullDescription()
{
    QJsonArray threePaths = onePath(10);
    // onePath returns a list of paths, so its first element is taken; appending the whole result
    // would nest the path one level too deep.
    threePaths.append(onePath(20).at(0));
    threePaths.append(onePath(30).at(0));
    return QJsonObject{
        {QStringLiteral("prefix"), 1234567890},
        {QStringLiteral("guid"), QStringLiteral("00112233445566778899aabbccddeeff")},
        {QStringLiteral("book_name"), QStringLiteral("Das Buch")},
        {QStringLiteral("publisher"), QStringLiteral("Verlag")},
        {QStringLiteral("language_version"), 4},
        {QStringLiteral("language_version_name"), QStringLiteral("Deutsch")},
        {QStringLiteral("cover"), png(9, 5)},
        {QStringLiteral("pages"), QJsonArray{png(2, 2), QJsonValue(), png(8, 6)}},
        {QStringLiteral("hotlinks"), QJsonArray{hotlink(123, 3, onePath(0)), hotlink(5, 1, QJsonArray()),
                                                hotlink(77, 3, threePaths), hotlink(9, 2, onePath(40))}}};
}

} // namespace

class TestZavReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contentInformation();
    void prefixDigitsByService_data();
    void prefixDigitsByService();
    void refusedFiles_data();
    void refusedFiles();
    void fullLengthBookName();
    void failedLoadDropsTheEarlierFile();
    void hotLinksBuildPages();
    void hotLinksOnceAndAfterClose();
    void pageImages();
    void extractCover();
    void coverFailures_data();
    void coverFailures();

private:
    QTemporaryDir m_dir;
    QString m_full;
    QJsonObject m_layout;
};

void TestZavReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_full = TContentFixtures::ZavIn(m_dir, QStringLiteral("alpha.beta.zav"), fullDescription(), {}, &m_layout);
    QVERIFY(!m_full.isEmpty());
}

// Compares each piece of content information with the description, after checking that the
// information object exists even before a file is loaded.
void TestZavReader::contentInformation()
{
    TZavReader reader;
    QVERIFY(reader.GetContentInfo());
    QVERIFY(reader.Load(m_full));
    QVERIFY(reader.IsLoaded());
    QCOMPARE(reader.GetFileType(), 1);
    QCOMPARE(reader.GetFilePath(), m_full);
    const TZavContentInfo* info = reader.GetContentInfo();
    QCOMPARE(info->fileType, 1);
    QCOMPARE(info->uuid, QStringLiteral("00112233445566778899aabbccddeeff"));
    QCOMPARE(reader.GetContentId(), info->uuid);
    QCOMPARE(info->name, QStringLiteral("Das Buch"));
    // The book name serves both fields; the file has no separate publication name.
    QCOMPARE(info->publicationName, QStringLiteral("Das Buch"));
    QCOMPARE(info->publisher, QStringLiteral("Verlag"));
    QCOMPARE(info->prefixCode, QStringLiteral("1234567890"));
    QCOMPARE(info->contentVersion, QStringLiteral("4"));
    QCOMPARE(info->contentVersionName, QStringLiteral("Deutsch"));
    QCOMPARE(info->serviceCode, QStringLiteral("000000"));
    QCOMPARE(info->suffixCodeLength, QStringLiteral("5"));
    // Prefix 1234567890 times 100000 gives 123456789000000, which already has 15 digits and needs
    // no padding.
    QCOMPARE(info->isliFlagCode, QStringLiteral("000000-123456789000000-3"));
    QCOMPARE(info->codeRanges.size(), 1);
    QCOMPARE(info->codeRanges[0].start, QStringLiteral("123456789000000"));
    QCOMPARE(info->codeRanges[0].end, QStringLiteral("123456789099999"));
    // These fields are not filled from a ZAV file and stay empty after a successful load.
    QVERIFY(info->author.isEmpty());
    QVERIFY(info->zavCodeLength.isEmpty());
    QVERIFY(reader.GetResources(QStringLiteral("1")).isEmpty());
}

// The service code decides how many digits the prefix is padded to: 42 becomes 10 digits for
// 000000, 12 for 000001 and 15 for 000002. The range start is not padded. It is computed for the
// first two, 42 * 100000 and 42 * 1000, and taken from the file for 000002.
void TestZavReader::prefixDigitsByService_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("prefixCode");
    QTest::addColumn<QString>("firstRange");
    QTest::newRow("000000") << QStringLiteral("000000") << QStringLiteral("0000000042") << QStringLiteral("4200000");
    QTest::newRow("000001") << QStringLiteral("000001") << QStringLiteral("000000000042") << QStringLiteral("42000");
    QTest::newRow("000002") << QStringLiteral("000002") << QStringLiteral("000000000000042") << QStringLiteral("100");
}

void TestZavReader::prefixDigitsByService()
{
    QFETCH(QString, service);
    QFETCH(QString, prefixCode);
    QFETCH(QString, firstRange);
    const QJsonObject description{{QStringLiteral("prefix"), 42},
                                  {QStringLiteral("service_code"), service},
                                  {QStringLiteral("ranges"), QJsonArray{QJsonArray{100, 200}, QJsonArray{300, 400}}}};
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("svc%1.zav").arg(service), description);
    TZavReader reader;
    QVERIFY(reader.Load(path));
    QCOMPARE(reader.GetContentInfo()->prefixCode, prefixCode);
    QCOMPARE(reader.GetContentInfo()->codeRanges.first().start, firstRange);
    // The file describes two ranges for each service, but only 000002 uses them; the others get
    // one computed range.
    QCOMPARE(reader.GetContentInfo()->codeRanges.size(), service == QLatin1String("000002") ? 2 : 1);
}

// Each row gives the message of the step at which Load stops. The GUID is the first value to fail
// when the header is damaged, so a bad magic, a wrong version and a cut file share one message.
void TestZavReader::refusedFiles_data()
{
    QTest::addColumn<QJsonObject>("description");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    QJsonArray eleven;
    for (int i = 0; i < 11; ++i)
        eleven.append(QJsonArray{i * 100, i * 100 + 99});
    const QJsonObject service2{{QStringLiteral("service_code"), QStringLiteral("000002")}};
    QJsonObject elevenRanges = service2;
    elevenRanges.insert(QStringLiteral("ranges"), eleven);
    const QString m = QStringLiteral("--mutate");
    QTest::newRow("bad magic") << QJsonObject() << QStringList{m, QStringLiteral("bad-magic")}
                               << QStringLiteral("TZavReader::Load getZAVGUIDW failed");
    QTest::newRow("version 13") << QJsonObject() << QStringList{m, QStringLiteral("version=13")}
                                << QStringLiteral("TZavReader::Load getZAVGUIDW failed");
    // The header function succeeds here and reports 11 ranges, so it is the reader that must
    // refuse a count outside 1 to 10.
    QTest::newRow("11 ranges") << elevenRanges << QStringList()
                               << QStringLiteral("TZavReader::Load getZAVServiceCodeW invalid rangeCount 11");
    QTest::newRow("no ranges") << service2 << QStringList()
                               << QStringLiteral("TZavReader::Load getZAVServiceCodeW invalid rangeCount 0");
    // A prefix of 0 is treated as a failed read, although the header function returns it as an
    // ordinary value.
    QTest::newRow("prefix 0") << QJsonObject{{QStringLiteral("prefix"), 0}} << QStringList()
                              << QStringLiteral("TZavReader::Load getZAVPrefixNoW failed");
    // getZAVServerCodeW would answer such a file with default values. The reader is stricter and
    // refuses it because the service entry is missing.
    QTest::newRow("no extended header") << QJsonObject() << QStringList{m, QStringLiteral("ext-length=0")}
                                        << QStringLiteral("TZavReader::Load getZAVServiceEntryW failed");
    QTest::newRow("extended head ends before the service-code entry")
        << QJsonObject() << QStringList{m, QStringLiteral("ext-length=1099")}
        << QStringLiteral("TZavReader::Load getZAVServiceEntryW failed");
    QTest::newRow("cut in the name") << QJsonObject()
                                     << QStringList{QStringLiteral("--truncate"), QStringLiteral("300")}
                                     << QStringLiteral("TZavReader::Load getZAVGUIDW failed");
}

void TestZavReader::refusedFiles()
{
    QFETCH(QJsonObject, description);
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("refused.zav"), description, extra);
    QVERIFY(!path.isEmpty());
    TZavReader reader;
    // Has to be set before Load. It also makes the test fail if the message does not appear, which
    // is what verifies the step that refused the file.
    QTest::ignoreMessage(QtCriticalMsg, message.toUtf8().constData());
    QVERIFY(!reader.Load(path));
    QVERIFY(!reader.IsLoaded());
    // The path is remembered even for a refused file, so a non-empty path does not mean that a
    // file is loaded.
    QCOMPARE(reader.GetFilePath(), path);
}

// The name field holds 256 units, so a name of 300 characters is cut and fills it without a
// terminator. The reader has to stop at the field's end and return exactly 256 characters.
void TestZavReader::fullLengthBookName()
{
    const QString name = QString(300, QLatin1Char('N'));
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("longname.zav"),
                                                 QJsonObject{{QStringLiteral("book_name"), name}});
    TZavReader reader;
    QVERIFY(reader.Load(path));
    QCOMPARE(reader.GetContentInfo()->name, QString(256, QLatin1Char('N')));
}

// A failed load must not leave data of the previous file behind. After it the page map, the GUID
// and the images are all empty, although the same reader had them before.
void TestZavReader::failedLoadDropsTheEarlierFile()
{
    TZavReader reader;
    QVERIFY(reader.Load(m_full));
    reader.LoadHotLinks();
    QMap<int, THotAreaPageNode> pages;
    QVERIFY(reader.GetPageMap(&pages));
    QVERIFY(!pages.isEmpty());
    QTest::ignoreMessage(QtCriticalMsg, "TZavReader::Load getZAVGUIDW failed");
    QVERIFY(!reader.Load(m_dir.filePath(QStringLiteral("missing.zav"))));
    QVERIFY(!reader.IsLoaded());
    // GetPageMap still returns true and replaces the caller's map, which was not empty, with an
    // empty one.
    QVERIFY(reader.GetPageMap(&pages));
    QVERIFY(pages.isEmpty());
    QVERIFY(reader.GetContentInfo()->uuid.isEmpty());
    QVERIFY(reader.GetImageThroughPage(1).isNull());
}

// Before LoadHotLinks the map is empty although the file is loaded. Afterwards it has one node per
// page number, in ascending order because QMap sorts its keys.
void TestZavReader::hotLinksBuildPages()
{
    TZavReader reader;
    QVERIFY(reader.Load(m_full));
    QMap<int, THotAreaPageNode> pages;
    QVERIFY(reader.GetPageMap(&pages));
    QVERIFY(pages.isEmpty());
    reader.LoadHotLinks();
    QVERIFY(reader.GetPageMap(&pages));
    QCOMPARE(pages.keys(), (QList<int>{1, 2, 3}));
    // Two records of page 3: the areas of both in list order, one area per path.
    const THotAreaPageNode& p3 = pages[3];
    QCOMPARE(p3.pageNo, 3);
    QVERIFY(p3.pageName.isEmpty());
    QCOMPARE(p3.pageImage.size(), QSize(8, 6));
    // One area comes from record 123 and three from record 77, since each path becomes an area of
    // its own with the code of its record.
    QCOMPARE(p3.hotAreas.size(), 4);
    QCOMPARE(p3.hotAreas[0].code, 123);
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(p3.hotAreas[i].code, 77);
        QCOMPARE(p3.hotAreas[i].paths.size(), 1);
    }
    // The three coordinate pairs of a stored point become the incoming control point, the outgoing
    // one and the anchor, in this order.
    const THotAreaCurvePoint& pt = p3.hotAreas[0].paths[0][0];
    QCOMPARE(pt.controlIn, QPoint(1, 2));
    QCOMPARE(pt.controlOut, QPoint(3, 4));
    QCOMPARE(pt.anchor, QPoint(5, 6));
    QCOMPARE(p3.hotAreas[0].paths[0][1].anchor, QPoint(-5, -6));
    // Index 2 is the second path of record 77. It was built with base 20, so its anchor is (25,
    // 26).
    QCOMPARE(p3.hotAreas[2].paths[0][0].anchor, QPoint(25, 26));
    // A record without paths makes its page but no area; page 2 has no image entry.
    QVERIFY(pages[1].hotAreas.isEmpty());
    QCOMPARE(pages[1].pageImage.size(), QSize(2, 2));
    QVERIFY(pages[2].pageImage.isNull());
    QCOMPARE(pages[2].hotAreas.size(), 1);
}

// Calling LoadHotLinks twice must not add the areas again: page 3 keeps 4, not 8. Close does not
// end the loaded state, and a further call after it still leads to the same 4 areas.
void TestZavReader::hotLinksOnceAndAfterClose()
{
    TZavReader reader;
    QVERIFY(reader.Load(m_full));
    reader.LoadHotLinks();
    reader.LoadHotLinks();
    QMap<int, THotAreaPageNode> pages;
    reader.GetPageMap(&pages);
    QCOMPARE(pages[3].hotAreas.size(), 4);
    reader.Close();
    QVERIFY(reader.IsLoaded());
    reader.LoadHotLinks();
    reader.GetPageMap(&pages);
    QCOMPARE(pages[3].hotAreas.size(), 4);
    // A file without hot links: the map stays empty and a later call tries again.
    TZavReader plain;
    QVERIFY(plain.Load(TContentFixtures::ZavIn(m_dir, QStringLiteral("plain.zav"), QJsonObject())));
    plain.LoadHotLinks();
    QVERIFY(plain.GetPageMap(&pages));
    QVERIFY(pages.isEmpty());
}

// Pages are numbered from 1 here, whereas the header functions take an index from 0. Page 0, page
// 4 of a three-page file and the page without an image all give a null image.
void TestZavReader::pageImages()
{
    TZavReader reader;
    QVERIFY(reader.GetImageThroughPage(1).isNull());
    QVERIFY(reader.Load(m_full));
    QCOMPARE(reader.GetImageThroughPage(1).size(), QSize(2, 2));
    QVERIFY(reader.GetImageThroughPage(2).isNull());
    QCOMPARE(reader.GetImageThroughPage(3).size(), QSize(8, 6));
    QVERIFY(reader.GetImageThroughPage(4).isNull());
    QVERIFY(reader.GetImageThroughPage(0).isNull());
    // An entry that is no image.
    const QString junk = TContentFixtures::ZavIn(
        m_dir, QStringLiteral("junk.zav"),
        QJsonObject{{QStringLiteral("pages"), QJsonArray{QJsonObject{{QStringLiteral("size"), 64}}}}});
    // Loading a second file into the same reader replaces the first. Its only page holds 64 bytes
    // that cannot be decoded, so the image is null and a debug message is logged.
    QVERIFY(reader.Load(junk));
    QTest::ignoreMessage(QtDebugMsg, "TZavReader::GetImageThroughPage load image fail.");
    QVERIFY(reader.GetImageThroughPage(1).isNull());
}

void TestZavReader::extractCover()
{
    TZavReader reader;
    QCOMPARE(reader.ExtractCover(), QString());
    QVERIFY(reader.Load(m_full));
    const QString target = reader.ExtractCover();
    // The target name is the file name up to its first dot plus _cover, so alpha.beta.zav gives
    // alpha_cover. It has no extension.
    QCOMPARE(target, TCommonApp::Instance()->GetThumbnailDir() + QDir::separator() + QStringLiteral("alpha_cover"));
    const QJsonObject cover = m_layout.value(QStringLiteral("cover")).toObject();
    // The stored bytes are cut out of the file at the position recorded by the fixture. The
    // extracted cover must equal them byte for byte, which means it is copied and not encoded
    // again.
    const QByteArray source = TContentFixtures::ReadFile(m_full).mid(cover.value(QStringLiteral("offset")).toInt(),
                                                                     cover.value(QStringLiteral("length")).toInt());
    QCOMPARE(TContentFixtures::ReadFile(target), source);
    QVERIFY(!QImage(target).isNull());
}

// In each of these files only the cover is missing or unusable. Load still succeeds, and the
// failure shows first in ExtractCover.
void TestZavReader::coverFailures_data()
{
    QTest::addColumn<QJsonObject>("description");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("no cover") << QJsonObject() << QStringList();
    // The cover entry claims 16 MiB more than the file holds (BE size at 1076).
    QTest::newRow("cover past the file end") << QJsonObject{{QStringLiteral("cover"), png(3, 3)}}
                                             << QStringList{QStringLiteral("--patch"), QStringLiteral("1076:01000000")};
    QTest::newRow("cover size 0") << QJsonObject{{QStringLiteral("cover"), png(3, 3)}}
                                  << QStringList{QStringLiteral("--patch"), QStringLiteral("1076:00000000")};
}

void TestZavReader::coverFailures()
{
    QFETCH(QJsonObject, description);
    QFETCH(QStringList, extra);
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("gamma.zav"), description, extra);
    TZavReader reader;
    QVERIFY(reader.Load(path));
    QCOMPARE(reader.ExtractCover(), QString());
    // The empty return value is not enough: a failed extraction must not leave a file behind in
    // the thumbnail directory either.
    QVERIFY(!QFile::exists(TCommonApp::Instance()->GetThumbnailDir() + QStringLiteral("/gamma_cover")));
}

QTEST_APPLESS_MAIN(TestZavReader)
#include "TestZavReader.moc"
