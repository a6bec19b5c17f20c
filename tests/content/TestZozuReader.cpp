/*
 * Writes small archives from JSON descriptions and checks what TZozuReader makes of them: which
 * files it refuses, and the information, links, resources, page map and images it reads from the
 * others. The rich description is written once by initTestCase, and its path is shared through
 * m_full, so a test that changes or deletes a file works on one of its own. Each test uses its own
 * reader and must load before lookups can give anything. A load of the rich description, or of a
 * variant of it, logs one critical message about its illegal range, so the tests announce that
 * message just before each such Load.
 */
#include "content/TZozuReader.h"
#include "tests/content/TContentFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The image data for a page. The sizes differ from page to page, so a test can tell from the
// decoded size which image it was given.
QJsonObject png(int width, int height)
{
    return QJsonObject{
        {QStringLiteral("png"), QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}}}};
}

// Returns its argument unchanged. It only marks, within the nested arrays, an object that is a
// curve point with some of its attributes left out.
QJsonObject point(const QJsonObject& attributes)
{
    return attributes;
}

// Gives all six coordinates different values, so that a swapped pair shows. For base 0 they run
// from x1 = 1 to y3 = 6, and for base 10 from 11 to 16.
QJsonObject fullPoint(int base)
{
    return QJsonObject{{QStringLiteral("x1"), base + 1}, {QStringLiteral("y1"), base + 2},
                       {QStringLiteral("x2"), base + 3}, {QStringLiteral("y2"), base + 4},
                       {QStringLiteral("x3"), base + 5}, {QStringLiteral("y3"), base + 6}};
}

// The data is 100 bytes long whatever size is given, so a size of 4711 read back can only come
// from the description and not from the stored member.
QJsonObject resource(const QString& uuid, const QString& path,
                     const QJsonValue& size = QJsonValue(QStringLiteral("auto")))
{
    QJsonObject r{{QStringLiteral("UUID"), uuid},
                  {QStringLiteral("Path"), path},
                  {QStringLiteral("Format"), QStringLiteral("mp3")},
                  {QStringLiteral("type"), QStringLiteral("audio")},
                  {QStringLiteral("Description"), QString(QStringLiteral("d-") + uuid)},
                  {QStringLiteral("data"), QJsonObject{{QStringLiteral("size"), 100}}}};
    // Three cases: null writes an explicit null, which stands for a resource without a Size
    // element; a number is written as it is; and the default string adds no key at all, which
    // leaves the size to the fixture.
    if (size.isNull())
        r.insert(QStringLiteral("Size"), QJsonValue());
    else if (size.isDouble())
        r.insert(QStringLiteral("Size"), size);
    return r;
}

QJsonObject link(const QString& code, const QJsonArray& refs)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("refs"), refs}};
}

