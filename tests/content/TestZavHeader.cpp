/*
 * Generates small ZAV files through TContentFixtures, reads them back with the getZAV functions
 * and compares both the values and the return codes. initTestCase must run first, as Qt Test does,
 * because it writes the complete file behind m_full and records in m_layout where the fixture
 * placed its blocks. Other tests write their own damaged or minimal files into the same temporary
 * directory, while the hot-link parser is also fed byte arrays straight from memory. Success is 0,
 * a count or the value itself; failure is -1 for a bad argument, -11 for a file or stream that
 * cannot be used and -12 for refused content. Hot-link lists belong to the caller and go back
 * through freeZAVHotlinks.
 */
#include "content/ZavHeader.h"
#include "tests/content/TContentFixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// The result points into the string's own buffer, so it is valid only while that string lives and
// stays unchanged. A temporary may be passed only when the pointer is used within the same full
// expression.
const ZavWChar* wide(const QString& s)
{
    return reinterpret_cast<const ZavWChar*>(s.utf16());
}

// Stops at the first zero unit or after maxUnits, whichever comes first. The limit is needed
// because a text that fills its field has no terminator; a 512-byte buffer holds 256 units.
QString utf16Text(const unsigned char* raw, int maxUnits)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(raw);
    int n = 0;
    while (n < maxUnits && units[n])
        ++n;
    return QString::fromUtf16(units, n);
}

// Describes a file with a distinct value in each field, so that a read from a wrong place shows up
// as a wrong value. The odd cases are the null page between two real ones, a hot link whose second
// path is empty, and a hot link with no paths at all.
QJsonObject fullDescription()
{
    // The first number is the leading value of the point and the other six are the coordinates x1,
    // y1, x2, y2, x3, y3. The mixed signs and 32767, the largest signed 16-bit value, show whether
    // coordinates are read as signed 16-bit numbers.
    const QJsonArray point{9, 1, -2, 3, -4, 5, 32767};
    return QJsonObject{
        {QStringLiteral("prefix"), 1234567890},
        {QStringLiteral("book_name"), QStringLiteral("Bücher 書")},
        {QStringLiteral("publisher"), QStringLiteral("Verlag")},
        {QStringLiteral("guid"), QStringLiteral("a0b1c2d3e4f5061728394a5b6c7d8e9f")},
        {QStringLiteral("language_version"), 7},
        {QStringLiteral("language_version_name"), QStringLiteral("Deutsch")},
        {QStringLiteral("list_2148"), QStringLiteral("L48")},
        {QStringLiteral("list_2156"), QStringLiteral("L56")},
        {QStringLiteral("list_2172"), QStringLiteral("L72")},
        {QStringLiteral("byte_1091"), 201},
        {QStringLiteral("word_2118"), 54321},
        {QStringLiteral("data_ref"), QJsonObject{{QStringLiteral("size"), 40}}},
        {QStringLiteral("cover"), QJsonObject{{QStringLiteral("size"), 333}}},
        {QStringLiteral("media"),
         QJsonArray{QJsonObject{{QStringLiteral("suffix"), 1},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("size"), 100}}}}}},
        {QStringLiteral("pages"), QJsonArray{QJsonObject{{QStringLiteral("size"), 50}}, QJsonValue(),
                                             QJsonObject{{QStringLiteral("size"), 70}}}},
        {QStringLiteral("hotlinks"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), 12345},
                                {QStringLiteral("page"), 3},
                                {QStringLiteral("paths"), QJsonArray{QJsonArray{point, point}, QJsonArray{}}}},
                    QJsonObject{{QStringLiteral("id"), 7},
                                {QStringLiteral("page"), 1},
                                {QStringLiteral("paths"), QJsonArray()}}}}};
}

