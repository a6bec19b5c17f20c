// The script bridge offscreen, with the real managers: the origin gate, the published
// interface, the calls and notifications, and the request kinds.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TLoginManager.h"
#include "tests/support/TFakeOpener.h"
#include "tests/support/TLogSpy.h"
#include "tests/web/TUrlHandlerSpy.h"
#include "web/TWebChannelObject.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// The two origins differ in the port alone. The gate rows expect the first to reach every call
// tried there, and the second to reach the language and skin calls but neither the token nor the
// error text.
const char* kFull = "http://127.0.0.1:18080";
const char* kIsli = "http://127.0.0.1:18081";

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// Text that is not a JSON object gives an empty object here. A malformed answer therefore fails
// the value comparison that follows instead of stopping the test program.
QJsonObject Json(const QVariant& text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

} // namespace

// One bridge serves all the tests. A test picks the calling origin with SetCaller, attaches spies,
// calls a JS method and compares the signals, the log or the managers' state. The managers are
// process-wide singletons, so the token, the login status and the user outlive a test, and a test
// that depends on one of them sets it first. Qt Test runs the slots in the order of declaration,
// and m_desktop's record of started links is not cleared between them.
class TestWebBridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void gate_data();
    void gate();
    void refusedCallsDoNothing();
    void publishedInterfaceIsTheMethods();
    void setTokenKeepsBadTokens_data();
    void setTokenKeepsBadTokens();
    void goodsDownKeepsItsIdWhole();
    void openQQ_data();
    void openQQ();
    void answersBeforeReturn();
    void loginChanges_data();
    void loginChanges();
    void deviceChanges_data();
    void deviceChanges();
    void parametersAndLists();
    void requestKinds();
    void logHoldsNoSecrets();

private:
    void SetCaller(const QString& url) { m_caller = QUrl(url); }
    // Tests that check whether JsPay wrote this file have to think of leftovers, because the path
    // is the same for every call and the file stays after a test.
    QString PayFile() const { return TCommonApp::Instance()->GetTempDir() + L("/pay.html"); }

    TLogSpy m_log;
    TWebChannelObject* m_bridge = nullptr;
    QUrl m_caller;
    TUrlHandlerSpy m_urlSpy;
    TFakeOpener m_desktop;
    // Holds the xdg-mime script and the answer file it prints. It is a member because PATH points
    // into it until the program ends.
    QTemporaryDir m_bin;
};

