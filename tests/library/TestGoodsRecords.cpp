/*
 * Checks the goods records as plain values, without network or files: reading reply JSON,
 * comparing and writing records, deciding which codes a local file holds, and building the rows
 * shown for goods. ValidGoods and LocalFile supply the shop's and the file's view of one book,
 * with different texts, so a result shows which source it was taken from. Data flows from JSON or
 * these two helpers into a record, and from there into file information or a row. The tests share
 * no state and can run in any order.
 */
#include "content/records/TLocalGoodsInfo.h"
#include "content/records/TZavCode.h"
#include "library/TCloudGoodsInfo.h"
#include "library/TDownloadRecord.h"
#include "library/TGoodsItemInfo.h"
#include "library/TPayRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Text that does not parse, or is not an object, gives an empty object, so a typing error in a
// test shows up as missing fields.
QJsonObject Json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Has what the tests need for a valid record. The shop name is left empty on purpose, since the
// row tests check that no other text takes its place.
TZavGoodsInfo ValidGoods()
{
    TZavGoodsInfo goods;
    goods.goodsId = QStringLiteral("7");
    goods.name = QStringLiteral("Shop Name");
    goods.zavType = 2;
    goods.shopId = QStringLiteral("s1");
    goods.author = QStringLiteral("Shop Author");
    goods.cover = QStringLiteral("http://c/1.png");
    goods.versionCode = 4;
    goods.zavFileName = QStringLiteral("book.zozu");
    return goods;
}

// The goods record inside stays at its default and is not valid, so a test adds one when it wants
// the shop's data to count.
TLocalGoodsInfo LocalFile()
{
    TLocalGoodsInfo local;
    local.path = QStringLiteral("/pen/Books/7_book.zozu");
    local.uuid = QStringLiteral("u-1");
    local.name = QStringLiteral("Book Name");
    local.fileType = 2;
    local.serviceCode = QStringLiteral("000000");
    local.prefixCode = QStringLiteral("0000000042");
    local.version = 3;
    local.versionName = QStringLiteral("Third");
    local.publicationName = QStringLiteral("Publication");
    local.author = QStringLiteral("File Author");
    local.publisher = QStringLiteral("Publisher");
    local.fileSize = 2048;
    // The time has no seconds, which matches the row text, where they are not shown.
    local.lastModified = QDateTime(QDate(2024, 5, 6), QTime(7, 8));
    return local;
}

} // namespace

class TestGoodsRecords : public QObject
{
    Q_OBJECT
private slots:
    void replyReader_data();
    void replyReader();
    void numbersSentAsStrings();
    void pricesAndValidity();
    void equalityAndWriterForm();
    void containsCode_data();
    void containsCode();
    void toFileInfo();
    void rows();
    void accountRecords();
};

// An id must be a JSON number above 0 that fits a signed 64-bit integer. 2^63 is one more than the
// largest such value and is refused. 2^53 is accepted and must come out with all its digits, not
// in exponent form.
void TestGoodsRecords::replyReader_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("goodsId");
    QTest::newRow("id 0") << QByteArray(R"({"id":0,"name":"n"})") << false << QString();
    QTest::newRow("id -1") << QByteArray(R"({"id":-1,"name":"n"})") << false << QString();
    QTest::newRow("id missing") << QByteArray(R"({"name":"n"})") << false << QString();
    // A number in quotes is refused, not converted.
    QTest::newRow("id as string") << QByteArray(R"({"id":"12"})") << false << QString();
    QTest::newRow("id 12") << QByteArray(R"({"id":12})") << true << QStringLiteral("12");
    QTest::newRow("id 1e300") << QByteArray(R"({"id":1e300})") << false << QString();
    QTest::newRow("id -1e300") << QByteArray(R"({"id":-1e300})") << false << QString();
    QTest::newRow("id 2^63") << QByteArray(R"({"id":9223372036854775808})") << false << QString();
    QTest::newRow("id 2^53") << QByteArray(R"({"id":9007199254740992})") << true << QStringLiteral("9007199254740992");
}