// Holds the outcome of one pass over a file. The start value 99 equals none of the results the
// tests expect, so a field that was not filled cannot pass a comparison by chance.
struct Reads {
    int name = 99, guid = 99, cover = 99, langName = 99, pageCount = 99, pageImage = 99;
    int entries = 99, hotlinks = 99, service = 99, isli = 99, langVersion = 99;
    int64_t prefix = 99;
    bool hotlinkList = false;
    QByteArray isliText;
    QByteArray serviceCode;
    int rangeCount = 0;
    ZavCodeRange64 range0{};
};

// Calls the readers one after another without stopping at a failure, so a test can see which parts
// of a damaged file are still readable. The text buffer is reused between calls, and of those
// calls only the return codes are kept.
Reads readAll(const QString& path)
{
    Reads r;
    unsigned char buf[512];
    ZavEntry entry;
    // Sized for 1000 entries because the reader fills the array past the page count, up to index
    // 999. Being static keeps it off the stack.
    static ZavEntry entries[1000];
    r.name = getZAVBookNameW(wide(path), buf);
    r.guid = getZAVGUIDW(wide(path), buf);
    r.prefix = getZAVPrefixNoW(wide(path));
    r.cover = getZAVCoverW(wide(path), &entry);
    uint16_t version = 0;
    r.langVersion = getZAVLanguageVersionW(wide(path), &version);
    r.langName = getZAVLanguageVersionNameW(wide(path), buf);
    r.pageCount = getZAVPageCountW(wide(path));
    r.pageImage = getZAVPageImageW(wide(path), 0, &entry);
    r.entries = getZAVPageEntriesW(wide(path), entries);
    ZavHotlink* list = nullptr;
    r.hotlinks = getZAVHotlinks(wide(path), &list);
    // The pointer has to be tested before the list is released, since its value must not be used
    // afterwards.
    r.hotlinkList = list != nullptr;
    freeZAVHotlinks(list);
    char code[6];
    int suffixLength = 0;
    ZavCodeRange64 ranges[10] = {};
    r.service = getZAVServerCodeW(wide(path), code, &suffixLength, &r.rangeCount, ranges);
    // The code is six characters without a terminator, so the length is given explicitly.
    r.serviceCode = QByteArray(code, 6);
    r.range0 = ranges[0];
    // 24 characters of text plus the terminating zero.
    char isli[25] = {};
    r.isli = getISLIFlagCodeW(wide(path), isli);
    r.isliText = isli;
    return r;
}

} // namespace

class TestZavHeader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyFieldReadsBack();
    void pathAndStreamFormsAgree();
    void malformedFilesRefused_data();
    void malformedFilesRefused();
    void pageCountLimit_data();
    void pageCountLimit();
    void withoutPageBlock();
    void serviceCodes_data();
    void serviceCodes();
    void rangesStopAtTheBlockEnd();
    void isliFlagCode();
    void hotlinkBytesBounded_data();
    void hotlinkBytesBounded();
    void missingFile();

private:
    // Shared by the tests and deleted with its contents when the test object goes away. Tests that
    // need different files must therefore choose different names.
    QTemporaryDir m_dir;
    QString m_full;
    // Filled by the fixture with the offsets it chose, so expected positions are looked up here
    // rather than written into the tests.
    QJsonObject m_layout;
};

void TestZavHeader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_full = TContentFixtures::ZavIn(m_dir, QStringLiteral("full.zav"), fullDescription(), {}, &m_layout);
    QVERIFY(!m_full.isEmpty());
}

