/*
 * Tests how TZAVDigitalFileManager picks a reader for a file, finds the page that holds a hot-area
 * code, sorts formats into categories and words its errors, and how THotArea builds curves.
 * initTestCase writes one .zav and one .zozu into a temporary folder, and the reader tests open
 * those two files or copies of the .zav. The page search first runs against a stub with a
 * hand-made page map, which checks its matching rules without files, and then against real readers
 * of both kinds.
 */
#include "content/TZAVDigitalFileManager.h"
#include "content/TZavReader.h"
#include "tests/content/TContentFixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A reader that answers a given page map.
class TStubReader : public TZAVDigitalFileReader
{
public:
    // The map is copied in, so a test can still compare the result with its own map afterwards.
    explicit TStubReader(const QMap<int, THotAreaPageNode>& pages) : m_pages(pages) {}
    bool Load(const QString&) override { return true; }
    bool IsLoaded() const override { return true; }
    void Close() override {}
    const TZavContentInfo* GetContentInfo() const override { return &m_info; }
    // Replaces whatever the caller's map held and needs a non-null pointer. The page search gets
    // its test data through this call.
    bool GetPageMap(QMap<int, THotAreaPageNode>* out) override
    {
        *out = m_pages;
        return true;
    }
    // The same number that readersBySuffix expects from a real .zav reader.
    int GetFileType() const override { return 1; }
    QString GetFilePath() const override { return QString(); }
    QString GetContentId() const override { return QString(); }

private:
    QMap<int, THotAreaPageNode> m_pages;
    TZavContentInfo m_info;
};

// Builds a page with one area per code, in the given order. page(3, {4, 123}) gives number 3, the
// name "p3" and two areas that have codes but no paths.
THotAreaPageNode page(int number, const QList<int>& codes)
{
    THotAreaPageNode node;
    node.pageNo = number;
    node.pageName = QStringLiteral("p%1").arg(number);
    for (int code : codes) {
        THotArea area;
        area.code = code;
        node.hotAreas.append(area);
    }
    return node;
}

// The macro below needs a name without a comma, because the preprocessor would split QMap<int,
// THotAreaPageNode> into two arguments.
typedef QMap<int, THotAreaPageNode> PageMap;

} // namespace

// Lets QTest store a page map in a data column and fetch it again. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(PageMap)

class TestDigitalFileManager : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs initTestCase once before the other slots, and pairs a slot with its _data slot by
    // name, so both must be renamed together.
    void initTestCase();
    void readersBySuffix_data();
    void readersBySuffix();
    void mediaCategories_data();
    void mediaCategories();
    void findHotAreaPage_data();
    void findHotAreaPage();
    void hotAreaPagesOfBothKinds();
    void curveRule();
    void errorTexts();

private:
    // Removes the folder with the test files when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_zav;
    QString m_zozu;
};

void TestDigitalFileManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QJsonArray path{QJsonArray{QJsonArray{0, 1, 2, 3, 4, 5, 6}}};
    // Used for the .zav pages and for the .zozu page; hotAreaPagesOfBothKinds later checks the 5 x
    // 5 size.
    const QJsonObject png{
        {QStringLiteral("png"), QJsonObject{{QStringLiteral("width"), 5}, {QStringLiteral("height"), 5}}}};
    // A service-1 book: hot-link ids are 3-digit suffixes.
    const QJsonObject zav{{QStringLiteral("prefix"), qint64(123456789012)},
                          {QStringLiteral("service_code"), QStringLiteral("000001")},
                          {QStringLiteral("pages"), QJsonArray{png, png}},
                          {QStringLiteral("hotlinks"), QJsonArray{QJsonObject{{QStringLiteral("id"), 7},
                                                                              {QStringLiteral("page"), 2},
                                                                              {QStringLiteral("paths"), path}}}}};
    // The mixed case makes the first row of readersBySuffix check that letter case in the suffix
    // does not matter.
    m_zav = m_dir.filePath(QStringLiteral("Book.ZaV"));
    QVERIFY(TContentFixtures::MakeZav(m_zav, zav));
    const QJsonObject point{{QStringLiteral("x3"), 1}, {QStringLiteral("y3"), 2}};
    const QJsonObject zozu{
        {QStringLiteral("pad_to"), 4000},
        {QStringLiteral("extend"),
         QJsonObject{{QStringLiteral("pages"),
                      QJsonArray{QJsonObject{
                          {QStringLiteral("pageno"), 4},
                          {QStringLiteral("img"), QJsonObject{{QStringLiteral("path"), QStringLiteral("p4.png")},
                                                              {QStringLiteral("data"), png}}},
                          {QStringLiteral("hotlinks"),
                           QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("123456789012007")},
                                                  {QStringLiteral("paths"), QJsonArray{QJsonArray{point}}}}}}}}}}}};
    m_zozu = m_dir.filePath(QStringLiteral("book.zozu"));
    QVERIFY(TContentFixtures::MakeZozu(m_zozu, zozu));
}

