/*
 * Fetches pay and download records through TPayRecordManager from the fake server of TAccountRig,
 * then checks the joined list and the requests the server has noted. A test first resets the rig
 * with its records, then gets a token, sets the login status and starts the fetch. That order
 * matters, since a pay fetch goes out only with the status LoginAccountPen and each request has to
 * carry the user's token. The managers are shared by all tests and end in cleanupTestCase().
 */
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TTokenManager.h"
#include "tests/library/TAccountRig.h"

#include <QUrlQuery>
#include <QtTest>

namespace {

const QString kPayPath = QStringLiteral("/own/pos/v1/user-center/user/goods/record");
const QString kDownloadPath = QStringLiteral("/own/pgsm/v1/goods/download");

TPayRecordManager* Records()
{
    return TPayRecordManager::Instance();
}

// The ids are padded to four digits and numbered from g0000, so a missing, doubled or misplaced
// entry shows by its position.
QJsonArray PayItems(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{L("goodsId"), QStringLiteral("g%1").arg(i, 4, 10, QLatin1Char('0'))},
                                 {L("payTime"), QStringLiteral("2026-01-01T10:00:00")}});
    return items;
}

// The records are filed under the user id and then under their kind. An empty user id files them
// for the anonymous login.
QJsonObject WithRecords(const QString& userId, const char* kind, const QJsonArray& items)
{
    QJsonObject accounts = TAccountRig::Accounts();
    accounts.insert(L("records"), QJsonObject{{userId, QJsonObject{{L(kind), items}}}});
    return accounts;
}

// Gives the page numbers in the order of the requests. The key differs: pay requests use page,
// download requests use pageIndex.
QStringList AskedPages(const QJsonArray& requests, const char* key)
{
    QStringList pages;
    for (const QJsonValue& record : requests)
        pages.append(QUrlQuery(record.toObject().value(L("query")).toString()).queryItemValue(L(key)));
    return pages;
}

} // namespace

// Pay and download records, page by page, against the stand-in.
class TestPayRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesMakeOneList_data();
    void pagesMakeOneList();
    void onlyAnAccountWithAReadyPen();
    void busyFetchIgnoresASecondRequest();
    void nonJsonPageEndsTheFetch();
    void fullPagesWithoutPageNumber();
    void downloadRecordsAsAnonymous();

private:
    void LogIn(const char* name, const char* password, ELoginStatus status);
    QList<TPayRecord> FetchPay();

    TAccountRig m_rig;
};

void TestPayRecords::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(m_rig.Start());
}

void TestPayRecords::cleanupTestCase()
{
    // The managers that send requests end before the request layer they use.
    TPayRecordManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    THttpRequestManager::Shutdown();
}

void TestPayRecords::LogIn(const char* name, const char* password, ELoginStatus status)
{
    // The spy is made before the request, so that no answer can come unseen.
    QSignalSpy token(TTokenManager::Instance(), &TTokenManager::GetTokenFinished);
    TTokenManager::Instance()->GetToken(this, TAccountRig::User(name, password));
    QVERIFY(TAccountRig::Wait(token));
    TUserInfo user = TAccountRig::User(name, password);
    // The fifth argument of the signal is the user id from the server. It has to be set before
    // SetCurrentUser(), which remembers nothing for a user without an id.
    user.userId = token.first().at(4).toString();
    TLoginManager::Instance()->SetCurrentUser(user);
    TLoginManager::Instance()->SetLoginStatus(status);
}

QList<TPayRecord> TestPayRecords::FetchPay()
{
    // Made before the request, because a refused fetch sends its signal within the call.
    QSignalSpy finished(Records(), &TPayRecordManager::SigGetPayRecordFinished);
    Records()->RequestPayRecords();
    // QVERIFY cannot be used in a function that returns a value. A timeout gives one marked record
    // instead, and no caller expects a list of size 1.
    if (!TAccountRig::Wait(finished))
        return {TPayRecord{L("timed out"), QString()}};
    return finished.first().at(0).value<QList<TPayRecord>>();
}