// Reads the complete file field by field, then once more through getZAVHeaderInfoW, which collects
// several of the same values in a single structure.
void TestZavHeader::everyFieldReadsBack()
{
    const QString& p = m_full;
    unsigned char buf[512];
    QCOMPARE(getZAVBookNameW(wide(p), buf), 0);
    QCOMPARE(utf16Text(buf, 256), QStringLiteral("Bücher 書"));
    QCOMPARE(getZAVPublishingW(wide(p), buf), 0);
    QCOMPARE(utf16Text(buf, 256), QStringLiteral("Verlag"));
    QCOMPARE(getZAVGUIDW(wide(p), buf), 0);
    // The GUID comes back as 16 raw bytes, not as text, and in the same byte order as the hex
    // digits of the description.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buf), 16).toHex(), QByteArray("a0b1c2d3e4f5061728394a5b6c7d8e9f"));
    QCOMPARE(getZAVPrefixNoW(wide(p)), int64_t(1234567890));
    uint16_t version = 0;
    QCOMPARE(getZAVLanguageVersionW(wide(p), &version), 0);
    QCOMPARE(version, uint16_t(7));
    QCOMPARE(getZAVLanguageVersionW(wide(p), nullptr), -1);
    const QList<QPair<int (*)(const ZavWChar*, unsigned char*), QString>> lists{
        {getZAVLanguageVersionNameW, QStringLiteral("Deutsch")},
        {getZAVList2148W, QStringLiteral("L48")},
        {getZAVList2156W, QStringLiteral("L56")},
        {getZAVList2172W, QStringLiteral("L72")}};
    for (const auto& list : lists) {
        // Filling the buffer with a nonzero byte first makes the check of byte 511 meaningful: it
        // can only be 0 if the reader cleared the buffer to its end, well beyond the short text.
        std::memset(buf, 0xEE, sizeof buf);
        QCOMPARE(list.first(wide(p), buf), 0);
        QCOMPARE(utf16Text(buf, 256), list.second);
        QCOMPARE(buf[511], 0);
    }
    ZavEntry entry;
    QCOMPARE(getZAVCoverW(wide(p), &entry), 0);
    QCOMPARE(entry.offset,
             uint64_t(m_layout.value(QStringLiteral("cover")).toObject().value(QStringLiteral("offset")).toInt()));
    QCOMPARE(entry.size, uint32_t(333));
    QCOMPARE(getZAVEntry1080W(wide(p), &entry), 0);
    QCOMPARE(entry.size, uint32_t(40));
    QCOMPARE(getZAVByte1091W(wide(p)), 201);
    QCOMPARE(getZAVValue2118W(wide(p)), 54321);
    QCOMPARE(getZAVPageCountW(wide(p)), 3);
    const QJsonArray pages = m_layout.value(QStringLiteral("pages")).toArray();
    QCOMPARE(getZAVPageImageW(wide(p), 2, &entry), 0);
    QCOMPARE(entry.offset, uint64_t(pages.at(2).toObject().value(QStringLiteral("offset")).toInt()));
    QCOMPARE(entry.size, uint32_t(70));
    // The null page still counts as a page: the call succeeds and gives an entry of size 0.
    QCOMPARE(getZAVPageImageW(wide(p), 1, &entry), 0);
    QCOMPARE(entry.size, uint32_t(0));
    // Indexes start at 0, so index 3 is one past the last of three pages and gives -12. Index 1000
    // is rejected as an argument with -1.
    QCOMPARE(getZAVPageImageW(wide(p), 3, &entry), -12);
    QCOMPARE(getZAVPageImageW(wide(p), 1000, &entry), -1);
    static ZavEntry entries[1000];
    // The pattern proves that the unused entries are cleared. Only indexes 0 to 2 belong to pages,
    // yet entries 3 and 999 must read as zero afterwards.
    std::memset(entries, 0xAB, sizeof entries);
    QCOMPARE(getZAVPageEntriesW(wide(p), entries), 3);
    QCOMPARE(entries[0].size, uint32_t(50));
    QCOMPARE(entries[3].offset, uint64_t(0));
    QCOMPARE(entries[999].size, uint32_t(0));

    ZavHotlink* list = nullptr;
    QCOMPARE(getZAVHotlinks(wide(p), &list), 2);
    QVERIFY(list && list->next && !list->next->next);
    QCOMPARE(list->id, uint32_t(12345));
    QCOMPARE(list->pageNo, uint16_t(3));
    const ZavHotlinkPath* path = list->paths;
    // The empty second path is kept as a node of its own without points; it is not dropped from
    // the list.
    QVERIFY(path && path->next && !path->next->next && !path->next->points);
    const ZavHotlinkPoint* pt = path->points;
    QVERIFY(pt && pt->next && !pt->next->next);
    QCOMPARE(pt->x1, 1.0);
    QCOMPARE(pt->y1, -2.0);
    QCOMPARE(pt->x2, 3.0);
    QCOMPARE(pt->y2, -4.0);
    QCOMPARE(pt->x3, 5.0);
    QCOMPARE(pt->y3, 32767.0);
    QCOMPARE(list->next->id, uint32_t(7));
    QVERIFY(!list->next->paths);
    freeZAVHotlinks(list);

    ZavHeaderInfo info;
    QCOMPARE(getZAVHeaderInfoW(wide(p), &info), 0);
    QCOMPARE(utf16Text(info.bookName, 256), QStringLiteral("Bücher 書"));
    QCOMPARE(info.prefix, uint64_t(1234567890));
    QCOMPARE(info.languageVersion, uint16_t(7));
    QCOMPARE(info.cover.size, uint32_t(333));
    QCOMPARE(info.byte1091, 201);
    QCOMPARE(getZAVHeaderInfoW(nullptr, &info), -1);
}