void TestGoodsRecords::replyReader()
{
    QFETCH(QByteArray, item);
    QFETCH(bool, ok);
    QFETCH(QString, goodsId);
    TZavGoodsInfo info;
    // A marker to show that a refused item leaves the caller's record as it was.
    info.name = QStringLiteral("untouched");
    QCOMPARE(TZavGoodsInfo::FromReplyItem(QJsonDocument::fromJson(item).object(), &info), ok);
    if (ok)
        QCOMPARE(info.goodsId, goodsId);
    else
        QCOMPARE(info.name, QStringLiteral("untouched"));
}

// The type, version and file size are expected as text in a reply, while the price is a number. A
// value of the wrong JSON kind is read as empty or 0 and does not make the whole item fail.
void TestGoodsRecords::numbersSentAsStrings()
{
    TZavGoodsInfo info;
    QVERIFY(TZavGoodsInfo::FromReplyItem(
        Json(R"({"id":5,"zavType":"ZOZU","versionCode":"3","zavFileSize":"123456789012","price":2.5,
                 "name":7,"shopName":"Shop"})"),
        &info));
    // The type name is matched without regard to case: "ZOZU" gives 2.
    QCOMPARE(info.zavType, 2);
    QCOMPARE(info.versionCode, 3);
    // Larger than 32 bits can hold, so a narrower conversion would show here.
    QCOMPARE(info.zavFileSize, Q_INT64_C(123456789012));
    QCOMPARE(info.price, 2.5);
    QCOMPARE(info.name, QString()); // a number where a text belongs
    QCOMPARE(info.shopName, QStringLiteral("Shop"));
    // Reads into the same record again. The earlier 2, 3 and 123456789012 must turn into 0,
    // because an unknown type and bare numbers must not leave old values behind.
    QVERIFY(TZavGoodsInfo::FromReplyItem(Json(R"({"id":5,"zavType":"pdf","versionCode":3,"zavFileSize":99})"), &info));
    QCOMPARE(info.zavType, 0);
    QCOMPARE(info.versionCode, 0);
    QCOMPARE(info.zavFileSize, Q_INT64_C(0));
}

void TestGoodsRecords::pricesAndValidity()
{
    TZavGoodsInfo info;
    QVERIFY(TZavGoodsInfo::FromReplyItem(
        Json(
            R"({"id":5,"prices":[{"brandId":"ALL","price":9},{"brandId":"b1","price":1},{"brandId":"b1","price":3}]})"),
        &info));
    double price = 0;
    QVERIFY(info.GetPrice(QStringLiteral("b1"), &price));
    QCOMPARE(price, 3.0); // the later element wins
    // A brand without a price of its own gets the price listed for "ALL", here 9.
    QVERIFY(info.GetPrice(QStringLiteral("other"), &price));
    QCOMPARE(price, 9.0);
    // A null target is allowed; the call then just tells whether a price exists.
    QVERIFY(info.GetPrice(QStringLiteral("other"), nullptr));
    QVERIFY(TZavGoodsInfo::FromReplyItem(Json(R"({"id":5,"prices":[]})"), &info));
    // The empty list has replaced the earlier prices, so there is no "ALL" entry left to fall back
    // on.
    QVERIFY(!info.GetPrice(QStringLiteral("b1"), &price));

    TZavGoodsInfo valid;
    valid.goodsId = QStringLiteral("1");
    valid.publicationName = QStringLiteral("P");
    valid.zavType = 2;
    valid.publisher = QStringLiteral("Pub");
    QVERIFY(valid.IsValid());
    valid.zavType = 0;
    // A type of 0 is enough to make the record invalid, while HasGoodsId looks at the id alone.
    QVERIFY(!valid.IsValid());
    QVERIFY(valid.HasGoodsId());
    QVERIFY(!TZavGoodsInfo().IsValid());
    valid.zavFileName = QStringLiteral("a.b.zav");
    // The name is cut at the last dot, so "a.b.zav" gives "a.b". Without a dot the result is
    // empty, not the whole name.
    QCOMPARE(valid.GetFileBaseName(), QStringLiteral("a.b"));
    valid.zavFileName = QStringLiteral("plain");
    QCOMPARE(valid.GetFileBaseName(), QString());
}