// A fileType of 0 marks a file for which no reader may be created.
void TestDigitalFileManager::readersBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fileType");
    QTest::newRow("Book.ZaV") << QStringLiteral("Book.ZaV") << 1;
    QTest::newRow("book.zozu") << QStringLiteral("book.zozu") << 2;
    // Holds valid .zav content, so the refusal comes from the last suffix alone.
    QTest::newRow("book.zav.bak") << QStringLiteral("book.zav.bak") << 0;
    QTest::newRow("no suffix") << QStringLiteral("book") << 0;
    QTest::newRow("missing .zav") << QStringLiteral("missing.zav") << 0;
    // Suffix and content have to agree: .zav content under the other suffix gives no reader of
    // either kind.
    QTest::newRow("a .zozu that is a .zav") << QStringLiteral("other.zozu") << 0;
}

void TestDigitalFileManager::readersBySuffix()
{
    QFETCH(QString, name);
    QFETCH(int, fileType);
    const QString path = m_dir.filePath(name);
    // Names that initTestCase did not write become copies of the .zav, so a refusal cannot come
    // from broken content.
    if (!QFile::exists(path) && name != QLatin1String("missing.zav"))
        QVERIFY(QFile::copy(m_zav, path));
    // QTest fails the row if this message does not appear, so the log line is itself part of the
    // test.
    if (name == QLatin1String("missing.zav"))
        QTest::ignoreMessage(QtCriticalMsg, "TZavReader::Load getZAVGUIDW failed");
    TZAVDigitalFileManager* manager = TZAVDigitalFileManager::Instance();
    TZAVDigitalFileReader* reader = manager->CreateReader(path);
    QCOMPARE(reader != nullptr, fileType != 0);
    if (reader) {
        QVERIFY(reader->IsLoaded());
        QCOMPARE(reader->GetFileType(), fileType);
    }
    // In the refused rows reader is null here, so releasing null must do no harm; the next line
    // repeats that check for the other rows.
    manager->ReleaseReader(reader);
    manager->ReleaseReader(nullptr);
}

void TestDigitalFileManager::mediaCategories_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("category");
    // The lookup ignores letter case, as JPEG and MP3 show, but does not trim: "mp3 " with a blank
    // gets 0, just like an unknown format.
    QTest::newRow("JPEG") << QStringLiteral("JPEG") << 4;
    QTest::newRow("epub") << QStringLiteral("epub") << 8;
    QTest::newRow("mpeg") << QStringLiteral("mpeg") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("mp3 and a blank") << QStringLiteral("mp3 ") << 0;
    QTest::newRow("MP3") << QStringLiteral("MP3") << 2;
    QTest::newRow("mkv") << QStringLiteral("mkv") << 1;
    QTest::newRow("tif") << QStringLiteral("tif") << 4;
    QTest::newRow("pdf") << QStringLiteral("pdf") << 16;
    QTest::newRow("mmpx") << QStringLiteral("mmpx") << 32;
    QTest::newRow("swf") << QStringLiteral("swf") << 128;
}

void TestDigitalFileManager::mediaCategories()
{
    QFETCH(QString, format);
    QFETCH(int, category);
    QCOMPARE(TZAVDigitalFileManager::MediaCategory(format), category);
}