// Compares the three ways to name a file: a UTF-8 path, an open stream and a UTF-16 path.
void TestZavHeader::pathAndStreamFormsAgree()
{
    const QByteArray narrow = m_full.toUtf8();
    FILE* f = std::fopen(narrow.constData(), "rb");
    QVERIFY(f);
    unsigned char a[512], b[512], c[512];
    QCOMPARE(getZAVBookName(narrow.constData(), a), 0);
    // The same stream serves all the _F calls below and is not rewound between them, so each of
    // them has to find its own position. A reader that relied on the current position would
    // disagree with its path form.
    QCOMPARE(getZAVBookName_F(f, b), 0);
    QCOMPARE(getZAVBookNameW(wide(m_full), c), 0);
    // Compares all 512 bytes, which covers the padding after the text as well as the text.
    QVERIFY(std::memcmp(a, b, 512) == 0 && std::memcmp(a, c, 512) == 0);
    QCOMPARE(getZAVPrefixNo(narrow.constData()), getZAVPrefixNo_F(f));
    QCOMPARE(getZAVPageCount(narrow.constData()), getZAVPageCount_F(f));
    ZavHotlink* l1 = nullptr;
    ZavHotlink* l2 = nullptr;
    QCOMPARE(getZAVHotlinksA(narrow.constData(), &l1), getZAVHotlinks_F(f, &l2));
    QVERIFY(l1 && l2 && l1->id == l2->id);
    freeZAVHotlinks(l1);
    freeZAVHotlinks(l2);
    char i1[25] = {}, i2[25] = {};
    QCOMPARE(getISLIFlagCode(narrow.constData(), i1), getISLIFlagCodeW(wide(m_full), i2));
    QCOMPARE(QByteArray(i1), QByteArray(i2));
    ZavHeaderInfo h1, h2;
    QCOMPARE(getZAVHeaderInfo(narrow.constData(), &h1), 0);
    QCOMPARE(getZAVHeaderInfoW(wide(m_full), &h2), 0);
    QCOMPARE(h1.prefix, h2.prefix);
    std::fclose(f);
    // A null stream gives the same code as a file that cannot be opened.
    QCOMPARE(getZAVBookName_F(nullptr, a), -11);
    QCOMPARE(getZAVPrefixNo_F(nullptr), int64_t(-11));
}