void TestGoodsRecords::equalityAndWriterForm()
{
    TZavGoodsInfo a = ValidGoods();
    // Inserted in reverse of key order, to show that the written price list is sorted by brand and
    // not by insertion.
    a.prices.insert(QStringLiteral("b2"), 2);
    a.prices.insert(QStringLiteral("ALL"), 1);
    TZavGoodsInfo b = a;
    QVERIFY(a == b);
    b.prices[QStringLiteral("b2")] = 2.5;
    QVERIFY(a != b);
    b = a;
    b.price = 0.1;
    QVERIFY(a != b);

    // The written form differs from the reply form: the id is text under "goodsId", and type,
    // version and file size are numbers. FromReplyItem needs a numeric "id", so it does not read
    // this output back.
    const QJsonObject json = a.ToJson();
    QCOMPARE(json.value(QStringLiteral("goodsId")).toString(), QStringLiteral("7"));
    QCOMPARE(json.value(QStringLiteral("zavType")).toInt(), 2);
    QCOMPARE(json.value(QStringLiteral("versionCode")).toInt(), 4);
    QVERIFY(json.value(QStringLiteral("zavFileSize")).isDouble());
    // The single price takes part in the comparison of records but is not written.
    QVERIFY(!json.contains(QStringLiteral("price")));
    const QJsonArray prices = json.value(QStringLiteral("prices")).toArray();
    QCOMPARE(prices.size(), 2);
    QCOMPARE(prices.at(0).toObject().value(QStringLiteral("brandId")).toString(), QStringLiteral("ALL"));
    QCOMPARE(prices.at(1).toObject().value(QStringLiteral("price")).toDouble(), 2.0);
    // A field added to or removed from the written form changes this count, so the test has to be
    // adapted with it.
    QCOMPARE(json.keys().size(), 15);
}

// A code is held if its service matches and either its prefix is the file's own or its number lies
// in a range, both ends included. For service 0 the number is the prefix times 100000 plus the
// last part: prefix 50 and 10 give 5000010, which lies between 5000000 and 5000099.
void TestGoodsRecords::containsCode_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("ranges"); // start, end, start, end, ...
    QTest::addColumn<TZavCode>("code");
    QTest::addColumn<bool>("held");
    const QString s0 = QStringLiteral("000000");
    const QString p42 = QStringLiteral("0000000042");
    // Without ranges the prefix alone decides, so a high last part such as 99998 is held as well.
    QTest::newRow("no ranges, own prefix") << s0 << p42 << QStringList() << TZavCode(0, 42, 99998) << true;
    QTest::newRow("no ranges, other prefix") << s0 << p42 << QStringList() << TZavCode(0, 43, 1) << false;
    const QStringList range50{QStringLiteral("5000000"), QStringLiteral("5000099")};
    QTest::newRow("other prefix inside a range") << s0 << p42 << range50 << TZavCode(0, 50, 10) << true;
    QTest::newRow("range end itself") << s0 << p42 << range50 << TZavCode(0, 50, 99) << true;
    QTest::newRow("just above the range") << s0 << p42 << range50 << TZavCode(0, 50, 100) << false;
    QTest::newRow("own prefix outside the range") << s0 << p42 << range50 << TZavCode(0, 42, 1) << true;
    // Leading zeros do not count, even when start and end have different lengths.
    QTest::newRow("extra leading zeros") << s0 << p42
                                         << QStringList{QStringLiteral("0005000000"), QStringLiteral("000000005000099")}
                                         << TZavCode(0, 50, 10) << true;
    QTest::newRow("all-zero start") << s0 << p42 << QStringList{QStringLiteral("0000"), QStringLiteral("5000010")}
                                    << TZavCode(0, 1, 0) << true;
    // The number is 50000000, one digit longer than the range end. Compared as plain text it would
    // fall between 5000000 and 5000099, so this row fails if lengths are ignored.
    QTest::newRow("longer number above") << s0 << p42 << range50 << TZavCode(0, 500, 0) << false;
    // Swapped ends are not put in order; such a range holds nothing.
    QTest::newRow("start above end") << s0 << p42 << QStringList{QStringLiteral("5000099"), QStringLiteral("5000000")}
                                     << TZavCode(0, 50, 10) << false;
    // An invalid code is refused before prefix or range can match, even with an empty prefix and a
    // range that starts at 0. The next row does the same with an empty service.
    QTest::newRow("invalid code") << s0 << QString() << QStringList{QStringLiteral("0"), QStringLiteral("9")}
                                  << TZavCode() << false;
    QTest::newRow("invalid code, empty service") << QString() << QString() << QStringList() << TZavCode() << false;
    // The prefix text is longer here: 10 digits for service 0, 12 for service 1 and 15 for service
    // 2.
    QTest::newRow("service 1") << QStringLiteral("000001") << QStringLiteral("000000000042") << QStringList()
                               << TZavCode(1, 42, 7) << true;
    // Prefix and last part are the same as in the row above; the service alone makes the
    // difference.
    QTest::newRow("service 1 file, service 0 code")
        << QStringLiteral("000001") << QStringLiteral("000000000042") << QStringList() << TZavCode(0, 42, 7) << false;
    QTest::newRow("service 2") << QStringLiteral("000002") << QStringLiteral("000000000000042") << QStringList()
                               << TZavCode(2, 42, 0) << true;
    // For service 2 the range is compared with the prefix number itself, without the factor: 42
    // lies between 40 and 45.
    QTest::newRow("service 2 in a range")
        << QStringLiteral("000002") << QStringLiteral("000000000000001")
        << QStringList{QStringLiteral("40"), QStringLiteral("45")} << TZavCode(2, 42, 0) << true;
}