// A description that exercises every element the reader takes, and the page scan's rules.
QJsonObject fullDescription()
{
    // The range without an end is the one the reader reports as "[123]-[]". It stands between two
    // legal ones, so the tests can see both that it is dropped and that reading goes on after it.
    const QJsonArray ranges{QJsonArray{QStringLiteral("123456789000000"), QStringLiteral("123456789000499")},
                            QJsonArray{QStringLiteral("123"), QStringLiteral("")},
                            QJsonArray{QStringLiteral("123456789000500"), QStringLiteral("123456789099999")}};
    // The first code appears twice with different references, the third link has no references,
    // and the last has references but no code.
    const QJsonArray links{
        link(QStringLiteral("123456789000001"), QJsonArray{QStringLiteral("r1")}),
        link(QStringLiteral("123456789000001"), QJsonArray{QStringLiteral("r2"), QStringLiteral("r1")}),
        link(QStringLiteral("123456789000002"), QJsonArray()), link(QString(), QJsonArray{QStringLiteral("r1")})};
    // The order matters. r2 has no size and follows r1, which has one, so a value carried over
    // would show. The upper-case address comes before the lower-case one, and the last resource
    // has no UUID to be found by.
    const QJsonArray resources{resource(QStringLiteral("r1"), QStringLiteral("a/one.mp3"), 4711),
                               resource(QStringLiteral("r2"), QStringLiteral("a/two.mp3"), QJsonValue()),
                               resource(QStringLiteral("r3"), QStringLiteral("RTSP://host/x")),
                               resource(QStringLiteral("r4"), QStringLiteral("rtsp://host/y")),
                               resource(QString(), QStringLiteral("a/nouuid.mp3"))};
    // One path with two full points, one whose only point has just its third pair of coordinates,
    // and one without points.
    const QJsonArray twoPaths{QJsonArray{fullPoint(0), fullPoint(10)},
                              QJsonArray{point(QJsonObject{{QStringLiteral("x3"), 7}, {QStringLiteral("y3"), 8}})},
                              QJsonArray()};
    // Page 2 is the regular case, with one area that has paths and one that has none. The first
    // page 5 names an image but gives no data for it, and it is replaced by the last entry.
    const QJsonArray pages{
        QJsonObject{{QStringLiteral("pageno"), 2},
                    {QStringLiteral("img"), QJsonObject{{QStringLiteral("path"), QStringLiteral("img/p2.png")},
                                                        {QStringLiteral("data"), png(6, 4)}}},
                    {QStringLiteral("hotlinks"),
                     QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("123456789000123")},
                                            {QStringLiteral("paths"), twoPaths}},
                                QJsonObject{{QStringLiteral("code"), QStringLiteral("123456789012007")}}}}},
        QJsonObject{{QStringLiteral("pageno"), 5},
                    {QStringLiteral("img"), QJsonObject{{QStringLiteral("path"), QStringLiteral("img/missing.png")}}}},
        // A page without a number passes its image and areas on to the next page.
        QJsonObject{
            {QStringLiteral("img"),
             QJsonObject{{QStringLiteral("path"), QStringLiteral("img/p7.png")}, {QStringLiteral("data"), png(3, 3)}}},
            {QStringLiteral("hotlinks"), QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("00009")}}}}},
        QJsonObject{
            {QStringLiteral("pageno"), 7},
            {QStringLiteral("hotlinks"), QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("10")}}}}},
        // The later page of a number replaces the earlier one.
        QJsonObject{
            {QStringLiteral("pageno"), 5},
            {QStringLiteral("hotlinks"), QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("55")}}}}}};
    // The publication name has a letter outside ASCII, so the text must survive the encoding on
    // the way into the archive and back. The padding asks for 8192 bytes, well above the 2048
    // below which the reader refuses a file.
    return QJsonObject{
        {QStringLiteral("info"), QJsonObject{{QStringLiteral("ContentVersion"), QStringLiteral("3")},
                                             {QStringLiteral("PrefixCode"), QStringLiteral("1234567890")},
                                             {QStringLiteral("PublicationName"), QStringLiteral("Bücher")},
                                             {QStringLiteral("Publisher"), QStringLiteral("Verlag")},
                                             {QStringLiteral("ContentVersionName"), QStringLiteral("Third")},
                                             {QStringLiteral("Author"), QStringLiteral("A. Author")},
                                             {QStringLiteral("UUID"), QStringLiteral("feedbeef")}}},
        {QStringLiteral("isli"),
         QJsonObject{{QStringLiteral("ISLIFlagCode"), QStringLiteral("000000-123456789000000-3")},
                     {QStringLiteral("ServiceCode"), QStringLiteral("0")},
                     {QStringLiteral("ZAVCodeLength"), QStringLiteral("15")},
                     {QStringLiteral("SuffixCodeLength"), QStringLiteral("5")},
                     {QStringLiteral("ranges"), ranges}}},
        {QStringLiteral("links"), links},
        {QStringLiteral("resources"), resources},
        {QStringLiteral("extend"), QJsonObject{{QStringLiteral("pages"), pages}}},
        {QStringLiteral("pad_to"), 8192}};
}

// The body is not checked or completed, so a test can hand over unclosed elements or another root
// on purpose.
QString resourcesXml(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\"?>") + body;
}

} // namespace

class TestZozuReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sizeLimit_data();
    void sizeLimit();
    void refusedContainers_data();
    void refusedContainers();
    void contentInformation();
    void linksAndResources();
    void pageMap();
    void pageCacheFollowsTheFile();
    void pageImages();
    void closeDropsTheFile();
    void descriptionsAreCapped();

private:
    // Shared by all tests and removed with its contents when the test object is destroyed. Files
    // stay until then, so a test that needs its own file must pick a name no other test relies on.
    QTemporaryDir m_dir;
    // Path of the archive made from fullDescription. If initTestCase fails, Qt Test runs none of
    // the other tests, so they can use it without checking.
    QString m_full;
};

void TestZozuReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_full = TContentFixtures::ZozuIn(m_dir, QStringLiteral("full.zozu"), fullDescription());
    QVERIFY(!m_full.isEmpty());
}

// The two sizes on either side of the limit: 2047 is refused and 2048 is the smallest that loads.
void TestZozuReader::sizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("loads");
    QTest::newRow("2047 bytes") << 2047 << false;
    QTest::newRow("2048 bytes") << 2048 << true;
}

void TestZozuReader::sizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, loads);
    const QString path = TContentFixtures::ZozuIn(m_dir, QStringLiteral("size%1.zozu").arg(size),
                                                  QJsonObject{{QStringLiteral("pad_to"), size}});
    QVERIFY(!path.isEmpty());
    // Makes sure the fixture hit the size exactly; if it were off by one byte, the rows would no
    // longer test the limit.
    QCOMPARE(QFileInfo(path).size(), qint64(size));
    TZozuReader reader;
    QCOMPARE(reader.Load(path), loads);
    QCOMPARE(reader.IsLoaded(), loads);
}

void TestZozuReader::refusedContainers_data()
{
    QTest::addColumn<QJsonObject>("description");
    // Each written file is padded to 3000 bytes, above the size limit, so that it is refused for
    // its contents and not for being too short.
    const QJsonObject pad{{QStringLiteral("pad_to"), 3000}};
    QJsonObject noResources = pad;
    noResources.insert(QStringLiteral("omit_resources"), true);
    // The archive still gets a member in the same folder, so it is the description that is missing
    // and not the folder or all contents.
    noResources.insert(QStringLiteral("members"),
                       QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("ZOZU/x")}}});
    QJsonObject empty = pad;
    empty.insert(QStringLiteral("resources_xml"), QString());
    QJsonObject broken = pad;
    // Two elements are opened and never closed, so the text ends in the middle of the document.
    broken.insert(QStringLiteral("resources_xml"), resourcesXml(QStringLiteral("<ZAVCodeResources><Links>")));
    QJsonObject childInText = pad;
    childInText.insert(QStringLiteral("resources_xml"),
                       resourcesXml(QStringLiteral("<ZAVCodeResources><ZAVCodeResourcesInfo><UUID><b/></UUID>"
                                                   "</ZAVCodeResourcesInfo></ZAVCodeResources>")));
    QJsonObject deflated = pad;
    // The list names the members to be compressed. The XML itself is the fixture's usual one, so
    // only the way it is stored differs.
    deflated.insert(QStringLiteral("deflate"), QJsonArray{QStringLiteral("ZOZU/ZAVCode_Resources.xml")});
    QTest::newRow("no description member") << noResources;
    QTest::newRow("empty description") << empty;
    QTest::newRow("not well-formed") << broken;
    QTest::newRow("element where text is expected") << childInText;
    QTest::newRow("compressed description") << deflated;
    // The empty object is a marker: refusedContainers takes it as the request for a path where
    // nothing was written.
    QTest::newRow("missing file") << QJsonObject();
}

void TestZozuReader::refusedContainers()
{
    QFETCH(QJsonObject, description);
    const QString path = description.isEmpty()
                             ? m_dir.filePath(QStringLiteral("none.zozu"))
                             : TContentFixtures::ZozuIn(m_dir, QStringLiteral("refused.zozu"), description);
    QVERIFY(!path.isEmpty());
    TZozuReader reader;
    // After a refused load the reader must not offer anything half read: no content information,
    // and a page map request that fails instead of giving an empty map.
    QVERIFY(!reader.Load(path));
    QVERIFY(!reader.GetContentInfo());
    QMap<int, THotAreaPageNode> pages;
    QVERIFY(!reader.GetPageMap(&pages));
}

