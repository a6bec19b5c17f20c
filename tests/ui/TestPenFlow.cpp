// A plugged pen from its arrival to a settled state, in the real window with the real device
// manager over a stand-in devicehub and the account stand-in: the server checks, the bind
// question, binding, the ready prompt, failures, and the pen pulled out.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TShopMapManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TWindowManagers.h"
#include "tests/ui/TWindowPenRig.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuDeviceWidget.h"
#include "ui/TMenuWidget.h"
#include "web/EJsRequestType.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {
// The pen rig is built with this serial, and PenId() hands back the id derived by that rig, so the
// tests compare requests with PenId() and not with this string.
const std::string kSerial = "ZAV3705000042";
#ifdef TAVELO_PEN_RUNS
// The AddressSanitizer copy runs every row this many times in a row (TAVELO_TEST_PEN_RUNS for more).
const int kRuns = qEnvironmentVariableIsSet("TAVELO_TEST_PEN_RUNS")
                      ? qMax(1, qEnvironmentVariableIntValue("TAVELO_TEST_PEN_RUNS"))
                      : TAVELO_PEN_RUNS;
#else
// With a single run pen_data() leaves the row names plain; with more it adds "#1", "#2" and so on,
// so that a failing repeat can be told from the others.
const int kRuns = 1;
#endif
const char* const kLogin = "/own/pls/v1/tavelo/login";
const char* const kBind = "/open/dms/brand-service/v1/relations";
const char* const kCollect = "/own/data-collection/v1/handle";

// The userId matches the "u-alice" used as a pen's user in the rows, which is how a pen counts as
// hers. Open() overrides autoLogin, so the same remembered account serves both the logged-in and
// the anonymous start.
TUserInfo Alice()
{
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    alice.userId = L("u-alice");
    alice.rememberPassword = true;
    alice.autoLogin = true;
    return alice;
}

ELoginStatus Login()
{
    return TLoginManager::Instance()->GetLoginStatus();
}

// "device_id consumer_id" of each usage record of the given type.
QStringList PenRecords(const QJsonArray& records, const QString& type)
{
    // A record of another type is skipped, but one of the right type that lacks an id still gives
    // an entry with an empty half. A comparison with the full list therefore also catches missing
    // ids and duplicate records.
    QStringList found;
    for (const QJsonValue& record : records) {
        const QJsonObject body = TAccountRig::Body(record.toObject());
        if (body.value(L("type")).toString() != type)
            continue;
        const QJsonObject data = body.value(L("data")).toObject();
        found << data.value(L("device_id")).toString() + L(" ") + data.value(L("consumer_id")).toString();
    }
    return found;
}

QString WebPageOf(const QList<QVariant>& emitted)
{
    // The page travels percent-encoded inside the "url" query item of the emitted link, so it is
    // fully decoded before it can be compared with a plain address. A link without that item gives
    // an empty string.
    return QUrlQuery(emitted.at(0).toUrl()).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
}

// Every message of the run, to look for secrets in.
QStringList g_messages;
// Set by initTestCase() before any message can reach Capture(), which calls it without a null
// check.
QtMessageHandler g_previous = nullptr;

// Forwarding keeps the test framework's own output and its handling of messages working while this
// handler is installed.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    g_previous(type, context, text);
}

EDeviceStatus Device()
{
    return TDeviceManager::Instance()->GetDeviceStatus();
}
} // namespace

class TestPenFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void pen_data();
    void pen();
    void removalAtFive();
    void logoutAtFiveThenRemovalAtFour();
    void removalDuringAHeldCheck();
    void noPromptWithoutAutoShowLogin();
    void scriptRequestsWithThePen_data();
    void scriptRequestsWithThePen();

private:
    QString PenId() const { return m_pen.PenId(); }
    // The window with its login settled at `login`, the device link up, the pen table as given.
    bool Open(const QJsonValue& penRow, bool aliceLoggedIn);
    bool Plug() { return m_pen.Plug(); }
    bool Pull() { return m_pen.Pull(); }
    // True only if both statuses are reached together within the time-out and still hold a moment
    // later.
    bool Settled(EDeviceStatus device, ELoginStatus login, int timeoutMs = 10000);

    // Holds the directory that plays the pen's drive. Being declared first it is destroyed last,
    // after the rigs that work with it.
    QTemporaryDir m_root;
    TAccountRig m_rig;
    TWindowPenRig m_pen{kSerial};
    // Borrowed from m_pen, which opens and closes the window; valid from Open() until cleanup().
    TMainWindow* m_window = nullptr;
};

