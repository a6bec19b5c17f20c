#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "library/TZavDownloadInfoFetcher.h"
#include "library/TZavGoodsInfoManager.h"
#include "tests/library/TGoodsDownloadRig.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

constexpr const char* kDownloadPath = "/open/rds/download-service/v1/download";

// The flag tells a fetch that did not finish in time from one that finished with an empty address,
// which several rows expect.
struct TAnswer {
    bool arrived = false;
    QString url;
    TZavGoodsInfo goods;
    QString error;
};

} // namespace

// The download address of a goods against the stand-in's catalogue and download service.
class TestDownloadInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void retriesUpToTheLimit_data();
    void retriesUpToTheLimit();
    void bodyIsExactAndTicketed();

private:
    TAnswer Fetch(const QString& goodsId);
    // A reset of the rig also empties the request log, which lets retriesUpToTheLimit() count from
    // zero twice in one row.
    int Posts() const { return m_rig.Account().Requests(L(kDownloadPath)).size(); }

    TGoodsDownloadRig m_rig;
};

void TestDownloadInfo::initTestCase()
{
    // Both types travel in signals and queued calls; the record is also read back from the spy as
    // a QVariant.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    qRegisterMetaType<TZavGoodsInfo>();
    QVERIFY(m_rig.Start());
}

void TestDownloadInfo::init()
{
    QVERIFY(m_rig.Reset());
    TGoodsDownloadRig::SetIni(L("DownloadMaxRetry"), 0);
}

void TestDownloadInfo::cleanupTestCase()
{
    TZavGoodsInfoManager::Shutdown();
    THttpRequestManager::Shutdown();
}

// Each call uses its own fetcher, so no error text or retry count carries over. The spy is
// connected before the request, and the error is read while the fetcher still exists.
TAnswer TestDownloadInfo::Fetch(const QString& goodsId)
{
    TZavDownloadInfoFetcher fetcher;
    QSignalSpy finished(&fetcher, &TZavDownloadInfoFetcher::SigFinished);
    fetcher.Fetch(goodsId, L("dev-1"), L("mp3"), L("u-alice"));
    TAnswer answer;
    answer.arrived = TAccountRig::Wait(finished);
    if (answer.arrived) {
        answer.url = finished.first().at(0).toString();
        answer.goods = finished.first().at(1).value<TZavGoodsInfo>();
    }
    answer.error = fetcher.GetErrorString();
    return answer;
}

void TestDownloadInfo::answers_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<bool>("inCatalogue");
    QTest::addColumn<QString>("url"); // "<open>" and "<files>" stand for the base addresses
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("posts"); // -1: one or two
    QTest::newRow("downloadUrl") << QJsonObject() << true << L("<files>/f7") << QString() << 1;
    QTest::newRow("resourceUrl appended as it stands")
        << QJsonObject{{L("via"), L("resourceUrl")}} << true << L("<open>/res/f7") << QString() << 1;
    // Success without a usable address gives an empty address and an empty error text. The file:
    // and qrc: rows end the same way, so an empty error alone does not mean that there is
    // something to download.
    QTest::newRow("both empty") << QJsonObject{{L("mode"), L("emptyUrls")}} << true << QString() << QString() << 1;
    QTest::newRow("file: refused") << QJsonObject{{L("downloadUrl"), L("file:///etc/passwd")}} << true << QString()
                                   << QString() << 1;
    QTest::newRow("qrc: refused") << QJsonObject{{L("downloadUrl"), L("qrc:/x.zav")}} << true << QString() << QString()
                                  << 1;
    // Qt itself sends once more when a kept-alive connection closes without an answer.
    QTest::newRow("no answer") << QJsonObject{{L("mode"), L("drop")}} << true << QString() << L("System busy[1000]")
                               << -1;
    QTest::newRow("not JSON, HTTP 200") << QJsonObject{{L("mode"), L("nonjson")}} << true << QString()
                                        << L("System busy[1200]") << 1;
    // The code sent by the service ends up between the brackets of the error text; the failures
    // above have numbers there instead.
    QTest::newRow("refused") << QJsonObject{{L("refuse"), L("XYZ-1")}} << true << QString() << L("System busy[XYZ-1]")
                             << 1;
    // The catalogue holds goods 8 while 7 is asked for. The lookup fails before the download
    // service is reached, hence zero posts.
    QTest::newRow("no record, no post") << QJsonObject() << false << QString() << L("System busy[102]") << 0;
}