// Each row damages the complete file in one way and lists the expected result per group of
// readers. The extended header is checked in stages: the length 18 is enough for the cover and the
// language name, while pages and hot links need 1052. A false in the last column only skips the
// service check; it does not expect other values.
void TestZavHeader::malformedFilesRefused_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("name");
    QTest::addColumn<int>("cover");
    QTest::addColumn<int>("langName");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("hotlinks");
    QTest::addColumn<bool>("serviceDefaults");
    const QString m = QStringLiteral("--mutate");
    QTest::newRow("bad magic") << QStringList{m, QStringLiteral("bad-magic")} << -12 << -12 << -12 << -12 << -12
                               << true;
    QTest::newRow("version 13") << QStringList{m, QStringLiteral("version=13")} << -12 << -12 << -12 << -12 << -12
                                << true;
    QTest::newRow("shorter than 5 bytes")
        << QStringList{QStringLiteral("--truncate"), QStringLiteral("4")} << -12 << -12 << -12 << -12 << -12 << true;
    QTest::newRow("ext length 0") << QStringList{m, QStringLiteral("ext-length=0")} << 0 << -12 << -12 << -12 << -12
                                  << true;
    QTest::newRow("ext length 18") << QStringList{m, QStringLiteral("ext-length=18")} << 0 << 0 << 0 << -12 << -12
                                   << true;
    // This row and the next enclose the limit: at 1051 the pages and hot links are refused, at
    // 1052 the 3 pages and 2 hot links are read.
    QTest::newRow("ext length 1051") << QStringList{m, QStringLiteral("ext-length=1051")} << 0 << 0 << 0 << -12 << -12
                                     << true;
    QTest::newRow("ext length 1052") << QStringList{m, QStringLiteral("ext-length=1052")} << 0 << 0 << 0 << 3 << 2
                                     << true;
    QTest::newRow("ext length 1100") << QStringList{m, QStringLiteral("ext-length=1100")} << 0 << 0 << 0 << 3 << 2
                                     << false;
    // Too large a length refuses everything that depends on the extended header, but the book name
    // and GUID are still read.
    QTest::newRow("ext length 1313") << QStringList{m, QStringLiteral("ext-length=1313")} << 0 << -12 << -12 << -12
                                     << -12 << true;
    // The last record runs past the block: it alone is dropped.
    QTest::newRow("cut hot-link area") << QStringList{m, QStringLiteral("cut-hotlinks")} << 0 << 0 << 0 << 3 << 1
                                       << false;
    // Here the hot-link area itself is out of reach, so no record can be kept. The page count does
    // not depend on it and stays 3.
    QTest::newRow("hot links past the file end")
        << QStringList{m, QStringLiteral("hotlinks-past-end")} << 0 << 0 << 0 << 3 << -12 << false;
    QTest::newRow("page count 1000") << QStringList{m, QStringLiteral("page-count=1000")} << 0 << 0 << 0 << -12 << -12
                                     << false;
}

