/*
 * Builds the engine's profile, page and script bridge, and drives them for the browser page. Load
 * takes web addresses: while the shop is loaded, its own pages go to the bridge as routes, and the
 * rest are loaded by the page. Local pay pages come in by LoadPayPage alone, which the bridge
 * calls. The page's signals are passed on as the view's own, with OnLoadFinished first bringing
 * history and m_shopLoaded up to date. Going back and forward works on a filtered history that
 * leaves out payment and account steps.
 */
#include "web/TWebEngineView.h"

#include "app/TCommonApp.h"
#include "app/TServerBase.h"
#include "web/TFullScreenWindow.h"
#include "web/TTrustedOrigins.h"
#include "web/TWebChannelObject.h"
#include "web/TWebEnginePage.h"
#include "web/TWebEngineUrlRequestInterceptor.h"

#include <QDebug>
#include <QGridLayout>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadItem>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

TWebEngineView::TWebEngineView(QWidget* parent) : TWebView(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    m_innerView = new QWebEngineView(this);
    layout->addWidget(m_innerView);
    // Made after the inner view, so the page (its child) goes before the profile.
    m_profile = new QWebEngineProfile(this);
    SetUpProfile();
    m_interceptor = new TWebEngineUrlRequestInterceptor(this);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    m_page = new TWebEnginePage(m_profile, m_innerView);
    m_payDomain = TTrustedOrigins::PayDomain();
    // The page needs the domain to guard leaving; the view keeps its own copy to filter the
    // history.
    m_page->SetPayDomain(m_payDomain);
    auto* channel = new QWebChannel(m_page);
    m_page->setWebChannel(channel);
    m_bridge = new TWebChannelObject(m_innerView);
    // Runs before the bridge is registered and before any load: the bridge then has its origins
    // when the channel publishes it, and the gate script is in place for the first document.
    InstallGate();
    channel->registerObject(QStringLiteral("jsAccessObject"), m_bridge);
    m_innerView->setPage(m_page);
    m_innerView->setContextMenuPolicy(Qt::NoContextMenu);
    ConnectPage();
}

TWebEngineView::~TWebEngineView()
{
    qInfo() << "TWebEngineView::~TWebEngineView";
    // Deleted here while m_innerView, which it was built on, still exists; child widgets go later,
    // in the base destructor.
    delete m_fullScreenWindow;
    m_fullScreenWindow = nullptr;
}

void TWebEngineView::SetUpProfile()
{
    QList<QPair<QString, QString>> table;
    QString code;
    TCommonApp::Instance()->GetLanguage(table, code);
    // The test is on the prefix, so "zh_CN" and "zh-TW" alike get the Chinese list, and any other
    // code, an empty one included, gets English.
    m_profile->setHttpAcceptLanguage(code.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)
                                         ? QStringLiteral("zh-CN,en-US;q=0.8,zh;q=0.6,en;q=0.4")
                                         : QStringLiteral("en-US"));
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, true);
    // The local pay page must not read other local files, and pages start no outside handler.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &TWebEngineView::OnDownloadRequested);
}

void TWebEngineView::InstallGate()
{
    // One set of origins feeds both the bridge and the script injected into pages, so the two
    // sides cannot disagree about who may use the bridge.
    const TTrustedOrigins origins = TTrustedOrigins::FromSettings();
    m_bridge->SetOrigins(origins);
    TWebEnginePage* page = m_page;
    // A function instead of a stored URL: the bridge gets the page's address as it is when it
    // asks, not as it was at set-up.
    m_bridge->SetOriginProvider([page]() { return page->url(); });
    m_bridge->SetPayLoader([this](const QUrl& url) { LoadPayPage(url); });
    QWebEngineScript gate;
    gate.setName(QStringLiteral("tavelo-bridge-gate"));
    // At document creation the script runs before the page's own, and in the main world it shares
    // their globals; in a later or isolated run the page's scripts could act before it or not see
    // its effect.
    gate.setInjectionPoint(QWebEngineScript::DocumentCreation);
    gate.setWorldId(QWebEngineScript::MainWorld);
    gate.setRunsOnSubFrames(true);
    gate.setSourceCode(origins.GateScript());
    m_page->scripts().insert(gate);
}