void TestWebBridge::initTestCase()
{
    // The spy is installed before the bridge is built, so that messages from its construction on
    // are caught.
    m_log.Install();
    // QSignalSpy can record an argument only if its type is known to the meta-type system, and
    // JsRequested carries this enum.
    qRegisterMetaType<EJsRequestType>();
    m_bridge = new TWebChannelObject(this);
    m_bridge->SetOrigins(TTrustedOrigins(L(kFull), L(kIsli)));
    // The lambda returns the member as it stands when the bridge asks. SetCaller thus changes the
    // origin of the next call without a new bridge.
    m_bridge->SetOriginProvider([this]() { return m_caller; });
    // QDesktopServices hands links of these schemes to the spy's Open slot inside the process. A
    // link that takes this route shows up in m_urlSpy, where the tests expect none.
    QDesktopServices::setUrlHandler(L("tencent"), &m_urlSpy, "Open");
    QDesktopServices::setUrlHandler(L("tavelo"), &m_urlSpy, "Open");
    // A stand-in for xdg-mime whose answer the test chooses.
    QVERIFY(m_bin.isValid());
    QFile script(m_bin.filePath(L("xdg-mime")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script prints the file named answer from its own directory. With no such file it prints
    // nothing, since the error text is dropped, and that reads as no handler registered.
    script.write("#!/bin/sh\ncat \"$(dirname \"$0\")/answer\" 2>/dev/null\n");
    script.close();
    // A file made by QFile has no execute permission, and without it the script could not be
    // started by name.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(m_desktop.IsValid());
    // This replaces the whole PATH. The directory of the script comes first, so its xdg-mime is
    // found before any other. The script itself needs cat and dirname, which have to be reachable
    // through the second part.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_desktop.PathValue());
}

// Runs before each data row as well. It goes back to the shop's origin, so a test that says
// nothing about the caller is a trusted one. The managers and m_desktop keep what earlier tests
// left.
void TestWebBridge::init()
{
    SetCaller(L(kFull) + L("/index.html"));
    m_urlSpy.urls.clear();
    m_log.Clear();
}

void TestWebBridge::gate_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("isli");
    QTest::newRow("shop, any path") << L(kFull) + L("/a/b?c=1#/x") << true << true;
    QTest::newRow("isli") << L(kIsli) + L("/code") << false << true;
    QTest::newRow("another port") << L("http://127.0.0.1:18082/") << false << false;
    QTest::newRow("localhost for 127.0.0.1") << L("http://localhost:18080/") << false << false;
    QTest::newRow("https for http") << L("https://127.0.0.1:18080/") << false << false;
    // The payment page lies in the application's own temporary directory, yet as a file address it
    // has no rights on the bridge.
    QTest::newRow("pay page") << QUrl::fromLocalFile(PayFile()).toString() << false << false;
    QTest::newRow("empty") << QString() << false << false;
}

void TestWebBridge::gate()
{
    QFETCH(QString, caller);
    QFETCH(bool, full);
    QFETCH(bool, isli);
    SetCaller(caller);
    QSignalSpy token(m_bridge, &TWebChannelObject::SigNotifyJSgetToken);
    QSignalSpy language(m_bridge, &TWebChannelObject::SigNotifyJSgetLanguage);
    QSignalSpy skin(m_bridge, &TWebChannelObject::SigNotifyJSgetSkin);
    // The return value is empty for trusted callers too; the token answer travels in the signal
    // counted below.
    QCOMPARE(m_bridge->JSgetToken(), QString());
    m_bridge->JSgetLanguage();
    m_bridge->JSgetSkin();
    QCOMPARE(token.count(), full ? 1 : 0);
    QCOMPARE(language.count(), isli ? 1 : 0);
    QCOMPARE(skin.count(), isli ? 1 : 0);
    // The direct return is the same empty array in all rows, so it does not tell a caller whether
    // it was refused. Only the signals and the log differ.
    QCOMPARE(m_bridge->JSgetMyDeviceInfo(), L("[]"));
    // The exact counts rely on init having cleared the log: a refused call leaves one line, an
    // accepted one leaves none.
    QCOMPARE(m_log.Count(L("TWebChannelObject::JSgetToken untrusted origin")), full ? 0 : 1);
    QCOMPARE(m_log.Count(L("TWebChannelObject::JSgetLanguage untrusted origin")), isli ? 0 : 1);
    // Refused even where the answer would be harmless.
    const QString message = m_bridge->JSGetErrorMsg(L("login"), L("99999999"));
    QCOMPARE(message.isEmpty(), !full);
}

void TestWebBridge::refusedCallsDoNothing()
{
    THttpRequestManager::Instance()->SetToken("t-kept");
    // A file left by an earlier run would make the check for its absence fail, although nothing
    // was written this time.
    QFile::remove(PayFile());
    SetCaller(L("http://127.0.0.1:18082/evil"));
    // A spy records what is emitted after its construction, so all of them are in place before the
    // first refused call.
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QSignalSpy prompts(TSignalBridgeManager::Instance(), &TSignalBridgeManager::PromptQQIsNotInstalled);
    QSignalSpy requests(m_bridge, &TWebChannelObject::JsRequested);
    QSignalSpy passwords(TSignalBridgeManager::Instance(), &TSignalBridgeManager::PasswordReset);
    m_bridge->JSsetToken(L(R"({"token":"t-evil"})"));
    m_bridge->JsPay(L("<form></form>"));
    m_bridge->JsGoodsDown(L(R"({"goodsId":"g1"})"));
    m_bridge->JSOpenUrlInSysBrowser(L(R"({"url":"http://x/"})"));
    m_bridge->JsOpenQQ(L(R"({"qq":"123456"})"));
    m_bridge->JSgetImage(L("{}"));
    m_bridge->JSresetPassword(L(R"({"userName":"a","password":"b"})"));
    m_bridge->JSchangeDeviceLossStatus(L(R"({"deviceId":"d1","deviceStatus":0})"));
    QCOMPARE(THttpRequestManager::Instance()->GetToken(), QByteArray("t-kept"));
    QVERIFY(!QFile::exists(PayFile()));
    QCOMPARE(links.count(), 0);
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(requests.count(), 0);
    QCOMPARE(passwords.count(), 0);
    QVERIFY(m_urlSpy.urls.isEmpty());
    QCOMPARE(m_desktop.Calls(), QStringList());
    // Eight calls are made above and each has to leave one refusal line. Adding or removing a call
    // here means changing this number.
    QCOMPARE(m_log.Count(L("untrusted origin http://127.0.0.1:18082")), 8);
}

void TestWebBridge::publishedInterfaceIsTheMethods()
{
    QSet<QString> names;
    const QMetaObject* meta = m_bridge->metaObject();
    // Starting at methodOffset leaves out what QObject itself contributes, such as deleteLater.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Signals also count as public, so they are excluded by type. A Q_INVOKABLE function has
        // the type Method and passes both checks here. A public slot would be collected too, but
        // then fails the check that follows.
        if (method.methodType() != QMetaMethod::Signal && method.access() == QMetaMethod::Public)
            names.insert(QString::fromLatin1(method.name()));
        // The channel also publishes non-public slots; there are none.
        QVERIFY2(method.methodType() != QMetaMethod::Slot, method.methodSignature().constData());
    }
    // Names are compared as a set, so order does not matter and overloads or default arguments
    // collapse into one entry. A new invokable method fails this test until it is listed here,
    // which makes every addition to the script interface a deliberate one.
    const QStringList expected = L("JSrequireLogin JSgetLoginInfo JSgetToken JSsetToken JSgetMyDeviceInfo "
                                   "JSgetBrandInfo JSgetDeviceInfo JSchangeDeviceLossStatus JsOpenQQ "
                                   "JSgetGoodsInstall JScheckGoodsInstall JSgetImage JSrequireMaskLayer "
                                   "JsUpdateCartNumber JSgetLanguage JsNav JsPay JsGoodsDown JsnavToZavGoodsDetail "
                                   "JSshowLoading JSresetPassword JSresetPortrait JSgetCustomVersion JSgetSkin "
                                   "JSOpenUrlInSysBrowser JSGetErrorMsg")
                                     .split(QLatin1Char(' '));
    QCOMPARE(names, QSet<QString>(expected.begin(), expected.end()));
}

void TestWebBridge::setTokenKeepsBadTokens_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("good") << L(R"({"token":"t-new"})") << QByteArray("t-new");
    QTest::newRow("empty member") << L(R"({"token":""})") << QByteArray("t-old");
    QTest::newRow("no JSON") << L("t-new") << QByteArray("t-old");
    // The raw string keeps \r and \n as JSON escapes. The line break comes into being when the
    // parameter is parsed, so the check has to look at the decoded token, not at the parameter
    // text.
    QTest::newRow("CR LF") << L(R"({"token":"t\r\nX-Evil: 1"})") << QByteArray("t-old");
    QTest::newRow("5000 bytes") << L(R"({"token":")") + QString(5000, QLatin1Char('a')) + L("\"}")
                                << QByteArray("t-old");
}

