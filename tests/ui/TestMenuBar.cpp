// The menu bar's account side in the real window, with the real managers and the account
// stand-in: the login at start, the dialog and its results, the start-up link, the shop's
// script requests, logout, the portrait and the cart counter.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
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
#include "tests/support/TWindowManagers.h"
#include "tests/ui/TRecordingPage.h"
#include "ui/TCenterWidget.h"
#include "ui/TLoginMenuWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuLoginWidget.h"
#include "ui/TMenuWidget.h"
#include "ui/TNavigationItemWidget.h"
#include "ui/TNavigationWidget.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {
// The tests tell logins apart by the user name in the body of requests to this path; an empty name
// is the anonymous login.
const char* const kLogin = "/own/pls/v1/tavelo/login";

TUserInfo Alice(bool autoLogin, const char* password = "alice-pw")
{
    TUserInfo alice = TAccountRig::User("alice", password);
    alice.userId = L("u-alice");
    alice.rememberPassword = true;
    alice.autoLogin = autoLogin;
    return alice;
}

// Different colours give different bytes, so a test can tell by comparing file contents which
// picture was saved.
QByteArray Png(QColor colour)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Takes the web address out of a link's `url` value and undoes its percent-encoding. A link
// without that value gives an empty string.
QString WebPage(const QUrl& link)
{
    return QUrlQuery(link).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
}
} // namespace

// Most tests store a user, shut the login manager down and then call Start(). The next Instance()
// begins afresh, so the login has to work from the stored user as it would when the program
// starts. The rig is shared by all tests, while the window belongs to one test and is destroyed in
// cleanup().
class TestMenuBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void autoLoginWithPortrait();
    void changedPasswordOpensTheDialog();
    void rememberedWithoutAutoLoginIsAnonymous();
    void startLink_data();
    void startLink();
    void scriptRequests_data();
    void scriptRequests();
    void logoutAndPopup();
    void portraits_data();
    void portraits();
    void oneLoginDialog();
    void cartCount_data();
    void cartCount();

private:
    // A window whose bar has started the login; true once the login status is `status`.
    bool Start(ELoginStatus status);
    ELoginStatus Status() const { return TLoginManager::Instance()->GetLoginStatus(); }
    QString UserDir() const { return TCommonApp::Instance()->GetUsersDir() + L("/u-alice"); }
    void SetPortrait(const QString& url);

    TAccountRig m_rig;
    std::unique_ptr<TMainWindow> m_window;
};

void TestMenuBar::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant values, which needs this type registered.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(m_rig.Start());
}

void TestMenuBar::init()
{
    // If the reset fails, Qt Test skips the test function, so no test runs on the previous one's
    // accounts.
    QVERIFY(m_rig.Reset());
    // Drops the login state the previous test left in the shared manager.
    TLoginManager::Shutdown();
    // The start link lives in the shared application object; without this, a row of startLink
    // would carry over into later tests.
    TCommonApp::Instance()->SetStartUrl(QUrl());
}

void TestMenuBar::cleanup()
{
    // Runs after failed tests too, so no old window is still connected to the managers when init()
    // resets them.
    m_window.reset();
}

void TestMenuBar::cleanupTestCase()
{
    ShutdownWindowManagers();
}

// Returns as soon as the status is reached, and false after 8 seconds. A test that watches the
// login's signals or expects a dialog has to set that up before calling this, because they happen
// during the wait.
bool TestMenuBar::Start(ELoginStatus status)
{
    m_window = std::make_unique<TMainWindow>();
    // Must come before StartLogin(), since the first login result opens a page.
    TRecordingPage::RegisterAll(m_window->CenterWidget());
    m_window->show();
    m_window->MenuWidget()->StartLogin();
    return QTest::qWaitFor([&] { return Status() == status; }, 8000);
}