void TestGoodsRecords::containsCode()
{
    QFETCH(QString, service);
    QFETCH(QString, prefix);
    QFETCH(QStringList, ranges);
    QFETCH(TZavCode, code);
    QFETCH(bool, held);
    TLocalGoodsInfo local;
    local.serviceCode = service;
    local.prefixCode = prefix;
    // Takes the texts in pairs of start and end; the bound i + 1 keeps the second access inside
    // the list.
    for (int i = 0; i + 1 < ranges.size(); i += 2)
        local.codeRanges.append({ranges.at(i), ranges.at(i + 1)});
    QCOMPARE(local.ContainsCode(code), held);
}

void TestGoodsRecords::toFileInfo()
{
    TLocalGoodsInfo local = LocalFile();
    // An id alone does not make the goods record valid. The local part still takes the id, while
    // the goods part has to stay blank.
    local.goodsInfo.goodsId = QStringLiteral("7");
    TZavFileInfo file = local.ToFileInfo();
    QCOMPARE(file.storage, 6);
    QCOMPARE(file.localPart.filePath, local.path);
    QCOMPARE(file.localPart.goodsId, QStringLiteral("7"));
    QCOMPARE(file.localPart.contentId, QStringLiteral("u-1"));
    // Version numbers are turned into text on both the local and the goods side.
    QCOMPARE(file.localPart.contentVersion, QStringLiteral("3"));
    QCOMPARE(file.localPart.state, 1);
    QVERIFY(!file.localPart.preferred);
    QCOMPARE(file.localPart.bookName, QStringLiteral("Book Name"));
    QCOMPARE(file.goodsPart.goodsId, QString()); // the record is not valid
    QCOMPARE(file.goodsPart.zavType, 0);

    local.goodsInfo = ValidGoods();
    file = local.ToFileInfo();
    QCOMPARE(file.goodsPart.goodsId, QStringLiteral("7"));
    QCOMPARE(file.goodsPart.versionCode, QStringLiteral("4"));
    QCOMPARE(file.goodsPart.zavType, 2);
    QCOMPARE(file.goodsPart.zavFileName, QStringLiteral("book.zozu"));

    // A default record already has storage 7 and state 1, so these two values do not prove that
    // anything was filled in.
    const TZavFileInfo empty;
    QCOMPARE(empty.storage, 7);
    QCOMPARE(empty.localPart.state, 1);
}

