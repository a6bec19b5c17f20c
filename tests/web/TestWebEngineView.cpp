// The shop view in a real engine under Xvfb: fixture pages served on loopback, the shop at
// the trusted origin and the same pages at a hostile one.
#include "app/TCommonApp.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TLogSpy.h"
#include "tests/web/TPageServer.h"
#include "tests/web/TUrlHandlerSpy.h"
#include "tests/web/TWebPageProbe.h"
#include "web/TFullScreenWindow.h"
#include "web/TWebChannelObject.h"
#include "web/TWebEnginePage.h"
#include "web/TWebEngineView.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

QJsonObject Json(const QVariant& text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// A page brings further requests for its scripts and frames, so the search runs backwards for the
// newest one with the plain root path. If there is none, the empty record makes the header
// comparison fail.
TPageServer::TRecord LastPageRequest(const TPageServer* server)
{
    const QList<TPageServer::TRecord> records = server->Records();
    for (int i = records.size() - 1; i >= 0; --i) {
        if (records.at(i).path == "/")
            return records.at(i);
    }
    return {};
}

} // namespace

// Three local servers offer the same fixture pages and differ by port, so the address alone
// decides whether a page counts as shop, stranger or payment provider. The pages write what they
// find into window.results; a test loads one, waits for a result through the probe and compares it
// with the view, the log or the server's records. Page and engine work asynchronously, so effects
// are polled for, not checked right after a call. Each test gets a fresh view, while the servers
// and the link spy are shared.
class TestWebEngineView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shopGetsItsAnswers();
    void acceptLanguageFollowsTheInterface();
    void hostileOriginFindsNoTransport();
    void loadTakesWebAddressesOnly_data();
    void loadTakesWebAddressesOnly();
    void shopPagesAreRoutes();
    void refusedWindowsLinksAndDownloads();
    void selfSignedPageFails();
    void historyFilterAndLeaveRule();
    void fullScreenByClick();
    void scrollScriptTruncates();
    void payPage();
    void requestKindsReachTheView();
    void destroyedViewsLeaveNoProfileWarning();

private:
    std::unique_ptr<TWebEngineView> NewView();
    bool LoadAndWait(TWebEngineView* view, const QString& url);
    QString Shop(const char* path = "/") const { return m_shop->Origin() + L(path); }
    QString Hostile(const char* path = "/") const { return m_hostile->Origin() + L(path); }
    QString PayPage(const char* path) const { return m_pay->Origin() + L(path); }

    TLogSpy m_log;
    TPageServer* m_shop = nullptr;
    TPageServer* m_hostile = nullptr;
    TPageServer* m_pay = nullptr; // the payment provider
    // Held by a smart pointer so that a test can also destroy the view in the middle of its run.
    std::unique_ptr<TWebEngineView> m_view;
    TUrlHandlerSpy m_urlSpy;
};

void TestWebEngineView::initTestCase()
{
    m_log.Install();
    m_shop = new TPageServer(L(TAVELO_WEB_PAGES), this);
    m_hostile = new TPageServer(L(TAVELO_WEB_PAGES), this);
    QVERIFY(m_shop->Start());
    QVERIFY(m_hostile->Start());
    m_pay = new TPageServer(L(TAVELO_WEB_PAGES), this);
    QVERIFY(m_pay->Start());
    // The addresses can be set only after Start, when the ports are known, and they are needed
    // before init builds the first view.
    THttpTestConfig::SetServerValue(L("url/homeserver"), Shop("/"));
    THttpTestConfig::SetServerValue(L("url/isliserver"), QString());
    // The payment domain is given as host and port without a scheme. The port is needed because
    // all three servers share one host.
    THttpTestConfig::SetServerValue(L("config/payDomain"), QStringLiteral("127.0.0.1:%1").arg(m_pay->Port()));
    TCommonApp::Instance()->InitLanguages(L("en"));
    QDesktopServices::setUrlHandler(L("tavelo"), &m_urlSpy, "Open");
}

// The records of the payment server and the link spy are not cleared here, so tests using them
// have to allow for earlier entries.
void TestWebEngineView::init()
{
    m_log.Clear();
    m_shop->ClearRecords();
    m_hostile->ClearRecords();
    m_view = NewView();
}

void TestWebEngineView::cleanup()
{
    m_view.reset();
}

// The view has to be shown at a real size, as the full-screen tests click on a laid-out button.
std::unique_ptr<TWebEngineView> TestWebEngineView::NewView()
{
    auto view = std::make_unique<TWebEngineView>();
    view->resize(800, 600);
    view->show();
    return view;
}