// A foundPage of 0 stands for no match, so no row can use 0 as a page number. Area codes are
// compared as numbers with the last five and the last three digits of the code.
void TestDigitalFileManager::findHotAreaPage_data()
{
    QTest::addColumn<PageMap>("pages");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("foundPage");
    const PageMap simple{{3, page(3, {4, 123})}};
    // The last five digits 00123 become 123, the second area of page 3.
    QTest::newRow("last five digits") << simple << QStringLiteral("123456789000123") << 3;
    QTest::newRow("leading zeros vanish") << simple << QStringLiteral("00123") << 3;
    // The last five digits, 12007, match nothing here, but the last three, 007, become 7.
    QTest::newRow("last three digits") << PageMap{{2, page(2, {7})}} << QStringLiteral("123456789012007") << 2;
    // Both 12345 and 345 are tried on a page before the next page is looked at, so page 1 wins
    // although page 2 has the longer match.
    QTest::newRow("three digits on an earlier page win")
        << PageMap{{1, page(1, {345})}, {2, page(2, {12345})}} << QStringLiteral("0000012345") << 1;
    QTest::newRow("five digits on an earlier page win")
        << PageMap{{1, page(1, {12345})}, {2, page(2, {345})}} << QStringLiteral("0000012345") << 1;
    // Inserted as 5 and then 4, but QMap iterates by ascending key, so page 4 is met first.
    QTest::newRow("lower page of two") << PageMap{{5, page(5, {9})}, {4, page(4, {9})}} << QStringLiteral("9") << 4;
    QTest::newRow("short code whole") << PageMap{{1, page(1, {42})}} << QStringLiteral("42") << 1;
    // An empty code counts as 0 and finds the second area of page 6.
    QTest::newRow("empty code matches 0") << PageMap{{6, page(6, {1, 0})}} << QString() << 6;
    QTest::newRow("no match") << simple << QStringLiteral("123456789000124") << 0;
    QTest::newRow("no pages") << PageMap() << QStringLiteral("1") << 0;
}

void TestDigitalFileManager::findHotAreaPage()
{
    QFETCH(PageMap, pages);
    QFETCH(QString, code);
    QFETCH(int, foundPage);
    TStubReader reader(pages);
    THotAreaPageNode out;
    // A marker that shows whether a failed search wrote to the output page.
    out.pageName = QStringLiteral("untouched");
    const int result = TZAVDigitalFileManager::Instance()->FindHotAreaPage(&reader, code, &out);
    // The return value tells success (0) from failure (-1); the page number comes back in out.
    QCOMPARE(result, foundPage ? 0 : -1);
    if (foundPage) {
        QCOMPARE(out.pageNo, foundPage);
        QCOMPARE(out.pageName, pages[foundPage].pageName);
        QCOMPARE(out.hotAreas.size(), pages[foundPage].hotAreas.size());
    } else {
        QCOMPARE(out.pageName, QStringLiteral("untouched"));
    }
    QCOMPARE(TZAVDigitalFileManager::Instance()->FindHotAreaPage(nullptr, code, &out), -1);
}

void TestDigitalFileManager::hotAreaPagesOfBothKinds()
{
    TZAVDigitalFileManager* manager = TZAVDigitalFileManager::Instance();
    // The same service-1 code finds its page in a .zav (suffix 7) and in a .zozu (last five
    // digits of the full code).
    const QString code = QStringLiteral("123456789012007");
    TZAVDigitalFileReader* zav = manager->CreateReader(m_zav);
    QVERIFY(zav);
    THotAreaPageNode out;
    // The book contains the code, but a .zav reader has no hot links to search until LoadHotLinks
    // has run.
    QCOMPARE(manager->FindHotAreaPage(zav, code, &out), -1);
    // The cast relies on CreateReader giving a TZavReader for a .zav file.
    static_cast<TZavReader*>(zav)->LoadHotLinks();
    QCOMPARE(manager->FindHotAreaPage(zav, code, &out), 0);
    QCOMPARE(out.pageNo, 2);
    QCOMPARE(out.pageImage.size(), QSize(5, 5));
    manager->ReleaseReader(zav);
    TZAVDigitalFileReader* zozu = manager->CreateReader(m_zozu);
    QVERIFY(zozu);
    // The .zozu needs no extra loading call. out still holds the .zav page, so the checks below
    // also show that it gets replaced.
    QCOMPARE(manager->FindHotAreaPage(zozu, code, &out), 0);
    QCOMPARE(out.pageNo, 4);
    QCOMPARE(out.pageName, QStringLiteral("1234567890"));
    QCOMPARE(out.pageImage.size(), QSize(5, 5));
    // Comes from x3 = 1 and y3 = 2 of the point in initTestCase.
    QCOMPARE(out.hotAreas.first().paths.first().first().anchor, QPoint(1, 2));
    manager->ReleaseReader(zozu);
}