// The message handler goes in first so that start-up messages are searched for secrets too. The
// environment is set before the rigs start and before any window opens.
void TestPenFlow::initTestCase()
{
    g_previous = qInstallMessageHandler(Capture);
    // Qt needs the enum registered by name before a signal carrying it can be delivered through a
    // queued connection.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // Long enough for any answer of a busy stand-in; the silent row holds its answer far longer.
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "6000");
    // Maps drive letter E to the temporary folder, as "E=<root>/penE"; the folder itself is made
    // on the next line.
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(L("penE"))));
    QVERIFY(QDir().mkpath(m_root.filePath(L("penE"))));
    QVERIFY(m_rig.Start());
    QVERIFY(m_pen.StartHub());
}

void TestPenFlow::init()
{
    QVERIFY(m_rig.Reset());
    TLoginManager::Shutdown();
    // Two of the tests switch this off, and the prompts that pen() expects depend on it being on.
    TCommonApp::Instance()->SetAutoShowLogin(1);
}

// Also runs after a check has failed half way, when the pen may still be plugged in. It is pulled
// while the window is still open, so the next row starts from a disconnected device.
void TestPenFlow::cleanup()
{
    if (Device() != DeviceDisconnected)
        Pull();
    m_pen.CloseWindow();
    m_window = nullptr;
}

void TestPenFlow::cleanupTestCase()
{
    // No typed password, its digest or a token the stand-in issued ("tok-N") was logged.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("alice-pw", QCryptographicHash::Md5).toHex());
    // The digest is searched for as lowercase hex, the form toHex() gives. "tok-" is just the
    // common prefix, so one search covers tokens of any number.
    for (const QString& secret : {L("alice-pw"), digest, L("tok-")}) {
        for (const QString& message : g_messages)
            QVERIFY2(!message.contains(secret), qPrintable(message));
    }
    // Without this the search above would pass on an empty list, for example if the handler had
    // not been installed.
    QVERIFY(!g_messages.isEmpty());
    ShutdownWindowManagers();
    m_pen.StopHub();
}

bool TestPenFlow::Open(const QJsonValue& penRow, bool aliceLoggedIn)
{
    QJsonObject accounts = TAccountRig::Accounts();
    QJsonObject pens = accounts.value(L("pens")).toObject();
    if (!penRow.isUndefined())
        pens.insert(PenId(), penRow);
    accounts.insert(L("pens"), pens);
    if (!m_rig.Fake().SetAccounts(accounts))
        return false;
    TUserInfo alice = Alice();
    // With false the account stays remembered, yet the window is expected to settle as anonymous.
    // That is how the "pre-filled" row can find alice's name without her being logged in.
    alice.autoLogin = aliceLoggedIn;
    TLoginManager::Instance()->SetCurrentUser(alice);
    TLoginManager::Shutdown();
    const bool opened = m_pen.Open(aliceLoggedIn ? LoginAccount : ELoginStatus::LoginAnonymous);
    m_window = m_pen.Window();
    return opened;
}

// Reaching the pair is not enough, since the flow passes through states on its way. A pair that is
// met and then left within 300 ms gives false, so a test cannot pass on an intermediate state.
bool TestPenFlow::Settled(EDeviceStatus device, ELoginStatus login, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return Device() == device && Login() == login; }, timeoutMs))
        return false;
    // Nothing moves on afterwards.
    QTest::qWait(300);
    return Device() == device && Login() == login;
}