void TestMenuBar::SetPortrait(const QString& url)
{
    // The JSON objects are copies, so a change to the inner one has to be put back level by level:
    // alice into users, users into accounts. It starts from the rig's own accounts, so a second
    // call replaces the first portrait.
    QJsonObject accounts = TAccountRig::Accounts();
    QJsonObject users = accounts.value(L("users")).toObject();
    QJsonObject alice = users.value(L("alice")).toObject();
    alice.insert(L("portrait"), url);
    alice.insert(L("email"), L("alice@example.org"));
    users.insert(L("alice"), alice);
    accounts.insert(L("users"), users);
    QVERIFY(m_rig.Fake().SetAccounts(accounts));
}

void TestMenuBar::autoLoginWithPortrait()
{
    QVERIFY(m_rig.Fake().AddFile(
        {{L("name"), L("alice.png")}, {L("bodyBase64"), QString::fromLatin1(Png(Qt::red).toBase64())}}));
    SetPortrait(m_rig.Fake().BaseUrl(L("files")) + L("/alice.png"));
    TLoginManager::Instance()->SetCurrentUser(Alice(true));
    TLoginManager::Shutdown();
    // Created before the login starts, because the home page link is sent while Start() waits.
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QVERIFY2(Start(LoginAccount), qPrintable(m_rig.Dump()));
    QCOMPARE(TAccountRig::Body(m_rig.Last(L(kLogin))).value(L("username")).toString(), L("alice"));
    // The first result opens the home page once.
    QCOMPARE(links.count(), 1);
    QCOMPARE(WebPage(links.at(0).at(0).toUrl()), TCommonApp::Instance()->GetHomePage());
    // The shop list is asked for after the login and may come later than the status, hence the
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Requests(L("/own/pss/v1/shop-list")).size(), 1, 8000);
    TMenuLoginWidget* label = m_window->MenuWidget()->LoginLabel();
    // The first label shows the picture and the second the name.
    QCOMPARE(label->findChildren<QLabel*>().value(1)->text(), L("alice"));
    // The picture is downloaded after the login, so it can arrive well after the status.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(UserDir() + L("/userImage.png")), 8000);
    QSettings ini(UserDir() + L("/user.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(L("userImage")).toString(), L("userImage.png"));
    QCOMPARE(ini.value(L("userEmail")).toString(), L("alice@example.org"));
    // In Qt 5 pixmap() returns a pointer that is null until a picture is set, so it is tested
    // before use.
    QTRY_VERIFY(label->findChildren<QLabel*>().value(0)->pixmap()
                && !label->findChildren<QLabel*>().value(0)->pixmap()->isNull());
    // The bar asks for the user's information on each account status report (two here), so a
    // second download may still be writing its side file; it too ends renamed over the picture.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(UserDir() + L("/userImage.png.part")), 8000);
    QVERIFY(QFile::exists(UserDir() + L("/userImage.png")));
}

void TestMenuBar::changedPasswordOpensTheDialog()
{
    TLoginManager::Instance()->SetCurrentUser(Alice(true, "old-pw"));
    TLoginManager::Shutdown();
    TDialogDriver driver;
    QString shown;
    // The text is read before closing, while the dialog still exists. Closing it without a login
    // is what leads to the anonymous status awaited below.
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        shown = d.Text(L("CommonSmallRedLabel"));
        d.Close();
    });
    QVERIFY(Start(ELoginStatus::LoginAnonymous));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(shown, L("Incorrect password"));
    const QJsonArray logins = m_rig.Requests(L(kLogin));
    // The first request is the refused account, the second the anonymous login with an empty name.
    QCOMPARE(logins.size(), 2);
    QCOMPARE(TAccountRig::Body(logins.at(1).toObject()).value(L("username")).toString(), QString());
}