// A local row uses the file's own texts until its goods record is valid, and the shop's texts from
// then on. A cloud row takes its texts from the goods record, but id, storage and time from the
// cloud record around it.
void TestGoodsRecords::rows()
{
    TLocalGoodsInfo local = LocalFile();
    TGoodsItemInfo row = TGoodsItemInfo::FromLocal(local);
    QCOMPARE(row.storage, 6);
    QCOMPARE(row.goodsId, QString());
    QCOMPARE(row.name, QStringLiteral("Book Name"));
    // Without a valid goods record the publisher fills the shop column.
    QCOMPARE(row.shopName, QStringLiteral("Publisher"));
    QCOMPARE(row.author, QStringLiteral("File Author"));
    QCOMPARE(row.versionText, QStringLiteral("3"));
    // 2048 bytes divided by 1024 give 2, written without decimals.
    QCOMPARE(row.sizeText, QStringLiteral("2K"));
    QCOMPARE(row.timeText, QStringLiteral("2024/05/06 07:08"));
    QVERIFY(!row.selected);

    local.goodsInfo = ValidGoods();
    row = TGoodsItemInfo::FromLocal(local);
    QCOMPARE(row.goodsId, QStringLiteral("7"));
    QCOMPARE(row.name, QStringLiteral("Shop Name"));
    // Once the goods record is valid, an empty shop name stays empty; the publisher is not used in
    // its place.
    QCOMPARE(row.shopName, QString()); // no shop list yet
    QCOMPARE(row.author, QStringLiteral("Shop Author"));
    QCOMPARE(row.cover, QStringLiteral("http://c/1.png"));

    TCloudGoodsInfo cloud;
    cloud.goodsId = QStringLiteral("8");
    cloud.goodsInfo = ValidGoods();
    cloud.goodsInfo.shopName = QStringLiteral("Shop");
    // 3670016 bytes, which divided by 1048576 is 3.5, so one decimal has to appear.
    cloud.goodsInfo.zavFileSize = 3 * 1024 * 1024 + 512 * 1024;
    cloud.source = 1;
    cloud.recordTime = QDateTime(QDate(2023, 1, 2), QTime(3, 4));
    row = TGoodsItemInfo::FromCloud(cloud);
    // The storage of a cloud row is the source of the record, here 1.
    QCOMPARE(row.storage, 1);
    // The ids differ on purpose: 8 is the cloud record's, 7 the one in the goods record inside.
    QCOMPARE(row.goodsId, QStringLiteral("8"));
    QCOMPARE(row.filePath, QString());
    QCOMPARE(row.shopName, QStringLiteral("Shop"));
    QCOMPARE(row.sizeText, QStringLiteral("3.5M"));
    QCOMPARE(row.timeText, QStringLiteral("2023/01/02 03:04"));
    TCloudGoodsInfo other = cloud;
    QVERIFY(other == cloud);
    other.source = 2;
    QVERIFY(other != cloud);
}

void TestGoodsRecords::accountRecords()
{
    TPayRecord pay;
    pay.ReadJson(Json(R"({"goodsId":"3","payTime":""})"));
    // A payment with an empty time is not valid, even though it has a goods id.
    QVERIFY(!pay.IsValid());
    pay.ReadJson(Json(R"({"goodsId":"3","payTime":"2024-01-02T03:04:05"})"));
    QVERIFY(pay.IsValid());
    QCOMPARE(pay.PayDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    TDownloadRecord download;
    download.ReadJson(Json(R"({"goodsId":4,"downloadTime":"yesterday"})"));
    // The number 4 is not accepted where text is expected and leaves the id empty.
    QCOMPARE(download.goodsId, QString());
    download.ReadJson(Json(R"({"goodsId":"4","downloadTime":"yesterday"})"));
    QVERIFY(download.IsValid()); // no shop id needed
    // A time that cannot be parsed gives an invalid date but leaves the record valid, so a caller
    // has to check the date separately.
    QVERIFY(!download.DownloadDateTime().isValid());
}

QTEST_GUILESS_MAIN(TestGoodsRecords)
#include "TestGoodsRecords.moc"