// An answer is split at its first colon. "ask" clicks the named button of the bind question or
// closes it, "yes" and "no" click in a message box, "error" expects a text and closes, and
// "login", "prefilled" and "suggests" handle the login dialog. In the rows that end in failure or
// refusal the device stays at 3 and the login at 3 if alice was logged in, else 2.
void TestPenFlow::pen_data()
{
    QTest::addColumn<QJsonValue>("row"); // the pen's row at the stand-in
    QTest::addColumn<bool>("alice");     // alice logged in before the plug
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QStringList>("answers"); // the dialogs in order, as "kind:detail"
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("login");
    QTest::addColumn<QString>("boundTo"); // the pen's user at the stand-in afterwards ("-": unchecked)

    for (int run = 1; run <= kRuns; ++run) {
        // The repeat number goes into the name, as in "lost #2", to keep the row names unique.
        const auto Row = [run](const char* name) -> QTestData& {
            return kRuns == 1 ? QTest::newRow(name) : QTest::addRow("%s #%d", name, run);
        };
        const QJsonValue unbound = QJsonValue::Null;
        const QJsonValue alices(L("u-alice"));
        const QJsonValue bobs(L("u-bob"));
        Row("unbound, anonymous, bind alice")
            << unbound << false << QByteArray() << QStringList{L("ask:Bind the account"), L("login:alice"), L("yes")}
            << 4 << 5 << L("u-alice");
        // The pen already has a user, so there is no bind question: the login dialog opens with
        // the account filled in and just the password is typed.
        Row("alice's, anonymous, pre-filled")
            << alices << false << QByteArray() << QStringList{L("prefilled:alice")} << 4 << 5 << L("u-alice");
        Row("alice's, alice") << alices << true << QByteArray() << QStringList() << 4 << 5 << L("u-alice");
        // Alice is logged in but the pen is bob's, so the dialog offers bob's account. Closing it
        // leaves the pen ready with login 4, not 5, and the pen still bob's.
        Row("bob's, alice") << bobs << true << QByteArray() << QStringList{L("suggests:bob")} << 4 << 4 << L("u-bob");
        Row("unbound, alice, no") << unbound << true << QByteArray() << QStringList{L("no")} << 3 << 3 << L("-");
        Row("unbound, alice, yes") << unbound << true << QByteArray() << QStringList{L("yes")} << 4 << 5
                                   << L("u-alice");
        // An object in place of a plain user lets the row set the pen's status and brand as well
        // as its missing user.
        const QJsonObject lost{{L("user"), QJsonValue::Null}, {L("brandName"), L("Korvane")}, {L("status"), 0}};
        Row("lost") << QJsonValue(lost) << false << QByteArray() << QStringList{L("error:Device is lost")} << 3 << 2
                    << L("-");
        // Undefined, unlike null, makes Open() leave the pen out of the table altogether.
        Row("unknown") << QJsonValue(QJsonValue::Undefined) << false << QByteArray()
                       << QStringList{L("error:Get device info fail")} << 3 << 2 << L("-");
        Row("500 check") << unbound << false << QByteArray(R"({"path": "/open/dms/brand-service/v1/relations-check",
                                                     "status": 500, "mode": "nonjson"})")
                         << QStringList{L("error:Get device bind info fail")} << 3 << 2 << L("-");
        Row("no ticket") << unbound << false << QByteArray("nokey") << QStringList{L("error:Get device info fail")} << 3
                         << 2 << L("-");
        // The device query's path ends in the pen's id, hence the prefix match. The answer is held
        // for 30000 ms against an account time-out of 6000 ms, so the error comes from the
        // time-out.
        Row("silent") << unbound << false
                      << QByteArray(R"({"path": "/open/dms/brand-service/v1/devices", "prefix": true,
                                                  "delayMs": 30000})")
                      << QStringList{L("error:Get device info fail")} << 3 << 2 << L("-");
        Row("bound id ../x") << QJsonValue(L("../x")) << false << QByteArray() << QStringList{L("ask:close")} << 4 << 4
                             << L("-");
        // Limited to POST, so that the refusal hits the bind request itself. Alice confirms first
        // and then gets the error, and her own login stays as it was.
        Row("bind refused") << unbound << true
                            << QByteArray(R"({"path": "/open/dms/brand-service/v1/relations", "method": "POST",
                                                        "resultMsg": "refused", "resultCode": "DMS-1"})")
                            << QStringList{L("yes"), L("error:Bind device fail")} << 3 << 3 << L("-");
    }
}