void TestMenuBar::rememberedWithoutAutoLoginIsAnonymous()
{
    TLoginManager::Instance()->SetCurrentUser(Alice(false));
    TLoginManager::Shutdown();
    QVERIFY(Start(ELoginStatus::LoginAnonymous));
    // One request means that the remembered account was not tried before the anonymous login.
    QCOMPARE(m_rig.Requests(L(kLogin)).size(), 1);
    // A second status 2 or 3 is no first result.
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    // The status is set directly, without a login request, to report a result after the first one
    // has already been handled.
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    TLoginManager::Instance()->SetLoginStatus(ELoginStatus::LoginAnonymous);
    // Gives an unwanted link or request time to appear; checking at once would prove little.
    QTest::qWait(100);
    QCOMPARE(links.count(), 0);
    QCOMPARE(m_rig.Requests(L("/own/pss/v1/shop-list")).size(), 1);
}

// In each row the start link leads to a single page: the settings page replaces the home page
// instead of following it. The action and the unreadable link both end on the web page.
void TestMenuBar::startLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("pages"); // the page names made, in order
    QTest::newRow("page link") << L("tavelo://setting") << QStringList{L("setting")};
    QTest::newRow("https") << L("https://shop.example/goods-details?id=3") << QStringList{L("url")};
    QTest::newRow("action") << L("tavelo://sysbrowser?url=https%3A%2F%2Fshop.example%2Fa") << QStringList{L("url")};
    QTest::newRow("nonsense") << L("::") << QStringList{L("url")};
}

void TestMenuBar::startLink()
{
    QFETCH(QString, link);
    QFETCH(QStringList, pages);
    // Has to be set before Start(), which handles it with the first login result.
    TCommonApp::Instance()->SetStartUrl(QUrl(link));
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    // A start-up link comes from outside: its actions ask the user first.
    QSignalSpy outside(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToOutsideUrl);
    QVERIFY(Start(ELoginStatus::LoginAnonymous));
    // The page can open after the status has changed, so this is waited for.
    QTRY_COMPARE(m_window->CenterWidget()->CurrentPageName(), pages.last());
    QCOMPARE(m_window->CenterWidget()->History().size(), pages.size());
    // A plain web address is wrapped in a link to the web page, which carries it as its `url`
    // value.
    if (link.startsWith(L("https")))
        QCOMPARE(WebPage(links.at(0).at(0).toUrl()), link);
    // The action is passed on unchanged, with its own encoded address still inside.
    if (link.startsWith(L("tavelo://sysbrowser")))
        QCOMPARE(outside.last().at(0).toUrl(), QUrl(link));
    if (link.startsWith(L("tavelo://")))
        QCOMPARE(outside.size(), 1);
}

// What a script's login request does depends on the current status and on popup_dialog. At 2 it
// logs in anonymously, at 3 as the stored user, and at 0 it sends nothing. A missing key counts as
// a wish for the dialog, while a parameter that is no JSON object is ignored. "-" is needed
// because an empty name already stands for the anonymous login.
void TestMenuBar::scriptRequests_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<QString>("sent"); // the login's user name, "-" for none, "dialog"
    QTest::newRow("0") << 0 << QByteArray(R"({"popup_dialog": false})") << L("-");
    QTest::newRow("2") << 2 << QByteArray(R"({"popup_dialog": false})") << QString();
    QTest::newRow("3") << 3 << QByteArray(R"({"popup_dialog": false})") << L("alice");
    QTest::newRow("no key") << 2 << QByteArray("{}") << L("dialog");
    QTest::newRow("not json") << 2 << QByteArray("[1]") << L("-");
}