// A page holds 100 records and a shorter one ends the fetch: 207 takes pages of 100, 100 and 7.
// Exactly 100 needs a second, empty page, because a full page does not show that it is the last.
void TestPayRecords::pagesMakeOneList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("requests");
    QTest::newRow("207") << 207 << 3;
    QTest::newRow("99") << 99 << 1;
    QTest::newRow("100") << 100 << 2;
}

void TestPayRecords::pagesMakeOneList()
{
    QFETCH(int, count);
    QFETCH(int, requests);
    QVERIFY(m_rig.Reset(WithRecords(L("u-alice"), "pay", PayItems(count))));
    LogIn("alice", "alice-pw", LoginAccountPen);
    QSignalSpy finished(Records(), &TPayRecordManager::SigGetPayRecordFinished);
    const QList<TPayRecord> records = FetchPay();
    QCOMPARE(records.size(), count);
    for (int i = 0; i < records.size(); ++i)
        QCOMPARE(records.at(i).goodsId, QStringLiteral("g%1").arg(i, 4, 10, QLatin1Char('0')));
    const QJsonArray sent = m_rig.Requests(kPayPath);
    QCOMPARE(sent.size(), requests);
    for (const QJsonValue& record : sent) {
        QVERIFY(TAccountRig::Checks(record.toObject()).value(L("tokenMatchesUser")).toBool());
        QCOMPARE(QUrlQuery(record.toObject().value(L("query")).toString()).queryItemValue(L("rows")), L("100"));
    }
    // FetchPay() returns at the first signal. The pause would let a second one arrive before the
    // count is checked.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
}

void TestPayRecords::onlyAnAccountWithAReadyPen()
{
    QVERIFY(m_rig.Reset(WithRecords(L("u-alice"), "pay", PayItems(3))));
    // With each of these the answer is an empty list, sent before the call returns and without a
    // request to the server.
    for (ELoginStatus status : {LoginNone, LoginAnonymous, LoginAccount, LoginAnonymousPen}) {
        TLoginManager::Instance()->SetLoginStatus(status);
        QSignalSpy finished(Records(), &TPayRecordManager::SigGetPayRecordFinished);
        Records()->RequestPayRecords();
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.first().at(0).value<QList<TPayRecord>>().isEmpty());
    }
    QCOMPARE(m_rig.Requests(kPayPath).size(), 0);
}

void TestPayRecords::busyFetchIgnoresASecondRequest()
{
    QVERIFY(m_rig.Reset(WithRecords(L("u-alice"), "pay", PayItems(150))));
    LogIn("alice", "alice-pw", LoginAccountPen);
    QSignalSpy finished(Records(), &TPayRecordManager::SigGetPayRecordFinished);
    Records()->RequestPayRecords();
    // Comes while the first fetch waits for page 1. It starts no fetch of its own and gets no
    // signal of its own.
    Records()->RequestPayRecords();
    QVERIFY(TAccountRig::Wait(finished));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<QList<TPayRecord>>().size(), 150);
    // 150 records are a page of 100 and one of 50, each asked for once.
    QCOMPARE(AskedPages(m_rig.Requests(kPayPath), "page"), QStringList({L("1"), L("2")}));
    // A reply for another requester is ignored, even on the same URL.
    QObject other;
    // Sent by hand with the address of another object. Replies are told apart by the requester, as
    // the URL is the same.
    emit THttpRequestManager::Instance()->Finished(&other, TCommonApp::Instance()->GetGoodsRecordUrl(),
                                                   QNetworkReply::NoError, QString(), 200, QByteArray("{}"));
    QCOMPARE(finished.count(), 1);
}