void TestPenFlow::pen()
{
    QFETCH(QJsonValue, row);
    QFETCH(bool, alice);
    QFETCH(QByteArray, rule);
    QFETCH(QStringList, answers);
    QFETCH(int, device);
    QFETCH(int, login);
    QFETCH(QString, boundTo);
    QVERIFY2(Open(row, alice), qPrintable(m_rig.Dump()));
    // The key and the rules are changed after Open(), so the window's own login has already
    // settled and just the pen's part of the flow is affected.
    if (rule == "nokey")
        THttpTestConfig::SetServerValue(L("config/signKeyFile"), L("/nonexistent/key"));
    else if (!rule.isEmpty())
        QVERIFY(m_rig.Fake().AddRule(rule));
    TDialogDriver driver;
    QStringList seen;
    // Connected after the bar: the ready prompt opens only once later listeners have seen 4.
    QSignalSpy statuses(TLoginManager::Instance(), &TLoginManager::LoginStatusChanged);
    QString promptAfter; // "4" when a ready prompt saw status 4 reach the later listener
    // Keeps the first prompt's finding. If the prompt were opened straight from an earlier
    // listener of the same signal, the spy would not have been called with 4 yet, and the result
    // would be "none" or "other" instead of "4".
    auto notePrompt = [&statuses, &promptAfter] {
        if (promptAfter.isEmpty() && TLoginManager::Instance()->GetLoginStatus() == LoginAnonymousPen)
            promptAfter = statuses.isEmpty()                                                 ? L("none")
                          : statuses.last().at(0).value<ELoginStatus>() == LoginAnonymousPen ? L("4")
                                                                                             : L("other");
    };
    for (const QString& answer : answers) {
        // "error:Device is lost" gives the kind "error" and the detail "Device is lost"; a bare
        // "yes" gives an empty detail.
        const QString kind = answer.section(QLatin1Char(':'), 0, 0);
        const QString detail = answer.section(QLatin1Char(':'), 1);
        if (kind == L("ask"))
            driver.Expect(L("AskBindDeviceDialog"), [detail, notePrompt](TDialogDriver& d) {
                notePrompt();
                if (detail == L("close"))
                    d.Close();
                else
                    d.Click(QString(), detail);
                d.WaitClosed();
            });
        else if (kind == L("yes") || kind == L("no"))
            driver.Expect(L("TMessageDialog"), [&seen, kind](TDialogDriver& d) {
                // The texts are taken before the click, while the dialog still exists.
                seen << d.Texts();
                d.Click(QString(), kind);
                d.WaitClosed();
            });
        else if (kind == L("error")) // the silent row's comes only after the account time-out
            driver.Expect(
                L("TMessageDialog"),
                [&seen](TDialogDriver& d) {
                    seen << d.Texts();
                    d.Close();
                },
                30000);
        else
            driver.Expect(L("LoginDialog"), [&seen, kind, detail, notePrompt](TDialogDriver& d) {
                if (kind == L("prefilled"))
                    notePrompt();
                // Read before anything is typed, so it holds the account the dialog itself
                // offered. This is what the "prefilled" and "suggests" checks further down rely
                // on.
                seen << d.Text(L("CommonLineEdit"));
                if (kind == L("suggests")) {
                    d.Close();
                    return;
                }
                // A pre-filled account is left untouched; typing it here would hide a dialog that
                // failed to offer it.
                if (kind == L("login"))
                    d.Type(L("CommonLineEdit"), detail);
                d.Type(L("PasswordEdit"), L("alice-pw"));
                d.Click(L("CommonBlueButton"));
                d.WaitClosed();
            });
    }
    QVERIFY(Plug());
    QVERIFY2(driver.WaitDone(30000), qPrintable(driver.Failure() + L("\n") + m_rig.Dump()));
    QVERIFY2(Settled(EDeviceStatus(device), ELoginStatus(login)),
             qPrintable(QStringLiteral("device %1 login %2 seen %3\n%4")
                            .arg(Device())
                            .arg(Login())
                            .arg(seen.join(L("|")), m_rig.Dump())));
    // Rows that begin anonymous and start with the bind question or the pre-filled login have a
    // ready prompt. For the others, such as "lost" or "bob's, alice", promptAfter must still be
    // empty.
    const bool prompted = !alice && !answers.isEmpty()
                          && (answers.first().startsWith(L("ask:")) || answers.first().startsWith(L("prefilled:")));
    QCOMPARE(promptAfter, prompted ? L("4") : QString());
    for (const QString& answer : answers) {
        // mid(6) drops the six characters of "error:", leaving the exact text that must be among
        // those seen.
        if (answer.startsWith(L("error:")))
            QVERIFY2(seen.contains(answer.mid(6)), qPrintable(seen.join(L("|"))));
        if (answer.startsWith(L("prefilled:")) || answer.startsWith(L("suggests:")))
            QVERIFY2(seen.contains(answer.section(QLatin1Char(':'), 1)), qPrintable(seen.join(L("|"))));
    }
    if (device == DeviceReady) {
        // The pen's name shows, and its codes count.
        QCOMPARE(m_window->MenuWidget()->DeviceLabel()->findChildren<QLabel*>().value(1)->text(), L("ZAV-3705"));
    }
    if (boundTo != L("-")) {
        QObject probe;
        const QJsonArray binds = m_rig.Requests(L(kBind));
        // A bind request naming alice must exist just when the pen began without a user and ended
        // as hers. In "alice's, alice" the row is already a string, so a request binding her again
        // would fail the comparison.
        bool boundByUs = false;
        for (const QJsonValue& bind : binds)
            boundByUs = boundByUs || TAccountRig::Body(bind.toObject()).value(L("userAccount")).toString() == boundTo;
        QCOMPARE(boundByUs, !row.isString() && boundTo == L("u-alice"));
    }
    // No typed password or issued token reached a request's record other than as asked.
    const QJsonArray logins = m_rig.Requests(L(kLogin));
    // Opening the window already logs in, so even a row whose pen fails has a login on record.
    QVERIFY(!logins.isEmpty());
    // Login 5 means the account was logged in together with the pen, so the latest login request
    // has to carry the pen's id.
    if (boundTo == L("u-alice") && login == LoginAccountPen)
        QCOMPARE(TAccountRig::Body(logins.last().toObject()).value(L("deviceId")).toString(), PenId());
}