void TestWebBridge::setTokenKeepsBadTokens()
{
    QFETCH(QString, param);
    QFETCH(QByteArray, expected);
    // Every row starts from the same token. Without this, the t-new of the first row would stay in
    // the manager and the rows that expect t-old would fail.
    THttpRequestManager::Instance()->SetToken("t-old");
    m_bridge->JSsetToken(param);
    QCOMPARE(THttpRequestManager::Instance()->GetToken(), expected);
}

void TestWebBridge::goodsDownKeepsItsIdWhole()
{
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    // Pasted into the link as it is, this id would split into goodsId=12 and a second item x=1.
    // The checks below ask for a single item whose decoded value is the whole id.
    m_bridge->JsGoodsDown(L(R"({"goodsId":"12&x=1"})"));
    // The empty id produces a log line and no link, which is why two calls leave a count of one.
    m_bridge->JsGoodsDown(L(R"({"goodsId":""})"));
    QCOMPARE(links.count(), 1);
    const QUrl link = links.first().first().toUrl();
    QCOMPARE(link.scheme() + link.host(), L("tavelodownload"));
    const QUrlQuery query(link);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(query.queryItemValue(L("goodsId"), QUrl::FullyDecoded), L("12&x=1"));
    QVERIFY(m_log.Contains(L("goodsId isEmpty")));
}