void TestPayRecords::nonJsonPageEndsTheFetch()
{
    QVERIFY(m_rig.Reset(WithRecords(L("u-alice"), "pay", PayItems(207))));
    LogIn("alice", "alice-pw", LoginAccountPen);
    // Rules are taken newest first: page 1 comes from the one-time rule, page 2 is HTML.
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/own/pos/v1/user-center/user/goods/record", "mode": "nonjson"})"));
    // A full page numbered 1, so the fetch goes on to page 2 and there meets the older rule.
    const QJsonObject first{{L("data"), QJsonObject{{L("records"), PayItems(100)}, {L("page"), 1}}}};
    const QJsonObject rule{{L("path"), kPayPath}, {L("body"), first}, {L("times"), 1}};
    QVERIFY(m_rig.Fake().AddRule(QJsonDocument(rule).toJson(QJsonDocument::Compact)));
    // The unreadable page ends the fetch with the 100 records already gathered, and the signal
    // still comes.
    QCOMPARE(FetchPay().size(), 100);
    QCOMPARE(m_rig.Requests(kPayPath).size(), 2);
    // The fetch has ended: a later one runs.
    QVERIFY(m_rig.Reset(WithRecords(L("u-alice"), "pay", PayItems(207))));
    // The rules are gone after the reset, so page 2 is normal again. A fetch still marked as
    // running would ignore this request.
    LogIn("alice", "alice-pw", LoginAccountPen);
    QCOMPARE(FetchPay().size(), 207);
}

void TestPayRecords::fullPagesWithoutPageNumber()
{
    QVERIFY(m_rig.Reset(WithRecords(L("u-alice"), "pay", PayItems(207))));
    LogIn("alice", "alice-pw", LoginAccountPen);
    // A full page without a page number, so the fetch has to count its pages itself.
    const QJsonObject full{{L("data"), QJsonObject{{L("records"), PayItems(100)}}}};
    QJsonObject rule{{L("path"), kPayPath}, {L("body"), full}, {L("times"), 3}};
    QVERIFY(m_rig.Fake().AddRule(QJsonDocument(rule).toJson(QJsonDocument::Compact)));
    // The rule answers three times with 100 records. Page 4 comes from the stored 207, which end
    // on page 3, so it is empty and ends the fetch with 300.
    QCOMPARE(FetchPay().size(), 300);
    QCOMPARE(AskedPages(m_rig.Requests(kPayPath), "page"), QStringList({L("1"), L("2"), L("3"), L("4")}));
}

void TestPayRecords::downloadRecordsAsAnonymous()
{
    QJsonArray items;
    for (int i = 0; i < 120; ++i)
        items.append(QJsonObject{{L("goodsId"), QStringLiteral("d%1").arg(i)},
                                 {L("shopId"), L("12")},
                                 {L("downloadTime"), L("2026-02-01T08:00:00")}});
    // An entry without a time is left out of the result: 121 are stored, 120 come back, and the
    // last is d119.
    items.append(QJsonObject{{L("goodsId"), L("no time")}});
    QVERIFY(m_rig.Reset(WithRecords(QString(), "download", items)));
    QSignalSpy token(TTokenManager::Instance(), &TTokenManager::GetTokenFinished);
    // Without a user this asks for an anonymous token. Unlike pay records, download records are
    // fetched with the status LoginAnonymous.
    TTokenManager::Instance()->GetToken(this);
    QVERIFY(TAccountRig::Wait(token));
    TLoginManager::Instance()->SetLoginStatus(LoginAnonymous);
    QSignalSpy finished(Records(), &TPayRecordManager::SigGetDownloadRecordFinished);
    Records()->RequestDownloadRecords();
    QVERIFY(TAccountRig::Wait(finished));
    const QList<TDownloadRecord> records = finished.first().at(0).value<QList<TDownloadRecord>>();
    QCOMPARE(records.size(), 120);
    QCOMPARE(records.last().goodsId, L("d119"));
    QCOMPARE(AskedPages(m_rig.Requests(kDownloadPath), "pageIndex"), QStringList({L("1"), L("2")}));
}

QTEST_GUILESS_MAIN(TestPayRecords)
#include "TestPayRecords.moc"