void TestDownloadInfo::answers()
{
    QFETCH(QJsonObject, entry);
    QFETCH(bool, inCatalogue);
    QFETCH(QString, url);
    QFETCH(QString, error);
    QFETCH(int, posts);
    QVERIFY(m_rig.AddGoods(inCatalogue ? L("7") : L("8"), L("book.zav"), 0, entry));
    QVERIFY(m_rig.Serve(L("7"), 100, 1));
    const TAnswer answer = Fetch(L("7"));
    QVERIFY(answer.arrived);
    // The base addresses are known once the rig runs, so the table holds placeholders that are
    // filled in here.
    url.replace(L("<open>"), TCommonApp::Instance()->GetOpenServer())
        .replace(L("<files>"), m_rig.Fake().BaseUrl(L("files")));
    QCOMPARE(answer.url, url);
    QCOMPARE(answer.error, error);
    // The record comes along whenever the service answered success.
    QCOMPARE(answer.goods.goodsId, error.isEmpty() ? L("7") : QString());
    if (posts < 0)
        QVERIFY2(Posts() == 1 || Posts() == 2, qPrintable(QString::number(Posts())));
    else
        QCOMPARE(Posts(), posts);
}

// The first attempt is not a retry, so the number of posts is the limit plus one.
void TestDownloadInfo::retriesUpToTheLimit_data()
{
    QTest::addColumn<int>("maxRetry");
    QTest::addColumn<int>("posts");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1 (default)") << 1 << 2;
    QTest::newRow("2") << 2 << 3;
}

void TestDownloadInfo::retriesUpToTheLimit()
{
    QFETCH(int, maxRetry);
    QFETCH(int, posts);
    TGoodsDownloadRig::SetIni(L("DownloadMaxRetry"), maxRetry);
    // Without refuseTimes the service refuses each post, so the fetcher uses up its retries and
    // ends with an error.
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 0, {{L("refuse"), L("RDS-00010003")}}));
    const TAnswer answer = Fetch(L("7"));
    QVERIFY(answer.url.isEmpty());
    QVERIFY(!answer.error.isEmpty());
    QCOMPARE(Posts(), posts);
    // A refusal fewer than the retries still ends with the address.
    QVERIFY(m_rig.Reset());
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 0, {{L("refuse"), L("RDS-00010003")}, {L("refuseTimes"), maxRetry}}));
    QVERIFY(!Fetch(L("7")).url.isEmpty());
    // With a limit of 2, the posts are two refusals and then the answer: three in all. With 0,
    // nothing is refused and the single post succeeds.
    QCOMPARE(Posts(), maxRetry + 1);
}

// The body is compared as text, so the order of the keys and the kind of each value count as well:
// needMediaFile is a bare true, while source is the string "0". The device, format and user are
// the fixed values passed by Fetch().
void TestDownloadInfo::bodyIsExactAndTicketed()
{
    QVERIFY(m_rig.AddGoods(L("7"), L("book.zav"), 0));
    QVERIFY(!Fetch(L("7")).url.isEmpty());
    const QJsonObject post = m_rig.Account().Last(L(kDownloadPath));
    QCOMPARE(post.value(L("body")).toString(),
             L(R"({"deviceId":"dev-1","goodsId":"7","mediaFormat":"mp3","needMediaFile":true,"shopId":"12",)"
               R"("source":"0","userId":"u-alice"})"));
    const QJsonObject checks = post.value(L("checks")).toObject();
    QCOMPARE(checks.value(L("bodyExact")), QJsonValue(true));
    QCOMPARE(checks.value(L("ticketIssued")), QJsonValue(true));
}

QTEST_GUILESS_MAIN(TestDownloadInfo)
#include "TestDownloadInfo.moc"