// The spy is attached before Load, so a quick finish is not missed. The result is false both for a
// page that fails and for one that does not finish within 15 seconds; tests that expect false do
// not tell these apart.
bool TestWebEngineView::LoadAndWait(TWebEngineView* view, const QString& url)
{
    QSignalSpy finished(view, &TWebView::LoadFinished);
    view->Load(url);
    return finished.wait(15000) && finished.first().first().toBool();
}

void TestWebEngineView::shopGetsItsAnswers()
{
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QWebEnginePage* page = m_view->Page();
    // The page reports ready once its channel works, so this wait also separates a missing bridge
    // from a wrong answer further down.
    QCOMPARE(TWebPageProbe::WaitResult(page, L("ready")), QVariant(true));
    QCOMPARE(Json(TWebPageProbe::WaitResult(page, L("language"))).value(L("language")).toString(), L("en"));
    QVERIFY(Json(TWebPageProbe::WaitResult(page, L("login"))).contains(L("userInfo")));
    QVERIFY(Json(TWebPageProbe::WaitResult(page, L("token"))).contains(L("loginStatus")));
    QVERIFY(m_view->IsShopLoaded());
    // The interface language en is sent to servers as en-US, while the bridge tells the page en.
    QCOMPARE(LastPageRequest(m_shop).headers.value("accept-language"), QByteArray("en-US"));
}

void TestWebEngineView::acceptLanguageFollowsTheInterface()
{
    TCommonApp::Instance()->InitLanguages(L("zh_CN"));
    // The shared view was built while the interface was English. A new one is needed to see the
    // Chinese header.
    std::unique_ptr<TWebEngineView> view = NewView();
    const bool loaded = LoadAndWait(view.get(), Shop());
    const QVariant language = TWebPageProbe::WaitResult(view->Page(), L("language"));
    // The language is put back before the first check, because a failing check returns at once and
    // would leave later tests in Chinese.
    TCommonApp::Instance()->InitLanguages(L("en"));
    QVERIFY(loaded);
    QCOMPARE(LastPageRequest(m_shop).headers.value("accept-language"),
             QByteArray("zh-CN,en-US;q=0.8,zh;q=0.6,en;q=0.4"));
    QCOMPARE(Json(language).value(L("language")).toString(), L("zh"));
}

void TestWebEngineView::hostileOriginFindsNoTransport()
{
    // The same view goes from the stranger to the shop and back. This shows that the transport is
    // given when the shop loads and taken away again afterwards, not settled once for the view.
    for (const bool shop : {false, true, false}) {
        QVERIFY(LoadAndWait(m_view.get(), shop ? Shop() : Hostile()));
        QWebEnginePage* page = m_view->Page();
        QCOMPARE(TWebPageProbe::WaitResult(page, L("ready")), shop ? QVariant(true) : QVariant(L("no transport")));
        QCOMPARE(TWebPageProbe::WaitResult(page, L("transportAtStart")), QVariant(shop));
    }
    // A cross-origin frame inside the shop gets nothing, and the shop keeps its bridge.
    QVERIFY(LoadAndWait(m_view.get(), Shop("/?frameport=") + QString::number(m_hostile->Port())));
    // The frame's finding arrives as the text false, unlike the boolean the shop page stores for
    // itself.
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("frame")), QVariant(L("false")));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(true));
}

void TestWebEngineView::loadTakesWebAddressesOnly_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("javascript") << L("javascript:window.results.ran=1");
    QTest::newRow("file") << QUrl::fromLocalFile(L("/etc/hostname")).toString();
    QTest::newRow("data") << L("data:text/html,<p>data</p>");
    QTest::newRow("relative") << L("goods.html");
}

void TestWebEngineView::loadTakesWebAddressesOnly()
{
    QFETCH(QString, url);
    // A page other than the home page is loaded first, so an unchanged address at the end shows
    // that the view stayed where it was.
    QVERIFY(LoadAndWait(m_view.get(), Shop("/goods.html")));
    QSignalSpy started(m_view.get(), &TWebView::LoadStarted);
    m_view->Load(url);
    // A refused address starts no load at all, and the test can only wait a while to see that.
    QVERIFY(!started.wait(500));
    QCOMPARE(m_view->Url().toString(), Shop("/goods.html"));
    QVERIFY(m_log.Contains(L("TWebEngineView::Load refused a non-web address")));
}