void TestZozuReader::contentInformation()
{
    TZozuReader reader;
    // This has to come before the load, and Qt Test fails the test if the message does not arrive,
    // so it also proves that the range was reported. It covers one message only, which is why it
    // is repeated before the later load.
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(m_full));
    QCOMPARE(reader.GetFileType(), 2);
    QCOMPARE(reader.GetFilePath(), m_full);
    QCOMPARE(reader.GetContentId(), QStringLiteral("feedbeef"));
    const TZavContentInfo* info = reader.GetContentInfo();
    QVERIFY(info);
    QCOMPARE(info->fileType, 2);
    QCOMPARE(info->uuid, QStringLiteral("feedbeef"));
    // The description gives no separate name, so both name and publicationName are expected to
    // hold the PublicationName text.
    QCOMPARE(info->name, QStringLiteral("Bücher"));
    QCOMPARE(info->publicationName, QStringLiteral("Bücher"));
    QCOMPARE(info->prefixCode, QStringLiteral("1234567890"));
    QCOMPARE(info->contentVersion, QStringLiteral("3"));
    QCOMPARE(info->contentVersionName, QStringLiteral("Third"));
    QCOMPARE(info->author, QStringLiteral("A. Author"));
    QCOMPARE(info->publisher, QStringLiteral("Verlag"));
    QCOMPARE(info->isliFlagCode, QStringLiteral("000000-123456789000000-3"));
    QCOMPARE(info->serviceCode, QStringLiteral("0"));
    QCOMPARE(info->zavCodeLength, QStringLiteral("15"));
    QCOMPARE(info->suffixCodeLength, QStringLiteral("5"));
    // The illegal range in the middle is dropped; the one after it is still read.
    QCOMPARE(info->codeRanges.size(), 2);
    // Index 1 holds what was the third range in the description, because the illegal second one
    // left no gap.
    QCOMPARE(info->codeRanges[1].start, QStringLiteral("123456789000500"));
    QCOMPARE(info->codeRanges[1].end, QStringLiteral("123456789099999"));

    // The reader still holds the full file when this one is loaded, so the refusal must come from
    // the new file and not be hidden by the earlier success.
    const QString wrongRoot = TContentFixtures::ZozuIn(
        m_dir, QStringLiteral("root.zozu"),
        QJsonObject{
            {QStringLiteral("pad_to"), 3000},
            {QStringLiteral("resources_xml"), resourcesXml(QStringLiteral("<Other><ZAVCodeResourcesInfo><UUID>u</UUID>"
                                                                          "</ZAVCodeResourcesInfo></Other>"))}});
    // Without the description's Version 2.0 (here under another root) the file is refused, as
    // the media-server library refuses it.
    QVERIFY(!reader.Load(wrongRoot));

    // Info-ZIP writes extra fields into the local headers; the members are still found.
    QJsonObject description = fullDescription();
    description.insert(QStringLiteral("tool"), QStringLiteral("infozip"));
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    // The load before this one failed, so this also shows that the same reader can be used again
    // after a refusal.
    QVERIFY(reader.Load(TContentFixtures::ZozuIn(m_dir, QStringLiteral("infozip.zozu"), description)));
    QCOMPARE(reader.GetContentInfo()->publisher, QStringLiteral("Verlag"));
}

void TestZozuReader::linksAndResources()
{
    TZozuReader reader;
    // Before a load, lookups answer with an empty list and a null pointer, so callers need not ask
    // IsLoaded first.
    QVERIFY(reader.GetResources(QStringLiteral("123456789000001")).isEmpty());
    QVERIFY(!reader.GetResource(QStringLiteral("r1")));
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(m_full));
    // The later link of a code replaces the earlier one; links without references are dropped.
    QCOMPARE(reader.GetResources(QStringLiteral("123456789000001")),
             (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));
    QVERIFY(reader.GetResources(QStringLiteral("123456789000002")).isEmpty());
    // The description does have a link with an empty code and a reference to r1; it must not be
    // found under the empty string.
    QVERIFY(reader.GetResources(QString()).isEmpty());
    const TZavResource* r1 = reader.GetResource(QStringLiteral("r1"));
    QVERIFY(r1);
    QCOMPARE(r1->size, qint64(4711));
    QCOMPARE(r1->path, QStringLiteral("a/one.mp3"));
    QCOMPARE(r1->format, QStringLiteral("mp3"));
    QCOMPARE(r1->type, QStringLiteral("audio"));
    QCOMPARE(r1->description, QStringLiteral("d-r1"));
    // No Size element: 0, also after a resource that had one.
    QCOMPARE(reader.GetResource(QStringLiteral("r2"))->size, qint64(0));
    QVERIFY(reader.GetResource(QStringLiteral("r3")));
    // Likewise, the resource without a UUID must not turn up under an empty key.
    QVERIFY(!reader.GetResource(QString()));
    // "rtsp:" sets the network flag; "RTSP:" does not (r3 comes first and leaves it clear).
    QVERIFY(reader.HasNetworkResources());
    // Only the resources are replaced, so the illegal range is still there and its message is
    // expected again. The same reader is used on purpose: its network flag is set by now, and the
    // new load has to clear it.
    QJsonObject upperOnly = fullDescription();
    upperOnly.insert(QStringLiteral("resources"),
                     QJsonArray{resource(QStringLiteral("r3"), QStringLiteral("RTSP://host/x"))});
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(TContentFixtures::ZozuIn(m_dir, QStringLiteral("upper.zozu"), upperOnly)));
    QVERIFY(!reader.HasNetworkResources());
}