// An invalid number leads to neither a prompt nor a link even though a handler is registered. The
// prompt is for a valid number with no handler to open it.
void TestWebBridge::openQQ_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("handler");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("opened");
    QTest::newRow("too short") << L("1234") << QByteArray("qq.desktop\n") << 0 << QString();
    QTest::newRow("not digits") << L("12ab") << QByteArray("qq.desktop\n") << 0 << QString();
    QTest::newRow("empty") << QString() << QByteArray("qq.desktop\n") << 0 << QString();
    QTest::newRow("no handler") << L("123456") << QByteArray() << 1 << QString();
    // This row has to stay last. Started links are not cleared between rows, and a row without a
    // link compares the whole record with an empty list.
    QTest::newRow("handler") << L("123456") << QByteArray("qq.desktop\n") << 0 << L("tencent://message/?uin=123456");
}

void TestWebBridge::openQQ()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, handler);
    QFETCH(int, prompts);
    QFETCH(QString, opened);
    QFile answer(m_bin.filePath(L("answer")));
    QVERIFY(answer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    answer.write(handler);
    answer.close();
    QSignalSpy prompt(TSignalBridgeManager::Instance(), &TSignalBridgeManager::PromptQQIsNotInstalled);
    // The number goes into the JSON text unescaped, so a row must not use quotes or backslashes.
    m_bridge->JsOpenQQ(QStringLiteral(R"({"qq":"%1"})").arg(number));
    QCOMPARE(prompt.count(), prompts);
    // The opener is started detached; a link handed out by an earlier row would show up here too.
    if (opened.isEmpty())
        QCOMPARE(m_desktop.Calls(), QStringList());
    else
        QTRY_COMPARE(m_desktop.Calls(), QStringList{L("1|") + opened});
    // The link has to go out through the opener program found on PATH, not through
    // QDesktopServices, whose handler would have recorded it here.
    QVERIFY(m_urlSpy.urls.isEmpty());
}

// No event loop runs between a call and its check. A signal sent later, for example through a
// queued connection, would leave the spy empty and fail the test.
void TestWebBridge::answersBeforeReturn()
{
    QSignalSpy login(m_bridge, &TWebChannelObject::SigNotifyJSgetLoginInfo);
    QSignalSpy token(m_bridge, &TWebChannelObject::SigNotifyJSgetToken);
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    QCOMPARE(m_bridge->JSgetLoginInfo(), QString());
    QCOMPARE(login.count(), 1);
    // The same key has two types: a boolean in the login answer and a number in the token answer
    // checked below.
    QCOMPARE(Json(login.first().first()).value(L("loginStatus")), QJsonValue(true));
    m_bridge->JSgetToken();
    QCOMPARE(Json(token.first().first()).value(L("loginStatus")), QJsonValue(3));
    QSignalSpy check(m_bridge, &TWebChannelObject::SigNotifyJScheckGoodsInstall);
    m_bridge->JScheckGoodsInstall(L(R"({"goodsId":""})"));
    // An empty id is still answered, with status 0, so a page waiting for the signal is not left
    // hanging.
    QCOMPARE(Json(check.first().first()).value(L("goodsStatus")), QJsonValue(0));
    QSignalSpy installed(m_bridge, &TWebChannelObject::SigNotifyJSgetGoodsInstall);
    m_bridge->JSgetGoodsInstall();
    QCOMPARE(installed.first().first().toString(), L("[]"));
}