void TestZavHeader::malformedFilesRefused()
{
    QFETCH(QStringList, extra);
    QFETCH(int, name);
    QFETCH(int, cover);
    QFETCH(int, langName);
    QFETCH(int, pages);
    QFETCH(int, hotlinks);
    QFETCH(bool, serviceDefaults);
    // The row name goes into the file name, so each row works on a file of its own.
    const QString path = TContentFixtures::ZavIn(
        m_dir, QStringLiteral("bad-%1.zav").arg(QString::fromLatin1(QTest::currentDataTag())), fullDescription(),
        extra);
    QVERIFY(!path.isEmpty());
    const Reads r = readAll(path);
    QCOMPARE(r.name, name);
    // The GUID shares the expectation of the book name, and below the language version shares that
    // of the language name, because they succeed and fail together.
    QCOMPARE(r.guid, name);
    QCOMPARE(r.cover, cover);
    QCOMPARE(r.langName, langName);
    QCOMPARE(r.langVersion, langName);
    QCOMPARE(r.pageCount, pages);
    QCOMPARE(r.hotlinks, hotlinks);
    // A list is handed out only together with a positive count; on 0 or an error the pointer must
    // be null.
    QCOMPARE(r.hotlinkList, hotlinks > 0);
    if (pages < 0)
        QCOMPARE(r.entries, -12);
    // Unlike the other readers, these two return 0 even for a bad magic or version, because they
    // fall back to default values. A caller cannot detect a damaged file from their return code.
    QCOMPARE(r.service, 0);
    QCOMPARE(r.isli, 0);
    if (serviceDefaults) {
        // Refused blocks give service 000000 and one range over the prefix (0 when the prefix
        // itself cannot be read).
        const uint64_t prefix = name == 0 ? 1234567890 : 0;
        QCOMPARE(r.serviceCode, QByteArray("000000"));
        QCOMPARE(r.rangeCount, 1);
        // With the readable prefix 1234567890 the range runs from 123456789000000 to
        // 123456789099999; with prefix 0 it is 0 to 99999.
        QCOMPARE(r.range0.start, prefix * 100000);
        QCOMPARE(r.range0.end, prefix * 100000 + 99999);
    }
}

void TestZavHeader::pageCountLimit_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("expected");
    QTest::newRow("999 pages") << 999 << 999;
    QTest::newRow("1000 pages") << 1000 << -12;
}

// Null pages count like real ones but carry no image data, which keeps even the file with 1000
// pages small.
void TestZavHeader::pageCountLimit()
{
    QFETCH(int, pages);
    QFETCH(int, expected);
    QJsonArray list;
    for (int i = 0; i < pages; ++i)
        list.append(QJsonValue());
    QJsonObject description{{QStringLiteral("pages"), list}};
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("pages%1.zav").arg(pages), description);
    QVERIFY(!path.isEmpty());
    static ZavEntry entries[1000];
    QCOMPARE(getZAVPageCountW(wide(path)), expected);
    QCOMPARE(getZAVPageEntriesW(wide(path), entries), expected);
    ZavEntry entry;
    // Index 998 is the last page of the 999-page file. In the other file the index also lies
    // within the stored count, but the count of 1000 refuses the whole block.
    QCOMPARE(getZAVPageImageW(wide(path), 998, &entry), expected > 0 ? 0 : -12);
}

// A description without pages gives 0 for the page and hot-link counts, which is no error. Asking
// for the entries or an image of such a file is refused with -12, so a caller has to tell the two
// cases apart.
void TestZavHeader::withoutPageBlock()
{
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("nopages.zav"), QJsonObject());
    QVERIFY(!path.isEmpty());
    const Reads r = readAll(path);
    QCOMPARE(r.pageCount, 0);
    QCOMPARE(r.hotlinks, 0);
    QVERIFY(!r.hotlinkList);
    QCOMPARE(r.entries, -12);
    QCOMPARE(r.pageImage, -12);
}

// The prefix is 42 in each row. Service 000000 appends five digits, so the range starts at 42 *
// 100000 = 4200000; services 000001, 000003 and 00000A append three, so it starts at 42 * 1000 =
// 42000. The reported suffix length is a separate result: 000001 keeps the stored 4 although its
// range has three digits, while 000003 and 00000A report 3 in spite of it.
void TestZavHeader::serviceCodes_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("suffixLength");
    QTest::addColumn<qulonglong>("start");
    QTest::addColumn<qulonglong>("end");
    QTest::newRow("000000") << QStringLiteral("000000") << 5 << 4200000ULL << 4299999ULL;
    QTest::newRow("000001 splits 12 + 3") << QStringLiteral("000001") << 4 << 42000ULL << 42999ULL;
    QTest::newRow("000003") << QStringLiteral("000003") << 3 << 42000ULL << 42999ULL;
    QTest::newRow("00000A") << QStringLiteral("00000A") << 3 << 42000ULL << 42999ULL;
    // The slash comes directly before the digit 0 in ASCII. This code keeps the stored length 4
    // and gets the five-digit range.
    QTest::newRow("00000/") << QStringLiteral("00000/") << 4 << 4200000ULL << 4299999ULL;
}