void TestZozuReader::pageMap()
{
    TZozuReader reader;
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(m_full));
    QMap<int, THotAreaPageNode> pages;
    QVERIFY(reader.GetPageMap(&pages));
    // Five page entries give three pages: the one without a number makes no entry of its own, and
    // the two with number 5 end up as one.
    QCOMPARE(pages.keys(), (QList<int>{2, 5, 7}));
    const THotAreaPageNode& p2 = pages[2];
    QCOMPARE(p2.pageNo, 2);
    // The expected page name is the prefix code from the content information; the pages themselves
    // give no name.
    QCOMPARE(p2.pageName, QStringLiteral("1234567890"));
    QCOMPARE(p2.hotAreas.size(), 2);
    // The area keeps the last five digits of the full code.
    QCOMPARE(p2.hotAreas[0].code, 123);
    // For example, 123456789000123 ends in 00123 and gives 123, while 123456789012007 ends in
    // 12007 and keeps all five digits.
    QCOMPARE(p2.hotAreas[1].code, 12007);
    QCOMPARE(p2.hotAreas[0].reserved, 0);
    // Two paths with points; the empty one adds nothing.
    QCOMPARE(p2.hotAreas[0].paths.size(), 2);
    // The point is fullPoint(0), so the values show the mapping: x1 and y1 become controlIn, x2
    // and y2 controlOut, and x3 and y3 the anchor.
    const THotAreaCurvePoint& first = p2.hotAreas[0].paths[0][0];
    QCOMPARE(first.controlIn, QPoint(1, 2));
    QCOMPARE(first.controlOut, QPoint(3, 4));
    QCOMPARE(first.anchor, QPoint(5, 6));
    QCOMPARE(p2.hotAreas[0].paths[0][1].anchor, QPoint(15, 16));
    // Missing coordinates must read as 0. The point read before this one had 11 to 14 in those
    // places, so values left over from it would be noticed.
    const THotAreaCurvePoint& lone = p2.hotAreas[0].paths[1][0];
    QCOMPARE(lone.anchor, QPoint(7, 8));
    QCOMPARE(lone.controlIn, QPoint(0, 0));
    QCOMPARE(lone.controlOut, QPoint(0, 0));
    // An area without paths is still listed, with its code and an empty path list.
    QVERIFY(p2.hotAreas[1].paths.isEmpty());
    // The later page 5 replaced the earlier one.
    QCOMPARE(pages[5].hotAreas.size(), 1);
    QCOMPARE(pages[5].hotAreas[0].code, 55);
    QVERIFY(pages[5].pageImage.isNull());
    // Page 7 took the image and area of the page before it, which had no number.
    QCOMPARE(pages[7].hotAreas.size(), 2);
    // The area passed on comes first, then the page's own. Its code "00009" becomes the number 9,
    // without the leading zeros.
    QCOMPARE(pages[7].hotAreas[0].code, 9);
    QCOMPARE(pages[7].hotAreas[1].code, 10);
    QCOMPARE(pages[7].pageImage.size(), QSize(3, 3));
}