void TestWebEngineView::shopPagesAreRoutes()
{
    // Before any finished load, every page loads.
    QVERIFY(!m_view->IsShopLoaded());
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(true));
    QSignalSpy nav(m_view->Bridge(), &TWebChannelObject::SigNotifyJsNav);
    QSignalSpy started(m_view.get(), &TWebView::LoadStarted);
    // Once the shop is loaded, its own pages are not fetched again. The view sends SigNotifyJsNav
    // with the route, here the part after the origin including the query, and the page changes its
    // content itself.
    m_view->Load(TCommonApp::Instance()->GetShopListPage() + L("?a=1"));
    // The scheme in capitals still matches for the list page and gives the same route.
    m_view->Load(TCommonApp::Instance()->GetShopListPage().replace(L("http://"), L("HTTP://")));
    // The home page is passed on as its full address, not as a shortened route.
    m_view->Load(Shop());
    QCOMPARE(nav.count(), 3);
    QCOMPARE(Json(nav.at(0).first()).value(L("url")).toString(), L("shops/shop-list?a=1"));
    QCOMPARE(Json(nav.at(1).first()).value(L("url")).toString(), L("shops/shop-list"));
    QCOMPARE(Json(nav.at(2).first()).value(L("url")).toString(), Shop());
    QCOMPARE(Json(TWebPageProbe::WaitResult(m_view->Page(), L("nav"))).value(L("url")).toString(), Shop());
    // All three calls above were turned into routes, so no load may begin.
    QVERIFY(!started.wait(300));
    // The home page in another letter case is an ordinary load.
    m_view->Load(Shop("/").replace(L("http"), L("HTTP")));
    QVERIFY(started.wait(5000));
    QCOMPARE(nav.count(), 3);
}

void TestWebEngineView::refusedWindowsLinksAndDownloads()
{
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(true));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The download directory belongs to the user and may hold files, so the number before and
    // after is compared.
    const int filesBefore = QDir(downloads).entryList(QDir::Files).size();
    // The trailing 1 gives the script a defined value for Evaluate, as click() itself returns
    // nothing.
    TWebPageProbe::Evaluate(m_view->Page(), L("document.getElementById('blank').click(); 1"));
    QTRY_VERIFY_WITH_TIMEOUT(m_log.Contains(L("error:new window is not supported")), 10000);
    // This link leaves no message to wait for. The attachment clicked after it does, and that wait
    // gives the link time to show up in the spy.
    TWebPageProbe::Evaluate(m_view->Page(), L("document.getElementById('tavelo').click(); 1"));
    TWebPageProbe::Evaluate(m_view->Page(), L("document.getElementById('attachment').click(); 1"));
    QTRY_VERIFY_WITH_TIMEOUT(m_log.Contains(L("TWebEngineView::OnDownloadRequested refused a download")), 10000);
    QVERIFY(m_urlSpy.urls.isEmpty());
    QCOMPARE(QDir(downloads).entryList(QDir::Files).size(), filesBefore);
    QCOMPARE(m_view->Url().toString(), Shop());
}

void TestWebEngineView::selfSignedPageFails()
{
    TFakeServices tls;
    QVERIFY(tls.Start({true, QString(), QString()}));
    // The certificate error is of the kind that could be overridden, as the log line below shows,
    // and the page must fail to load all the same.
    QVERIFY(!LoadAndWait(m_view.get(), tls.BaseUrl(L("home")) + L("/")));
    QVERIFY(m_log.Contains(L("TWebEnginePage::certificateError overridable")));
    tls.Stop();
}