// Pulling the pen from login 5 takes away the pen but not the account: the login falls back to
// LoginAccount.
void TestPenFlow::removalAtFive()
{
    QVERIFY(Open(QJsonValue(L("u-alice")), true));
    QVERIFY(Plug());
    QVERIFY(Settled(DeviceReady, LoginAccountPen));
    // The spies are made once the ready state has settled, so what they count comes from the
    // removal and not from the plug.
    QSignalSpy removed(TSignalBridgeManager::Instance(), &TSignalBridgeManager::RemoveAuthorityHistory);
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QVERIFY(Pull());
    QVERIFY(Settled(DeviceDisconnected, LoginAccount));
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(0).at(0).toString(), L("devicemgr"));
    QCOMPARE(removed.at(1).at(0).toString(), L("downloadmgr"));
    QVERIFY(!links.isEmpty());
    QCOMPARE(WebPageOf(links.first()), TCommonApp::Instance()->GetHomePage());
    // The connection and the disconnection are recorded with the pen and its user.
    const QString pen = PenId() + L(" u-alice");
    QTRY_COMPARE(PenRecords(m_rig.Requests(L(kCollect)), L("qv_tavelo_device_un_connect")), QStringList{pen});
    QCOMPARE(PenRecords(m_rig.Requests(L(kCollect)), L("qv_tavelo_device_connect")), QStringList{pen});
}

// Logging out drops the account but keeps the pen: the device stays ready and a new login goes out
// with the pen's id. Pulling the pen from there ends at LoginAnonymous, since no account is left
// to fall back to.
void TestPenFlow::logoutAtFiveThenRemovalAtFour()
{
    QVERIFY(Open(QJsonValue(L("u-alice")), true));
    QVERIFY(Plug());
    QVERIFY(Settled(DeviceReady, LoginAccountPen));
    m_window->MenuWidget()->OnLogoutClicked();
    QVERIFY(Settled(DeviceReady, LoginAnonymousPen));
    QCOMPARE(TAccountRig::Body(m_rig.Last(L(kLogin))).value(L("deviceId")).toString(), PenId());
    QVERIFY(Pull());
    QVERIFY(Settled(DeviceDisconnected, ELoginStatus::LoginAnonymous));
}

// The pen leaves while the server's answer about its binding is still on the way.
void TestPenFlow::removalDuringAHeldCheck()
{
    QVERIFY(Open(QJsonValue::Null, false));
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/open/dms/brand-service/v1/relations-check", "delayMs": 1000})"));
    QVERIFY(Plug());
    QTRY_COMPARE(m_rig.Requests(L("/open/dms/brand-service/v1/relations-check")).size(), 1);
    QCOMPARE(Device(), DeviceBinding);
    QVERIFY(Pull());
    // The late answer carries nothing on: no token with the pen, and the statuses stay.
    QTest::qWait(1500);
    QVERIFY(Settled(DeviceDisconnected, ELoginStatus::LoginAnonymous));
    // Takes in the logins made by Open() as well. A body without a deviceId reads as an empty
    // string, so it passes the same comparison.
    for (const QJsonValue& login : m_rig.Requests(L(kLogin)))
        QCOMPARE(TAccountRig::Body(login.toObject()).value(L("deviceId")).toString(), QString());
}