void TestZavHeader::serviceCodes()
{
    QFETCH(QString, service);
    QFETCH(int, suffixLength);
    QFETCH(qulonglong, start);
    QFETCH(qulonglong, end);
    const QJsonObject description{{QStringLiteral("prefix"), 42},
                                  {QStringLiteral("service_code"), service},
                                  {QStringLiteral("suffix_length"), service == QLatin1String("000000") ? 5 : 4}};
    // The row name is turned into hex because one of them contains a slash, which would act as a
    // directory separator in the path.
    const QString path = TContentFixtures::ZavIn(
        m_dir, QStringLiteral("service-%1.zav").arg(QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex())),
        description);
    QVERIFY(!path.isEmpty());
    char code[6];
    int length = 0, count = 0;
    ZavCodeRange64 ranges[10] = {};
    QCOMPARE(getZAVServerCodeW(wide(path), code, &length, &count, ranges), 0);
    QCOMPARE(QString::fromLatin1(code, 6), service);
    QCOMPARE(length, suffixLength);
    QCOMPARE(count, 1);
    QCOMPARE(qulonglong(ranges[0].start), start);
    QCOMPARE(qulonglong(ranges[0].end), end);
}

void TestZavHeader::rangesStopAtTheBlockEnd()
{
    const QJsonArray ranges{QJsonArray{100, 199}, QJsonArray{300, 399}, QJsonArray{500, 599}};
    const QJsonObject description{{QStringLiteral("service_code"), QStringLiteral("000002")},
                                  {QStringLiteral("ranges"), ranges}};
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("ranges.zav"), description,
                                                 {QStringLiteral("--mutate"), QStringLiteral("service-block-size=59")});
    QVERIFY(!path.isEmpty());
    char code[6];
    int length = 0, count = 0;
    ZavCodeRange64 out[10];
    // The marker value 7 occurs in none of the ranges, so an element that still holds it was not
    // written.
    for (auto& r : out)
        r = ZavCodeRange64{7, 7};
    QCOMPARE(getZAVServerCodeW(wide(path), code, &length, &count, out), 0);
    // The third range does not fit in the block's 59 bytes: the count is cut to two.
    QCOMPARE(count, 2);
    QCOMPARE(out[0].start, uint64_t(100));
    QCOMPARE(out[1].end, uint64_t(399));
    QCOMPARE(out[2].start, uint64_t(7));
    QCOMPARE(out[2].end, uint64_t(7));
    // Eleven ranges are reported as stored; at most ten are read.
    QJsonArray eleven;
    for (int i = 0; i < 11; ++i)
        eleven.append(QJsonArray{i * 1000, i * 1000 + 99});
    const QString many = TContentFixtures::ZavIn(
        m_dir, QStringLiteral("eleven.zav"),
        QJsonObject{{QStringLiteral("service_code"), QStringLiteral("000002")}, {QStringLiteral("ranges"), eleven}});
    QCOMPARE(getZAVServerCodeW(wide(many), code, &length, &count, out), 0);
    // The count can exceed the ten elements of the array, so a caller must check it before using
    // it as a loop limit. The tenth range, index 9, starts at 9000 and ends at 9099.
    QCOMPARE(count, 11);
    QCOMPARE(out[9].end, uint64_t(9099));
}

