#include "app/TCommonApp.h"
#include "device/TDeviceManager.h"
#include "library/TCloudGoodsManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/TWindowManagers.h"
#include "tests/ui/TWindowPenRig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const std::string kPen = "ZAV3705000001";
const QString kLogin = QStringLiteral("/own/pls/v1/tavelo/login");
const QString kCheck = QStringLiteral("/open/dms/brand-service/v1/relations-check");

int CloudCount()
{
    return TLibraryManagerNew::Instance()->CountCloudGoods([](const TCloudGoodsInfo&) { return true; });
}

ELoginStatus Login()
{
    return TLoginManager::Instance()->GetLoginStatus();
}

EDeviceStatus Device()
{
    return TDeviceManager::Instance()->GetDeviceStatus();
}

} // namespace

// The real window's menu bar with the real managers and device manager against the stand-ins:
// alice logs in at start, the bar makes her pen ready and bound to her, her goods arrive, the pen
// goes, and after a restart she is remembered.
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
    TWindowPenRig m_pen{kPen};
};

void TestAccountEndToEnd::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    TLibraryTestFiles::CaptureLog();
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(L("penE"))));
    QVERIFY(QDir().mkpath(m_root.filePath(L("penE/Books"))));
    QVERIFY(m_rig.Start());
    QJsonObject accounts = TAccountRig::Accounts();
    const QString penId = m_pen.PenId();
    QCOMPARE(penId.size(), 40);
    accounts.insert(L("pens"), QJsonObject{{penId, L("u-alice")}});
    const QJsonArray pays{QJsonObject{{L("goodsId"), L("301")}, {L("payTime"), L("2026-01-04T00:00:00")}},
                          QJsonObject{{L("goodsId"), L("302")}, {L("payTime"), L("2026-01-06T00:00:00")}}};
    accounts.insert(L("records"), QJsonObject{{L("u-alice"), QJsonObject{{L("pay"), pays}}}});
    QVERIFY(m_rig.Reset(accounts));
    for (const char* id : {"301", "302"})
        m_source.records.insert(L(id), TLibraryTestFiles::ValidGoods(L(id)));
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    QVERIFY(m_pen.StartHub());
}

void TestAccountEndToEnd::cleanupTestCase()
{
    m_pen.CloseWindow();
    ShutdownWindowManagers();
    TCloudGoodsManager::Shutdown();
    m_pen.StopHub();
}

void TestAccountEndToEnd::aliceWithHerPen()
{
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    // Remembered from an earlier run, with auto-login.
    alice.userId = L("u-alice");
    alice.rememberPassword = true;
    alice.autoLogin = true;
    TLoginManager::Instance()->SetCurrentUser(alice);
    TLoginManager::Shutdown();
    // The library follows the login manager that the window's bar will use.
    TLibraryManagerNew::Instance();
    QVERIFY2(m_pen.Open(LoginAccount), qPrintable(m_rig.Dump()));
    QCOMPARE(CloudCount(), 0);

    // Her own pen: the bar's bind check finds it hers, and nothing is bound anew.
    QVERIFY(m_pen.Plug());
    QVERIFY2(QTest::qWaitFor([] { return Device() == DeviceReady && Login() == LoginAccountPen; }, 10000),
             qPrintable(m_rig.Dump()));
    QCOMPARE(TAccountRig::Checks(m_rig.Last(kCheck)).value(L("userAccount")).toString(), L("u-alice"));
    QVERIFY(m_rig.Requests(QStringLiteral("/open/dms/brand-service/v1/relations")).isEmpty());
    const QJsonObject penLogin = TAccountRig::Body(m_rig.Last(kLogin));
    QCOMPARE(penLogin.value(L("deviceId")).toString(), m_pen.PenId());
    QTRY_COMPARE_WITH_TIMEOUT(CloudCount(), 2, 8000);
    QCOMPARE(m_rig.TokenUserNow(), QJsonValue(L("u-alice")));

    // The pen goes: she stays logged in without it, and her cloud list empties.
    QVERIFY(m_pen.Pull());
    QVERIFY2(QTest::qWaitFor([] { return Login() == LoginAccount; }, 10000), qPrintable(m_rig.Dump()));
    QTRY_COMPARE_WITH_TIMEOUT(CloudCount(), 0, 8000);

    // After a restart she is remembered and sends the same digest.
    const QString digest = TAccountRig::Body(m_rig.Last(kLogin)).value(L("password")).toString();
    m_pen.CloseWindow();
    TLibraryManagerNew::Shutdown();
    TLoginManager::Shutdown();
    TUserInfo remembered;
    QVERIFY(TLoginManager::Instance()->GetLastLoginUserInfo(&remembered));
    QCOMPARE(remembered.userName, L("alice"));
    QVERIFY(remembered.userId.isEmpty());
    const int logins = m_rig.Requests(kLogin).size();
    QVERIFY2(m_pen.Open(LoginAccount), qPrintable(m_rig.Dump()));
    QCOMPARE(m_rig.Requests(kLogin).size(), logins + 1);
    QCOMPARE(TAccountRig::Body(m_rig.Last(kLogin)).value(L("password")).toString(), digest);

    // No password, digest or token (the stand-in's are "tok-N") reached the log.
    QCOMPARE(digest.size(), 32);
    for (const QString& secret : {L("alice-pw"), digest, L("tok-")})
        QCOMPARE(TLibraryTestFiles::LogLines(secret), 0);
}

QTEST_MAIN(TestAccountEndToEnd)
#include "TestAccountEndToEnd.moc"