void TestWebEngineView::historyFilterAndLeaveRule()
{
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QVERIFY(LoadAndWait(m_view.get(), Shop("/goods.html")));
    QVERIFY(LoadAndWait(m_view.get(), PayPage("/pay.html")));
    // Leaving the provider asks the host; with none the user stays.
    QVERIFY(!LoadAndWait(m_view.get(), Shop("/paysuccess.html")));
    QCOMPARE(m_view->Url().toString(), PayPage("/pay.html"));
    // Two calls still add up to one allowance. The next departure uses it, and a later one is
    // asked about again.
    m_view->AcceptLeavePayForOnce();
    m_view->AcceptLeavePayForOnce();
    QVERIFY(LoadAndWait(m_view.get(), Shop("/paysuccess.html")));
    QVERIFY(m_view->CanGoBack());
    QVERIFY(!m_view->CanGoForward());
    QSignalSpy finished(m_view.get(), &TWebView::LoadFinished);
    // Behind the success page lie the shop, the goods page and the pay page, in this order. Going
    // back skips the pay page and lands on the goods page.
    m_view->GoBack();
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_view->Url().toString(), Shop("/goods.html"));
    QVERIFY(m_view->CanGoForward() == false); // pay page and paysuccess both fail the filter
    // On the provider again: the single allowance was spent, so leaving asks again; the
    // return path passes without asking.
    QVERIFY(LoadAndWait(m_view.get(), PayPage("/pay.html")));
    QVERIFY(!LoadAndWait(m_view.get(), Shop("/goods.html")));
    QCOMPARE(m_view->Url().toString(), PayPage("/pay.html"));
    // The marker in the query lets the user leave the provider without an allowance.
    QVERIFY(LoadAndWait(m_view.get(), Shop("/goods.html?CASHIERRETURN=1")));
    // Back items that all fail leave CanGoBack false without clearing the history.
    m_view->ClearHistory();
    QVERIFY(LoadAndWait(m_view.get(), PayPage("/pay.html")));
    m_view->AcceptLeavePayForOnce();
    QVERIFY(LoadAndWait(m_view.get(), Shop("/paysuccess.html")));
    QVERIFY(!m_view->CanGoBack());
    m_view->ClearHistoryIfCannotGoBack();
    // The engine's own history still has something to go back to, though the view offers none. The
    // filter hides entries and does not remove them.
    QVERIFY(m_view->Page()->history()->canGoBack());
}

void TestWebEngineView::fullScreenByClick()
{
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(true));
    // Asks the page for the middle of its button. The numbers are page pixels and are used below
    // as widget coordinates, which holds at a zoom factor of 1.
    const QVariantList rect = TWebPageProbe::Evaluate(m_view->Page(),
                                                      L("(function(){var r=document.getElementById('full')"
                                                        ".getBoundingClientRect();return [r.x+r.width/2,"
                                                        "r.y+r.height/2];})()"))
                                  .toList();
    QCOMPARE(rect.size(), 2);
    // The web view passes its input to an inner widget, its focus proxy. A click sent to the outer
    // view would not reach the page.
    QWidget* target = m_view->InnerView()->focusProxy();
    QVERIFY(target);
    const QPoint point(rect.at(0).toInt(), rect.at(1).toInt());
    // A browser grants full screen only after a real user gesture, so a click() from script would
    // not do here.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->FullScreenWindow() != nullptr, 10000);
    TFullScreenWindow* window = m_view->FullScreenWindow();
    QCOMPARE(window->FullScreenView()->page(), static_cast<QWebEnginePage*>(m_view->Page()));
    QCOMPARE(window->FullScreenView()->contextMenuPolicy(), Qt::NoContextMenu);
    // The page is the same object: its state goes on.
    QCOMPARE(TWebPageProbe::Evaluate(m_view->Page(), L("window.results.ready")), QVariant(true));
    // Escape asks the page to leave; the page's own request ends the window.
    window->activateWindow();
    // The window must be active before the key is sent, so that Escape arrives where the user
    // would press it.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->FullScreenWindow() == nullptr, 10000);
    // The page was lent to the full-screen view and has to be back in its normal one.
    QCOMPARE(m_view->InnerView()->page(), static_cast<QWebEnginePage*>(m_view->Page()));
    QVERIFY(m_view->window()->isVisible());
}

void TestWebEngineView::scrollScriptTruncates()
{
    QCOMPARE(TFullScreenWindow::ScrollScript(QPointF(10.7, 250.2)), L("window.scrollTo(10, 250);"));
    // The fraction is cut off towards zero: -3.5 becomes -3, where rounding down would give -4.
    QCOMPARE(TFullScreenWindow::ScrollScript(QPointF(-3.5, 0)), L("window.scrollTo(-3, 0);"));
}