void TestWebBridge::loginChanges_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<int>("autoCount");
    QTest::addColumn<int>("changeCount");
    // The manual flag matters for status 3 alone: by hand it holds back the automatic
    // notification, while rows 0 and 5 are manual too and still send it. Status 1 sends neither
    // signal.
    QTest::newRow("3 by hand") << 3 << true << 0 << 1;
    QTest::newRow("3 automatic") << 3 << false << 1 << 1;
    QTest::newRow("0") << 0 << true << 1 << 1;
    QTest::newRow("2") << 2 << false << 1 << 1;
    QTest::newRow("5") << 5 << true << 1 << 1;
    QTest::newRow("1") << 1 << false << 0 << 0;
}

void TestWebBridge::loginChanges()
{
    QFETCH(int, status);
    QFETCH(bool, manual);
    QFETCH(int, autoCount);
    QFETCH(int, changeCount);
    // The flag is set before the status, because the notifications go out while the status is
    // being set.
    TLoginManager::Instance()->SetManualLogin(manual);
    QSignalSpy autoSpy(m_bridge, &TWebChannelObject::SigNotifyAutoLoginStatusChanged);
    QSignalSpy change(m_bridge, &TWebChannelObject::SigNotifyLoginStatusChanged);
    TLoginManager::Instance()->SetLoginStatus(static_cast<ELoginStatus>(status));
    QCOMPARE(autoSpy.count(), autoCount);
    QCOMPARE(change.count(), changeCount);
    // The flag belongs to a shared singleton and would otherwise leak into later tests. If a check
    // above fails, this line is not reached, but the next row sets its own value.
    TLoginManager::Instance()->SetManualLogin(false);
}

// Status 0 reaches the page as 2 and status 4 as 1. The states between them are not reported,
// which -1 stands for here.
void TestWebBridge::deviceChanges_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sent");
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("1") << 1 << -1;
    QTest::newRow("2") << 2 << -1;
    QTest::newRow("3") << 3 << -1;
    QTest::newRow("4") << 4 << 1;
}

void TestWebBridge::deviceChanges()
{
    QFETCH(int, status);
    QFETCH(int, sent);
    QSignalSpy spy(m_bridge, &TWebChannelObject::SigNotifyDeviceStatusChanged);
    TDeviceManager::Instance()->SetDeviceStatus(static_cast<EDeviceStatus>(status));
    QCOMPARE(spy.count(), sent < 0 ? 0 : 1);
    if (sent >= 0)
        QCOMPARE(Json(spy.first().first()).value(L("deviceStatus")), QJsonValue(sent));
    TDeviceManager::Instance()->SetDeviceStatus(DeviceDisconnected);
}