void TestMenuBar::scriptRequests()
{
    QFETCH(int, status);
    QFETCH(QByteArray, param);
    QFETCH(QString, sent);
    // Built by hand instead of with Start(), so no login from the start mixes with the requests
    // counted here.
    m_window = std::make_unique<TMainWindow>();
    TRecordingPage::RegisterAll(m_window->CenterWidget());
    // The automatic login is off, but a script request at status 3 still uses this account.
    TLoginManager::Instance()->SetCurrentUser(Alice(false));
    TLoginManager::Instance()->SetLoginStatus(ELoginStatus(status));
    TDialogDriver driver;
    bool dialog = false;
    // A dialog is expected in one row only; in the others nothing is registered with the driver.
    if (sent == L("dialog"))
        driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
            dialog = true;
            d.Close();
        });
    const int before = m_rig.Requests(L(kLogin)).size();
    // JsRequested is a signal with a return value, which comes from the connected slot. The script
    // gets an empty answer in all rows, whatever the request sets off.
    QCOMPARE(emit m_window->CenterWidget()->JsRequested(ERequireLogin, param), QByteArray());
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(dialog, sent == L("dialog"));
    if (sent == L("-") || sent == L("dialog")) {
        // Nothing can be waited for when no request is expected, so a late one gets 200 ms to show
        // itself.
        QTest::qWait(200);
        QCOMPARE(m_rig.Requests(L(kLogin)).size(), before);
        return;
    }
    // Exactly one more: the request must not be sent twice.
    QTRY_COMPARE(m_rig.Requests(L(kLogin)).size(), before + 1);
    QCOMPARE(TAccountRig::Body(m_rig.Last(L(kLogin))).value(L("username")).toString(), sent);
    QTRY_COMPARE(int(Status()), status);
}

void TestMenuBar::logoutAndPopup()
{
    TLoginManager::Instance()->SetCurrentUser(Alice(true));
    TLoginManager::Shutdown();
    QVERIFY(Start(LoginAccount));
    TMenuWidget* bar = m_window->MenuWidget();
    QTest::mouseClick(bar->LoginLabel()->findChildren<QLabel*>().value(1), Qt::LeftButton);
    QVERIFY(bar->AccountPopup()->isVisible());
    // The popup's top edge meets the label's bottom edge. The label is mapped to the screen first
    // because the popup's position is in screen coordinates.
    QCOMPARE(bar->AccountPopup()->pos().y(),
             bar->LoginLabel()->mapToGlobal(QPoint(0, 0)).y() + bar->LoginLabel()->height());
    // Created after the login, so its first link is the one the logout sends.
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    // The third button of the popup logs out, which means a new, anonymous login and a return to
    // the home page.
    bar->AccountPopup()->findChildren<QPushButton*>().at(2)->click();
    QTRY_COMPARE(Status(), ELoginStatus::LoginAnonymous);
    QCOMPARE(WebPage(links.at(0).at(0).toUrl()), TCommonApp::Instance()->GetHomePage());
    QCOMPARE(TAccountRig::Body(m_rig.Last(L(kLogin))).value(L("username")).toString(), QString());
    // A password reset of another name (by case) keeps the account.
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    const int before = m_rig.Requests(L(kLogin)).size();
    emit TSignalBridgeManager::Instance()->PasswordReset(L("Alice"), L("x"));
    QTest::qWait(100);
    QCOMPARE(m_rig.Requests(L(kLogin)).size(), before);
    // The exact name ends the account's session, and the bar falls back to the anonymous login.
    emit TSignalBridgeManager::Instance()->PasswordReset(L("alice"), L("x"));
    QTRY_COMPARE(Status(), ELoginStatus::LoginAnonymous);
}

// A portrait is fetched only when its address ends in lower-case .png. The cut picture passes that
// test and is requested, but its transfer stops part way, so the old file has to stay.
void TestMenuBar::portraits_data()
{
    QTest::addColumn<QString>("second"); // the second portrait's file name
    QTest::addColumn<bool>("replaced");
    QTest::newRow("gif fetches nothing") << L("b.gif") << false;
    QTest::newRow("upper-case PNG fetches nothing") << L("b.PNG") << false;
    QTest::newRow("a second picture replaces the first") << L("b.png") << true;
    QTest::newRow("a cut one keeps the old") << L("cut.png") << false;
}