void TestZozuReader::pageCacheFollowsTheFile()
{
    // The file is deleted further down, and the other tests still need m_full, so this test works
    // on a copy.
    const QString copy = m_dir.filePath(QStringLiteral("copy.zozu"));
    QVERIFY(QFile::copy(m_full, copy));
    TZozuReader reader;
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(copy));
    QMap<int, THotAreaPageNode> pages;
    QVERIFY(reader.GetPageMap(&pages));
    QVERIFY(!pages[2].pageImage.isNull());
    // A second request answers from the cache: the archive is not read again.
    QVERIFY(QFile::remove(copy));
    // Clearing the map makes sure that the three pages and the image checked next come from the
    // second call and not from the first.
    pages.clear();
    QVERIFY(reader.GetPageMap(&pages));
    QCOMPARE(pages.size(), 3);
    QVERIFY(!pages[2].pageImage.isNull());
    // Another file's pages never come from the cache of the first.
    const QString plain = TContentFixtures::ZozuIn(m_dir, QStringLiteral("plain.zozu"),
                                                   QJsonObject{{QStringLiteral("pad_to"), 3000}});
    QVERIFY(reader.Load(plain));
    // The map is not cleared this time and still holds the three pages of the other file. It has
    // to come back empty, so the call must replace the caller's entries and not add to them. A
    // file without pages counts as success.
    QVERIFY(reader.GetPageMap(&pages));
    QVERIFY(pages.isEmpty());
}

void TestZozuReader::pageImages()
{
    TZozuReader reader;
    // A size of 1 by 1 occurs in none of the archive's images, so the 6 by 4 found later must come
    // from the reader.
    QImage image(1, 1, QImage::Format_RGB32);
    QVERIFY(!reader.GetHotAreaImg(QStringLiteral("img/p2.png"), &image));
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(m_full));
    QVERIFY(reader.GetHotAreaImg(QStringLiteral("img/p2.png"), &image));
    QCOMPARE(image.size(), QSize(6, 4));
    QVERIFY(!reader.GetHotAreaImg(QStringLiteral("img/missing.png"), &image));
    // This path belongs to a resource whose data is no image, so the failure here is in decoding
    // and not in the page's description.
    QVERIFY(!reader.GetHotAreaImg(QStringLiteral("a/one.mp3"), &image));
    // Both failed calls must leave the caller's image as it was, still the one from page 2.
    QCOMPARE(image.size(), QSize(6, 4));
}

void TestZozuReader::closeDropsTheFile()
{
    TZozuReader reader;
    QTest::ignoreMessage(QtCriticalMsg, "zavcode range is illegal, [123]-[]");
    QVERIFY(reader.Load(m_full));
    QMap<int, THotAreaPageNode> pages;
    // Fills the page cache before the file is closed. Otherwise the last check would not show that
    // Close drops the cached pages too.
    QVERIFY(reader.GetPageMap(&pages));
    reader.Close();
    QVERIFY(!reader.IsLoaded());
    QVERIFY(!reader.GetContentInfo());
    // The path is compared with an empty string: after Close the reader no longer tells which file
    // it had.
    QCOMPARE(reader.GetFilePath(), QString());
    QVERIFY(reader.GetResources(QStringLiteral("123456789000001")).isEmpty());
    QVERIFY(!reader.GetPageMap(&pages));
}

void TestZozuReader::descriptionsAreCapped()
{
    const QString big = m_dir.filePath(QStringLiteral("big.xml"));
    QByteArray xml("<?xml version=\"1.0\"?><ZAVCodeResources><!--");
    // The filler is a comment of 17 * 1024 * 1024 = 17825792 bytes inside a complete root element.
    // The document is well-formed, so nothing but its length stands in the way of reading it.
    xml += QByteArray(17 * 1024 * 1024, 'x');
    xml += "--></ZAVCodeResources>";
    QVERIFY(TContentFixtures::WriteFile(big, xml));
    // The fixture's own description is left out and the large file is stored under the same name,
    // so the archive holds one description and not two.
    const QString path = TContentFixtures::ZozuIn(
        m_dir, QStringLiteral("capped.zozu"),
        QJsonObject{{QStringLiteral("omit_resources"), true},
                    {QStringLiteral("members"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("ZOZU/ZAVCode_Resources.xml")},
                                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("file"), big}}}}}}});
    QVERIFY(!path.isEmpty());
    TZozuReader reader;
    // A refused load alone would not tell the reason. The test also fails if no warning containing
    // "too large" arrives, which ties the refusal to the size.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too large")));
    QVERIFY(!reader.Load(path));
}

// Runs the tests without creating an application object, so nothing added here may depend on one,
// such as code that needs an event loop.
QTEST_APPLESS_MAIN(TestZozuReader)
#include "TestZozuReader.moc"