void TWebEngineView::ConnectPage()
{
    connect(m_page, &TWebEnginePage::LoadingUrl, this, &TWebView::LoadingUrl, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::loadStarted, this, &TWebView::LoadStarted, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::loadProgress, this, &TWebView::LoadProgress, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::loadFinished, this, &TWebEngineView::OnLoadFinished, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::titleChanged, this, &TWebView::TitleChanged, Qt::DirectConnection);
    // The page connected its own OnUrlChanged in its constructor, and slots run in connection
    // order, so receivers of UrlChanged find GetCurrentUrl already updated.
    connect(m_page, &QWebEnginePage::urlChanged, this, &TWebView::UrlChanged, Qt::DirectConnection);
    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, &TWebView::CookieAdded,
            Qt::DirectConnection);
    connect(m_page, &TWebEnginePage::RequestLeavePay, this, &TWebView::RequestLeavePay, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this, &TWebEngineView::OnFullScreenRequested,
            Qt::DirectConnection);
    connect(m_bridge, &TWebChannelObject::JsRequested, this, &TWebView::JsRequested, Qt::DirectConnection);
}

void TWebEngineView::LoadPayPage(const QUrl& url)
{
    // Not inside the channel's own call: the page is replaced once the call has returned.
    QMetaObject::invokeMethod(
        this,
        [this, url]() {
            // Must come before setUrl: the page refuses a main-frame file: navigation unless this
            // exact URL is waiting.
            m_page->AllowLocalPageOnce(url);
            m_innerView->stop();
            m_page->setUrl(url);
        },
        Qt::QueuedConnection);
}

void TWebEngineView::OnDownloadRequested(QWebEngineDownloadItem* download)
{
    // The signal belongs to the profile, not the page, so the page is checked before anything is
    // cancelled.
    if (download->page() != m_page)
        return;
    qWarning() << "TWebEngineView::OnDownloadRequested"
               << "refused a download from" << TTrustedOrigins::OriginOf(m_page->url());
    download->cancel();
}

// ---- Navigation

bool TWebEngineView::RouteInShop(const QString& url)
{
    // Hands an address of the shop to its script instead of loading it; true means it was taken
    // and the caller must not load it as well.
    TCommonApp* app = TCommonApp::Instance();
    const QString pages[] = {app->GetShopListPage(),   app->GetShopIndexPage(),      app->GetUserCenterPage(),
                             app->GetRegisterPage(),   app->GetForgetPasswordPage(), app->GetGoodsSearchPage(),
                             app->GetShopSearchPage(), app->GetUserOrderPage(),      app->GetUserMessagePage(),
                             app->GetShopCartPage(),   app->GetGoodsDetailPage(),    app->GetGoodsListPage()};
    for (const QString& page : pages) {
        // Every address starts with an empty string, so a page with no address set would otherwise
        // claim them all.
        if (page.isEmpty() || !url.startsWith(page, Qt::CaseInsensitive))
            continue;
        QString route = url;
        // The script wants what follows "#/": for "m/#/cart?id=3", at is 2, four characters go and
        // "cart?id=3" is left. Without the marker the whole address is handed over.
        const int at = route.indexOf(QLatin1String("#/"));
        if (at > 0)
            route.remove(0, at + 2);
        m_bridge->NavToUrl(route);
        return true;
    }
    const QString home = app->GetHomePage();
    // Home is compared whole and case-sensitively; as a prefix it would also catch the addresses
    // below it.
    if (!home.isEmpty() && url == home) {
        m_bridge->NavToUrl(url);
        return true;
    }
    return false;
}

void TWebEngineView::Load(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    // A bare "host/path" has no scheme, counts as relative and is refused, as are file: and
    // javascript: addresses.
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "TWebEngineView::Load"
                   << "refused a non-web address of scheme" << parsed.scheme();
        return;
    }
    if (m_shopLoaded && RouteInShop(url))
        return;
    m_innerView->stop();
    m_page->setUrl(parsed);
}