void TestMenuBar::portraits()
{
    QFETCH(QString, second);
    QFETCH(bool, replaced);
    const QByteArray first = Png(Qt::red);
    const QByteArray other = Png(Qt::blue);
    QVERIFY(m_rig.Fake().AddFile({{L("name"), L("a.png")}, {L("bodyBase64"), QString::fromLatin1(first.toBase64())}}));
    QJsonObject file{{L("name"), second}, {L("bodyBase64"), QString::fromLatin1(other.toBase64())}};
    if (second == L("cut.png"))
        file.insert(L("modes"), QJsonObject{{L("stallAfter"), 30}});
    QVERIFY(m_rig.Fake().AddFile(file));
    const QString files = m_rig.Fake().BaseUrl(L("files"));
    SetPortrait(files + L("/a.png"));
    TLoginManager::Instance()->SetCurrentUser(Alice(true));
    TLoginManager::Shutdown();
    const QString picture = UserDir() + L("/userImage.png");
    // The folder may still hold the picture of an earlier row, which would satisfy the first wait
    // too soon.
    QFile::remove(picture);
    QVERIFY(Start(LoginAccount));
    // A missing file gives an empty array, which equals neither picture.
    auto read = [&picture] {
        QFile f(picture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(read() == first, 8000);
    // The account must name the new picture before the reset signal makes the bar ask for the
    // user's information again.
    SetPortrait(files + L("/") + second);
    emit TSignalBridgeManager::Instance()->PortraitReset();
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Requests(L("/own/pcs/v1/user-center/user/info")).size(), 2, 8000);
    // A picture that should not change gives no event to wait for. The stalled transfer gets
    // longer, so a partial file would have time to do harm.
    QTest::qWait(second == L("cut.png") ? 3000 : 500);
    // Both comparisons are needed: a damaged or missing file would differ from the second picture
    // and from the first.
    QCOMPARE(read() == other, replaced);
    QCOMPARE(read() == first, !replaced);
    const bool asked = m_rig.Fake().FileStats(second).value(L("requests")).toInt() > 0;
    QCOMPARE(asked, second.endsWith(L(".png")));
}

void TestMenuBar::oneLoginDialog()
{
    TLoginManager::Instance()->SetCurrentUser(Alice(false));
    QVERIFY(Start(ELoginStatus::LoginAnonymous));
    TMenuWidget* bar = m_window->MenuWidget();
    TDialogDriver driver;
    int dialogs = 0;
    QString shown;
    // Registered before the click, because the handler has to act while the dialog is open.
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        // Further requests while it is open: from the column, a script, the bar with a text.
        emit m_window->NavigationWidget()->RequestLogin();
        emit m_window->CenterWidget()->JsRequested(ERequireLogin, QByteArray("{}"));
        bar->ShowLoginDialog(L("second request"));
        // Gives a second dialog that was merely queued the time to appear before the windows are
        // counted.
        QTest::qWait(100);
        // Hidden windows are left out, so only dialogs on the screen count.
        for (QWidget* widget : QApplication::topLevelWidgets())
            dialogs += widget->isVisible() && widget->objectName() == L("LoginDialog");
        // The later text has to appear in the dialog that is already open.
        shown = d.Text(L("CommonSmallRedLabel"));
        d.Close();
    });
    bar->OnLoginClicked();
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(dialogs, 1);
    QCOMPARE(shown, L("second request"));
}

// The column is set to 5 before the reply, so the rows expecting 5 are those whose reply must be
// ignored. The first rule gives no number, so the account's 7 comes back, and its upper-case
// SUCCESS is accepted. 1e300 does not fit an int and becomes 0, while the text "4" is read as a
// number. Status 500 is ignored even with a well-formed body.
void TestMenuBar::cartCount_data()
{
    QTest::addColumn<QByteArray>("rule"); // a rule for the cart path, or empty
    QTest::addColumn<int>("count");
    QTest::newRow("7") << QByteArray(R"("resultMsg": "SUCCESS")") << 7;
    QTest::newRow("0") << QByteArray(R"("body": {"resultMsg": "success", "data": 0})") << 0;
    QTest::newRow("-3") << QByteArray(R"("body": {"resultMsg": "success", "data": -3})") << -3;
    QTest::newRow("1e300") << QByteArray(R"("body": {"resultMsg": "success", "data": 1e300})") << 0;
    QTest::newRow("text 4") << QByteArray(R"("body": {"resultMsg": "success", "data": "4"})") << 4;
    QTest::newRow("not json") << QByteArray(R"("mode": "nonjson")") << 5;
    QTest::newRow("500") << QByteArray(R"("status": 500, "body": {"resultMsg": "success", "data": 9})") << 5;
    QTest::newRow("fail") << QByteArray(R"("body": {"resultMsg": "fail", "data": 9})") << 5;
}