void TestPenFlow::noPromptWithoutAutoShowLogin()
{
    // Switched off before the window opens; init() turns it on again for the next test. An unbound
    // pen with nobody logged in would otherwise bring up the bind question.
    TCommonApp::Instance()->SetAutoShowLogin(0);
    QVERIFY(Open(QJsonValue::Null, false));
    QSignalSpy shown(TSignalBridgeManager::Instance(), &TSignalBridgeManager::ShowMask);
    QVERIFY(Plug());
    QVERIFY(Settled(DeviceReady, LoginAnonymousPen));
    QTest::qWait(300);
    QCOMPARE(shown.count(), 0);
    // The requests in their order: the device query, the check as nobody, the login with the pen.
    const QJsonArray all = m_rig.Fake().Requests();
    QStringList order;
    for (const QJsonValue& record : all) {
        const QString path = record.toObject().value(L("path")).toString();
        if (path.contains(L("/devices/")) || path.endsWith(L("relations-check")) || path.endsWith(L("login")))
            order << path.section(QLatin1Char('/'), -1);
    }
    // Comparing the last three entries leaves out the logins that Open() caused. Each entry is the
    // last part of a path, so the device query shows up as the pen's id.
    QCOMPARE(order.mid(order.size() - 3), (QStringList{PenId(), L("relations-check"), L("login")}));
    const QJsonObject check = TAccountRig::Checks(m_rig.Last(L("/open/dms/brand-service/v1/relations-check")));
    // With no one logged in the check still sends an account field, holding "0" rather than an
    // empty string.
    QCOMPARE(check.value(L("userAccount")).toString(), L("0"));
    const QJsonObject penLogin = TAccountRig::Body(m_rig.Last(L(kLogin)));
    QCOMPARE(penLogin.value(L("deviceId")).toString(), PenId());
}

// The rows are named after the login status they settle at: 4 with the pen alone, 5 with alice and
// her pen.
void TestPenFlow::scriptRequestsWithThePen_data()
{
    QTest::addColumn<QJsonValue>("row");
    QTest::addColumn<bool>("alice");
    QTest::addColumn<int>("login");
    QTest::newRow("4") << QJsonValue(QJsonValue::Null) << false << int(LoginAnonymousPen);
    QTest::newRow("5") << QJsonValue(L("u-alice")) << true << int(LoginAccountPen);
}

// A script's login request with the pen ready logs in again the same way, with the pen.
void TestPenFlow::scriptRequestsWithThePen()
{
    QFETCH(QJsonValue, row);
    QFETCH(bool, alice);
    QFETCH(int, login);
    // With prompts off no dialog comes up that would need a driver, including in the anonymous
    // row.
    TCommonApp::Instance()->SetAutoShowLogin(0);
    QVERIFY(Open(row, alice));
    QVERIFY(Plug());
    QVERIFY(Settled(DeviceReady, ELoginStatus(login)));
    // Opening the window and plugging in the pen have already made login requests, so the script's
    // own is counted from here.
    const int before = m_rig.Requests(L(kLogin)).size();
    const QByteArray param(R"({"popup_dialog": false})");
    // The signal returns its slot's value. An empty answer comes back at once and the login itself
    // follows later, which is why the next check retries.
    QCOMPARE(emit m_window->CenterWidget()->JsRequested(ERequireLogin, param), QByteArray());
    QTRY_COMPARE(m_rig.Requests(L(kLogin)).size(), before + 1);
    const QJsonObject body = TAccountRig::Body(m_rig.Last(L(kLogin)));
    // An anonymous login sends no user name but still has the pen's id, so this tells the two rows
    // apart.
    QCOMPARE(body.value(L("username")).toString(), alice ? L("alice") : QString());
    QCOMPARE(body.value(L("deviceId")).toString(), PenId());
    QVERIFY(Settled(DeviceReady, ELoginStatus(login)));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included after it.
QTEST_MAIN(TestPenFlow)
#include "TestPenFlow.moc"