void TestWebBridge::parametersAndLists()
{
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    QSignalSpy passwords(hub, &TSignalBridgeManager::PasswordReset);
    // Missing members do not stop the call: the signal still goes out, with two empty strings.
    m_bridge->JSresetPassword(L("{}"));
    m_bridge->JSresetPassword(L(R"({"userName":"张三","password":"secret-pw"})"));
    QCOMPARE(passwords.count(), 2);
    QCOMPARE(passwords.at(0), (QList<QVariant>{QString(), QString()}));
    // The password is not passed on: nothing uses it.
    QCOMPARE(passwords.at(1), (QList<QVariant>{L("张三"), QString()}));
    QSignalSpy buy(hub, &TSignalBridgeManager::IsliPageBuyBtnClicked);
    // The empty string and the number are dropped, so the list passed on holds g1 alone.
    m_bridge->JsnavToZavGoodsDetail(L(R"(["", 12, "g1"])"));
    QCOMPARE(buy.count(), 1);
    QCOMPARE(buy.first().first().toStringList(), QStringList{L("g1")});
    QSignalSpy codes(m_bridge, &TWebChannelObject::SigNotifyJsgetZavGoodsByZavCode);
    // A list left with nothing after the empty codes are dropped sends no signal; the next call
    // keeps its one usable code.
    emit hub->IsliCodeHasDigitalGoods({QString(), QString()});
    QCOMPARE(codes.count(), 0);
    emit hub->IsliCodeHasDigitalGoods({QString(), L("g2")});
    QCOMPARE(codes.first().first().toString(), L(R"(["g2"])"));
    QSignalSpy links(hub, &TSignalBridgeManager::GoToUrl);
    m_bridge->JSOpenUrlInSysBrowser(L(R"({"url":"http://a.example/x?b=1"})"));
    QCOMPARE(links.first().first().toUrl().toString(), L("tavelo://sysbrowser?url=http://a.example/x?b=1"));
}

void TestWebBridge::requestKinds()
{
    QSignalSpy image(m_bridge, &TWebChannelObject::SigNotifyJSgetImage);
    QSignalSpy loading(m_bridge, &TWebChannelObject::SigNotifyJSshowLoading);
    // Nobody is connected to JsRequested yet. A Qt signal with a return type then yields a default
    // value, so both answers are empty.
    m_bridge->JSgetImage(L("{}"));
    m_bridge->JSshowLoading(L(R"({"show":true})"));
    QCOMPARE(image.first().first().toString(), QString());
    QCOMPARE(loading.first().first().toString(), QString());
    QList<QPair<int, QByteArray>> seen;
    // In a direct connection the value returned by the lambda becomes the result of the emit,
    // which is how the host's answer gets back into the JS call.
    const auto connection = connect(m_bridge, &TWebChannelObject::JsRequested, this,
                                    [&seen](EJsRequestType type, const QByteArray& param) -> QByteArray {
                                        seen.append({type, param});
                                        // The kind is written into the answer, so kind 3 gives
                                        // answer-3 and a mixed-up answer would be noticed.
                                        return QByteArray("answer-") + QByteArray::number(type);
                                    });
    m_bridge->JSgetImage(L("图"));
    m_bridge->JSshowLoading(L(R"({"show":true})"));
    m_bridge->JSrequireLogin(L(R"({"popup_dialog":true})"));
    m_bridge->JsUpdateCartNumber();
    m_bridge->JSrequireMaskLayer(L("m"));
    // The lambda writes to a local list by reference while the bridge lives on, so the connection
    // must end before this function returns.
    disconnect(connection);
    // The last entry is read because the first one is the empty answer from before the connection.
    QCOMPARE(image.last().first().toString(), L("answer-3"));
    QCOMPARE(loading.last().first().toString(), L("answer-6"));
    const QList<QPair<int, QByteArray>> expected{{3, L("图").toUtf8()},
                                                 {6, QByteArray(R"({"show":true})")},
                                                 {0, QByteArray(R"({"popup_dialog":true})")},
                                                 {5, QByteArray()},
                                                 {4, QByteArray("m")}};
    QCOMPARE(seen, expected);
}

void TestWebBridge::logHoldsNoSecrets()
{
    THttpRequestManager::Instance()->SetToken("t-secret-1234");
    TUserInfo user;
    user.userName = L("carol");
    user.password = L("pw-secret-5678");
    user.userId = L("u-carol");
    TLoginManager::Instance()->SetCurrentUser(user);
    // Cleared after the set-up, so that the lines examined come from the bridge calls and the
    // status change below, not from storing the token and the user.
    m_log.Clear();
    m_bridge->JSgetToken();
    m_bridge->JSgetLoginInfo();
    m_bridge->JSgetDeviceInfo(L("{}"));
    TLoginManager::Instance()->SetLoginStatus(LoginAccountPen);
    m_bridge->JSsetToken(L(R"({"token":"t-secret-9999"})"));
    m_bridge->JSresetPassword(L(R"({"userName":"carol","password":"pw-secret-5678"})"));
    m_bridge->JsPay(L("<form id=pay-secret-html></form>"));
    // Shows that JsPay really handled the form, so its absence from the log means something.
    QVERIFY(QFile::exists(PayFile()));
    const QString all = m_log.Lines().join(QLatin1Char('\n'));
    // An empty log would pass the search below without proving anything.
    QVERIFY(!all.isEmpty());
    // The needles are common beginnings: t-secret finds both the stored token and the one set by
    // the page.
    for (const char* secret : {"t-secret", "pw-secret", "pay-secret-html"})
        QVERIFY2(!all.contains(L(secret)), secret);
}

QTEST_MAIN(TestWebBridge)
#include "TestWebBridge.moc"