void TestMenuBar::cartCount()
{
    QFETCH(QByteArray, rule);
    QFETCH(int, count);
    QJsonObject accounts = TAccountRig::Accounts();
    QJsonObject users = accounts.value(L("users")).toObject();
    QJsonObject alice = users.value(L("alice")).toObject();
    alice.insert(L("cart"), 7);
    users.insert(L("alice"), alice);
    accounts.insert(L("users"), users);
    QVERIFY(m_rig.Fake().SetAccounts(accounts));
    TLoginManager::Instance()->SetCurrentUser(Alice(true));
    TLoginManager::Shutdown();
    QVERIFY(Start(LoginAccount));
    TNavigationWidget* column = m_window->NavigationWidget();
    // The login itself fetches the count. Waiting for 7 makes sure this first reply is in before
    // the rule changes the answers and the requests are counted.
    QTRY_COMPARE(column->Item(ENavCart)->GetCount(), 7);
    // The row's text is pasted into a JSON object, so it must be one or more complete members
    // without the braces.
    QVERIFY(m_rig.Fake().AddRule("{\"path\": \"/own/pcs/v1/buycar/count\", " + rule + "}"));
    const QString path = L("/own/pcs/v1/buycar/count");
    const int before = m_rig.Requests(path).size();
    // Script request 5 asks only at 3 and 5, and answers empty.
    for (ELoginStatus status : {ELoginStatus::LoginAnonymous, LoginAnonymousPen}) {
        TLoginManager::Instance()->SetLoginStatus(status);
        QCOMPARE(emit m_window->CenterWidget()->JsRequested(EUpdateCartNumber, QByteArray()), QByteArray());
    }
    TLoginManager::Instance()->SetLoginStatus(LoginAccountPen);
    // No accepted reply in the rows gives 5, so a 5 at the end means that the column was left
    // alone.
    column->SetCount(ENavCart, 5);
    // Another requester's reply is not the column's.
    QObject other;
    QSignalSpy answers(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    // The spy records the replies to all requests, so those for the cart are picked out by the
    // address in the second argument.
    auto cartAnswers = [&answers] {
        int n = 0;
        for (const QList<QVariant>& answer : answers)
            n += answer.at(1).toString().contains(QLatin1String("/buycar/count"));
        return n;
    };
    QVERIFY(THttpRequestManager::Instance()->Get(&other, TCommonApp::Instance()->GetShopCartCountUrl()));
    QTRY_COMPARE(cartAnswers(), 1);
    // The reply has arrived by now and still leaves the column alone, because it belongs to
    // another requester.
    QCOMPARE(column->Item(ENavCart)->GetCount(), 5);
    // The one new request is the direct one above, so the two script requests in the loop sent
    // nothing.
    QCOMPARE(m_rig.Requests(path).size(), before + 1);
    QCOMPARE(emit m_window->CenterWidget()->JsRequested(EUpdateCartNumber, QByteArray()), QByteArray());
    QTRY_COMPARE(m_rig.Requests(path).size(), before + 2);
    // The second reply has to be in before the count is compared; otherwise the rows expecting 5
    // would pass before there was anything to ignore.
    QTRY_COMPARE(cartAnswers(), 2);
    QCOMPARE(column->Item(ENavCart)->GetCount(), count);
}

QTEST_MAIN(TestMenuBar)
#include "TestMenuBar.moc"