bool TWebEngineView::CanUrlGobackOrForward(const QUrl& url) const
{
    const QString text = url.toString();
    qInfo() << "TWebEngineView::CanUrlGobackOrForward" << text;
    // A local page is let in for one navigation only, so it is no place to return to.
    if (url.isLocalFile() || url.scheme() == QLatin1String("file"))
        return false;
    // Same test as TWebEnginePage::IsOnPayDomain; the two must change together.
    if (!m_payDomain.isEmpty() && text.contains(m_payDomain, Qt::CaseInsensitive))
        return false;
    // The words match anywhere in the URL, the query included: "x?next=paysuccess" is left out
    // too.
    for (const char* word : {"cashierReturn", "paysuccess", "account/forget-password", "account/reset-password",
                             "user-center/shop-cart/submit-order"}) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

QList<QWebEngineHistoryItem> TWebEngineView::Filtered(const QList<QWebEngineHistoryItem>& items) const
{
    QList<QWebEngineHistoryItem> passed;
    for (const QWebEngineHistoryItem& item : items) {
        if (CanUrlGobackOrForward(item.url()))
            passed.append(item);
    }
    return passed;
}

QList<QWebEngineHistoryItem> TWebEngineView::FilteredBack() const
{
    // count() covers the whole history, so as a limit it cuts off nothing in either direction.
    return Filtered(m_page->history()->backItems(m_page->history()->count()));
}

QList<QWebEngineHistoryItem> TWebEngineView::FilteredForward() const
{
    return Filtered(m_page->history()->forwardItems(m_page->history()->count()));
}

bool TWebEngineView::CanGoBack()
{
    return !FilteredBack().isEmpty();
}

bool TWebEngineView::CanGoForward()
{
    return !FilteredForward().isEmpty();
}

void TWebEngineView::GoBack()
{
    const QList<QWebEngineHistoryItem> items = FilteredBack();
    // Back items run from oldest to nearest, so the last is the closest one allowed. With A, a pay
    // page and then the current page, the filter leaves A and the pay page is jumped over.
    if (!items.isEmpty())
        m_page->history()->goToItem(items.last());
}

void TWebEngineView::GoForward()
{
    const QList<QWebEngineHistoryItem> items = FilteredForward();
    // Forward items start with the nearest, hence first here where GoBack takes last.
    if (!items.isEmpty())
        m_page->history()->goToItem(items.first());
}

void TWebEngineView::ClearHistory()
{
    m_page->history()->clear();
}

void TWebEngineView::ClearHistoryIfCannotGoBack()
{
    // Asks the engine's unfiltered history: with just a pay page behind, CanGoBack is false, yet
    // nothing is cleared here.
    if (!m_page->history()->canGoBack())
        m_page->history()->clear();
}

void TWebEngineView::Stop()
{
    m_innerView->stop();
}

void TWebEngineView::Reload()
{
    m_innerView->reload();
}

void TWebEngineView::RunJavaScript(const QString& script)
{
    m_page->runJavaScript(script);
}

void TWebEngineView::AcceptLeavePayForOnce()
{
    // Sets the allowance instead of adding to it, so repeated calls still let one departure
    // through.
    m_page->SetLeaveAllowance(1);
}

void TWebEngineView::ClearHistoryWhenNextLoadUrlFinished()
{
    m_pendingHistoryClear = 1;
}

QUrl TWebEngineView::Url()
{
    return m_innerView->url();
}

void TWebEngineView::OnLoadFinished(bool ok)
{
    // A failed load uses up the pending clear as well, since ok is not looked at.
    if (m_pendingHistoryClear > 0) {
        --m_pendingHistoryClear;
        m_page->history()->clear();
    }
    // Set before LoadFinished goes out, so a receiver that calls Load at once is routed by the
    // page just loaded.
    m_shopLoaded = TServerBase::Contains(TCommonApp::Instance()->GetHomeServer(), m_page->GetCurrentUrl());
    emit LoadFinished(ok);
}

// m_fullScreenWindow is the whole state: null means not in full screen. Each path answers the
// request once, and a request that does not fit the state, such as entering twice, is rejected.
void TWebEngineView::OnFullScreenRequested(QWebEngineFullScreenRequest request)
{
    if (request.toggleOn()) {
        if (m_fullScreenWindow) {
            request.reject();
            return;
        }
        request.accept();
        m_fullScreenWindow = new TFullScreenWindow(m_innerView);
        return;
    }
    if (!m_fullScreenWindow) {
        request.reject();
        return;
    }
    request.accept();
    delete m_fullScreenWindow;
    m_fullScreenWindow = nullptr;
}