void TestDigitalFileManager::curveRule()
{
    QVERIFY(THotArea::CurvePath({}).isEmpty());
    // One point: a closed cubic segment from the point back to itself with its own controls.
    const THotAreaCurvePoint p{QPoint(10, 10), QPoint(0, 20), QPoint(20, 0)};
    const QPainterPath one = THotArea::CurvePath({p});
    // QPainterPath counts the start point and three elements for a cubic segment: 1 + 3 = 4 here,
    // and 1 + 3 + 3 = 7 for the two points below.
    QCOMPARE(one.elementCount(), 4);
    QCOMPARE(QPointF(one.elementAt(0)), QPointF(10, 10));
    QCOMPARE(QPointF(one.elementAt(1)), QPointF(20, 0));
    QCOMPARE(QPointF(one.elementAt(2)), QPointF(0, 20));
    QCOMPARE(QPointF(one.elementAt(3)), QPointF(10, 10));
    // Two points: to the second with (first controlOut, second controlIn), then back.
    const THotAreaCurvePoint q{QPoint(50, 10), QPoint(40, 30), QPoint(60, 30)};
    const QPainterPath two = THotArea::CurvePath({p, q});
    QCOMPARE(two.elementCount(), 7);
    QCOMPARE(QPointF(two.elementAt(1)), QPointF(20, 0));
    QCOMPARE(QPointF(two.elementAt(2)), QPointF(40, 30));
    QCOMPARE(QPointF(two.elementAt(3)), QPointF(50, 10));
    QCOMPARE(QPointF(two.elementAt(4)), QPointF(60, 30));
    QCOMPARE(QPointF(two.elementAt(5)), QPointF(0, 20));
    QCOMPARE(QPointF(two.elementAt(6)), QPointF(10, 10));
    THotArea area;
    area.paths = {{p}, {p, q}};
    // Outline joins both paths without merging elements: 4 + 7 = 11.
    QCOMPARE(area.Outline().elementCount(), 11);
    const THotAreaPageNode node;
    QVERIFY(node.pageName.isEmpty() && node.pageNo == 0 && node.pageImage.isNull() && node.hotAreas.isEmpty());
}

// One error object goes through all the calls, so each call has to overwrite the previous text.
void TestDigitalFileManager::errorTexts()
{
    TZAVDigitalFileManager::Error error;
    TZAVDigitalFileManager::ErrorText(&error, 0, QString());
    QCOMPARE(error.text, QStringLiteral("Load file failed"));
    TZAVDigitalFileManager::ErrorText(&error, 2, QString());
    QCOMPARE(error.text, QStringLiteral("Invalid ZAV Code"));
    TZAVDigitalFileManager::ErrorText(&error, 5, QString());
    QCOMPARE(error.text, QStringLiteral("Play failed"));
    // Kind 9 gets the same text as kind 5 but keeps its own number.
    TZAVDigitalFileManager::ErrorText(&error, 9, QString());
    QCOMPARE(error.kind, 9);
    QCOMPARE(error.text, QStringLiteral("Play failed"));
    // A text passed in takes the place of the standard one for the kind.
    TZAVDigitalFileManager::ErrorText(&error, 0, QStringLiteral("own text"));
    QCOMPARE(error.text, QStringLiteral("own text"));
}

QTEST_APPLESS_MAIN(TestDigitalFileManager)
#include "TestDigitalFileManager.moc"