void TestWebEngineView::payPage()
{
    const QString payFile = TCommonApp::Instance()->GetTempDir() + L("/pay.html");
    // Removed first, so that the check for its absence after the hostile page is not misled by an
    // earlier run.
    QFile::remove(payFile);
    // The hostile origin cannot reach the bridge at all.
    QVERIFY(LoadAndWait(m_view.get(), Hostile()));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(L("no transport")));
    QVERIFY(!QFile::exists(payFile));

    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(true));
    // The page tests its own rights. It notes whether it sees the channel transport and whether it
    // can read a local file; an exception counts as no.
    const QString html = QStringLiteral(
                             "<!doctype html><html><body><form id=f method=post action='%1'>"
                             "<input name=order value=42></form><script>"
                             "window.results={transport:!!(window.qt&&window.qt.webChannelTransport)};"
                             "var x=new XMLHttpRequest();try{x.open('GET','file:///etc/hostname',false);x.send();"
                             "window.results.file=x.responseText.length>0;}catch(e){window.results.file=false;}"
                             "</script></body></html>")
                             .arg(PayPage("/paid"));
    // In place before the call, because the load may already finish while Evaluate is still
    // waiting.
    QSignalSpy finished(m_view.get(), &TWebView::LoadFinished);
    const QString call =
        QStringLiteral("window.bridge.JsPay(%1); 1")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    TWebPageProbe::Evaluate(m_view->Page(), call);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000); // may end while the call is evaluated
    QCOMPARE(m_view->Url(), QUrl::fromLocalFile(payFile));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("transport")), QVariant(false));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("file")), QVariant(false));
    TWebPageProbe::Evaluate(m_view->Page(), L("document.getElementById('f').submit(); 1"));
    // The emptiness test comes first because last() must not be called on an empty list. Earlier
    // tests have left requests here, so the method is checked as well.
    QTRY_VERIFY_WITH_TIMEOUT(!m_pay->Records().isEmpty() && m_pay->Records().last().method == "POST", 10000);
    QCOMPARE(m_pay->Records().last().body, QByteArray("order=42"));
    // The pay page is no history item to go back to.
    QVERIFY(!m_view->CanUrlGobackOrForward(QUrl::fromLocalFile(payFile)));
}

void TestWebEngineView::requestKindsReachTheView()
{
    QList<QPair<int, QByteArray>> seen;
    connect(m_view.get(), &TWebView::JsRequested, this,
            [&seen](EJsRequestType type, const QByteArray& param) -> QByteArray {
                seen.append({type, param});
                return QByteArray("from the host");
            });
    // Emitted straight from the bridge, this shows the whole way: bridge, view, host, and the
    // host's answer back as the result.
    QCOMPARE(m_view->Bridge()->JsRequested(ERequireMaskLayer, "m"), QByteArray("from the host"));
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    QCOMPARE(TWebPageProbe::WaitResult(m_view->Page(), L("ready")), QVariant(true));
    TWebPageProbe::Evaluate(m_view->Page(), L("window.bridge.JSrequireMaskLayer('layer'); 1"));
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 10000);
    // The second entry comes from the page. Kind 4 is the mask layer request, the same one sent
    // from C++ above.
    QCOMPARE(seen.last(), (QPair<int, QByteArray>(4, "layer")));
    // With no receiver the answer is empty.
    std::unique_ptr<TWebEngineView> lonely = NewView();
    QCOMPARE(lonely->Bridge()->JsRequested(EGetImage, "x"), QByteArray());
    // With no host to ask, the answer is 0, which goes with staying on the payment page.
    QCOMPARE(lonely->Page()->RequestLeavePay(), 0);
}

void TestWebEngineView::destroyedViewsLeaveNoProfileWarning()
{
    QVERIFY(LoadAndWait(m_view.get(), Shop()));
    // The first view is destroyed with an ordinary page, the second one below while its page is
    // shown full screen, when the page sits in another window.
    m_view.reset();
    std::unique_ptr<TWebEngineView> view = NewView();
    QVERIFY(LoadAndWait(view.get(), Shop()));
    QCOMPARE(TWebPageProbe::WaitResult(view->Page(), L("ready")), QVariant(true));
    const QVariantList rect = TWebPageProbe::Evaluate(view->Page(),
                                                      L("(function(){var r=document.getElementById('full')"
                                                        ".getBoundingClientRect();return [r.x+r.width/2,"
                                                        "r.y+r.height/2];})()"))
                                  .toList();
    // value() gives 0 for a missing coordinate, so a failed script leads to a time-out below and
    // not to an access outside the list.
    QTest::mouseClick(view->InnerView()->focusProxy(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.value(0).toInt(), rect.value(1).toInt()));
    QTRY_VERIFY_WITH_TIMEOUT(view->FullScreenWindow() != nullptr, 10000);
    view.reset();
    // Pending events are handled before the log is read, so that a late message is still seen.
    QCoreApplication::processEvents();
    // Qt WebEngine prints this text when a profile is released while a page still uses it, so the
    // page has to be destroyed before its profile.
    QVERIFY(!m_log.Contains(L("Release of profile requested")));
}

QTEST_MAIN(TestWebEngineView)
#include "TestWebEngineView.moc"