void TestZavHeader::isliFlagCode()
{
    const QString path = TContentFixtures::ZavIn(m_dir, QStringLiteral("isli.zav"),
                                                 QJsonObject{{QStringLiteral("prefix"), 42}});
    QVERIFY(!path.isEmpty());
    char isli[25] = {};
    QCOMPARE(getISLIFlagCodeW(wide(path), isli), 0);
    // The parts are the six-digit service code, the start of the range padded to 15 digits and one
    // final digit. Prefix 42 gives 42 * 100000 = 4200000, written as 000000004200000.
    QCOMPARE(QByteArray(isli), QByteArray("000000-000000004200000-2"));
    char untouched[25] = {};
    // A missing file is a real error here, and the caller's buffer must stay as it was.
    QCOMPARE(getISLIFlagCodeW(wide(m_dir.filePath(QStringLiteral("none.zav"))), untouched), -11);
    QCOMPARE(QByteArray(untouched), QByteArray());
}

// Builds records by hand in little-endian order: 39300000 is 0x3039, or 12345. The head takes 7
// bytes, the point count 2 and a point 13, so a complete record has 22 bytes. The rows cut this
// sequence at different places or pass a count that does not match the data.
void TestZavHeader::hotlinkBytesBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    const QByteArray head = QByteArray::fromHex("39300000"
                                                "0200"
                                                "01"); // id 12345, page 2, 1 path
    const QByteArray point = QByteArray::fromHex("00"
                                                 "0100"
                                                 "0200"
                                                 "0300"
                                                 "0400"
                                                 "0500"
                                                 "0600");
    const QByteArray record = head + QByteArray::fromHex("0100") + point;
    QTest::newRow("one record") << record << 1 << 1;
    // The count is only an upper limit: the data ends after one complete record, so one is
    // returned although five were announced.
    QTest::newRow("count above the records") << record << 5 << 1;
    QTest::newRow("two records") << record + record << 2 << 2;
    QTest::newRow("count stops early") << record + record << 1 << 1;
    // Five bytes end in the middle of the page number. With no complete record at all the result
    // is -12, not 0.
    QTest::newRow("ends in the head") << head.left(5) << 1 << -12;
    QTest::newRow("ends before the point count") << head << 1 << -12;
    QTest::newRow("ends in a point") << record.left(record.size() - 1) << 1 << -12;
    QTest::newRow("second record cut") << record + head << 2 << 1; // the first one stays
    QTest::newRow("count 0") << record << 0 << -12;
}

void TestZavHeader::hotlinkBytesBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(int, expected);
    // The pointer starts with a non-null value, so a parser that leaves it alone on failure is
    // noticed. In that case the comparison below returns from the test before the list would be
    // freed.
    ZavHotlink* list = reinterpret_cast<ZavHotlink*>(this);
    const int result = parseZAVHotlinks(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
                                        unsigned(count), &list);
    QCOMPARE(result, expected);
    QCOMPARE(list != nullptr, expected > 0);
    if (list) {
        QCOMPARE(list->pageNo, uint16_t(2));
        // The third y is the last value of the point, so it is only right if all the fields before
        // it were given their correct width.
        QCOMPARE(list->paths->points->y3, 6.0);
    }
    freeZAVHotlinks(list);
}

// A file that cannot be opened gives -11 from the path forms, including the service reader, which
// answers a damaged file with defaults and 0.
void TestZavHeader::missingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("missing.zav"));
    unsigned char buf[512];
    QCOMPARE(getZAVBookNameW(wide(path), buf), -11);
    QCOMPARE(getZAVBookName(path.toUtf8().constData(), buf), -11);
    QCOMPARE(getZAVPrefixNoW(wide(path)), int64_t(-11));
    char code[6];
    int a = 0, b = 0;
    ZavCodeRange64 r[10];
    QCOMPARE(getZAVServerCodeW(wide(path), code, &a, &b, r), -11);
    ZavHeaderInfo info;
    QCOMPARE(getZAVHeaderInfoW(wide(path), &info), -11);
    QVERIFY(!zavWfopen(nullptr));
}

// No application object is created, so code reached from these tests cannot count on one. The moc
// file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestZavHeader)
#include "TestZavHeader.moc"
