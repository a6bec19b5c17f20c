#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/library/TFakePenLink.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/TPenReadyFlow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const std::string kPen = "ZAV3705000001";
const QString kLogin = QStringLiteral("/own/pls/v1/tavelo/login");

int CloudCount()
{
    return TLibraryManagerNew::Instance()->CountCloudGoods([](const TCloudGoodsInfo&) { return true; });
}

} // namespace

// The real managers and device manager against the stand-ins: an account logs in, the pen
// becomes ready and bound, the account's goods arrive, the pen goes, and the user is remembered.
class TestAccountEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aliceWithHerPen();

private:
    QTemporaryDir m_root;
    TAccountRig m_rig;
    TFakeGoodsSource m_source;
    TFakePenLink m_link;
};

void TestAccountEndToEnd::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    TLibraryTestFiles::CaptureLog();
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(L("penE"))));
    QVERIFY(QDir().mkpath(m_root.filePath(L("penE/Books"))));
    QVERIFY(m_link.Connect(kPen));
    TDeviceManager* devices = TDeviceManager::Instance();

    QVERIFY(m_rig.Start());
    QJsonObject accounts = TAccountRig::Accounts();
    const QString penId = devices->GetDeviceInfo()->GetDeviceId();
    QCOMPARE(penId.size(), 40);
    accounts.insert(L("pens"), QJsonObject{{penId, L("u-alice")}});
    const QJsonArray pays{QJsonObject{{L("goodsId"), L("301")}, {L("payTime"), L("2026-01-04T00:00:00")}},
                          QJsonObject{{L("goodsId"), L("302")}, {L("payTime"), L("2026-01-06T00:00:00")}}};
    accounts.insert(L("records"), QJsonObject{{L("u-alice"), QJsonObject{{L("pay"), pays}}}});
    QVERIFY(m_rig.Reset(accounts));
    for (const char* id : {"301", "302"})
        m_source.records.insert(L(id), TLibraryTestFiles::ValidGoods(L(id)));
    TLibraryManagerNew::Instance();
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
}

void TestAccountEndToEnd::cleanupTestCase()
{
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TPayRecordManager::Shutdown();
    TUserDeviceBindManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    TDeviceManager::Shutdown();
    THttpRequestManager::Shutdown();
    m_link.Stop();
}

void TestAccountEndToEnd::aliceWithHerPen()
{
    TPenReadyFlow flow(m_rig.Fake());
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    alice.rememberPassword = true;
    QVERIFY2(flow.LogIn(alice), qPrintable(flow.Failure()));
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginAccount);
    QCOMPARE(CloudCount(), 0);

    QVERIFY2(flow.PenReady(), qPrintable(flow.Failure()));
    QCOMPARE(flow.BindState(), L("BINDED"));
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginAccountPen);
    QCOMPARE(TDeviceManager::Instance()->GetDeviceStatus(), DeviceReady);
    const QJsonObject penLogin = TAccountRig::Body(m_rig.Last(kLogin));
    QCOMPARE(penLogin.value(L("deviceId")).toString(), TDeviceManager::Instance()->GetDeviceInfo()->GetDeviceId());
    QTRY_COMPARE_WITH_TIMEOUT(CloudCount(), 2, 8000);
    QCOMPARE(m_rig.TokenUserNow(), QJsonValue(L("u-alice")));

    QVERIFY2(flow.PenGone(), qPrintable(flow.Failure()));
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginAccount);
    QCOMPARE(CloudCount(), 0);

    // After a restart she is remembered and sends the same digest.
    const QString digest = TAccountRig::Body(m_rig.Last(kLogin)).value(L("password")).toString();
    TLibraryManagerNew::Shutdown();
    TLoginManager::Shutdown();
    TUserInfo remembered;
    QVERIFY(TLoginManager::Instance()->GetLastLoginUserInfo(&remembered));
    QVERIFY(remembered.userId.isEmpty());
    QVERIFY2(flow.LogIn(remembered), qPrintable(flow.Failure()));
    QCOMPARE(TAccountRig::Body(m_rig.Last(kLogin)).value(L("password")).toString(), digest);

    // No password, digest or token (the stand-in's are "tok-N") reached the log.
    QCOMPARE(digest.size(), 32);
    for (const QString& secret : {L("alice-pw"), digest, L("tok-")})
        QCOMPARE(TLibraryTestFiles::LogLines(secret), 0);
}

QTEST_GUILESS_MAIN(TestAccountEndToEnd)
#include "TestAccountEndToEnd.moc"
