// The page host: its history and the "tavelo" link dispatcher with every page and action host.
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "library/TLibraryManagerNew.h"
#include "player/TPlayerManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/TFakeOpener.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/ui/TRecordingPage.h"
#include "ui/TCenterWidget.h"
#include "ui/TLinkRules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <thread>

namespace {
// Given to the fake services and to the client configuration alike, so both sides of the tests
// work with one value.
const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");

// "url", "devicemgr"… stand for their plain links; anything with "://" is taken as it is.
QUrl Link(const QString& text)
{
    // Full links pass through untouched, so a row can also carry another scheme, a port or capital
    // letters.
    if (text.contains(QLatin1String("://")))
        return QUrl(text);
    // The web page needs a target: webPageTargets() shows that an empty one makes no page. The
    // short word therefore stands for a link with a ready https target.
    if (text == QLatin1String("url"))
        return QUrl(QStringLiteral("tavelo://url?url=https%3A%2F%2Fshop.example%2Fa"));
    return QUrl(QStringLiteral("tavelo://") + text);
}

// Lets the tests pass plain literals; the text is read as UTF-8 and then follows the same rules as
// above.
QUrl Link(const char* text)
{
    return Link(QString::fromUtf8(text));
}

// An "httpget" or "httppost" link to url, the body percent-encoded.
QUrl ActionLink(const QString& host, const QString& url, const QString& type = QStringLiteral("json"),
                const QString& body = QStringLiteral(R"({"a":1})"))
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(url.toUtf8().toPercentEncoding()));
    query.addQueryItem(QStringLiteral("type"), type);
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(body.toUtf8().toPercentEncoding()));
    QUrl link(QStringLiteral("tavelo://") + host);
    link.setQuery(query);
    return link;
}

// Names in the order of the list. The history may hold one page several times, so a name can
// repeat, as in url, url, devicemgr.
QStringList Names(const QList<TStackedChildWidget*>& pages)
{
    QStringList names;
    for (TStackedChildWidget* page : pages)
        names << page->objectName();
    return names;
}

// The targets of the web pages the hub was asked to open.
QStringList OpenedPages(const QSignalSpy& spy)
{
    // The first argument of each call is itself a link with the real target in its url value; that
    // value is unpacked here. No call gives an empty list, which the tests use to show that
    // nothing was opened.
    QStringList targets;
    for (const QList<QVariant>& call : spy)
        targets << TLinkRules::DecodedValue(call.at(0).toUrl(), QStringLiteral("url"));
    return targets;
}
} // namespace

// Drives a real TCenterWidget with links and signals and reads the result from its history, from
// the calls its recording pages noted and from the requests the fake services received. The host
// is new for each test and each data row, while the fake services and the manager singletons live
// for the whole class. Tests that expect nothing to happen wait a short while before they look,
// since requests and programs start asynchronously.
class TestCenterWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void historyTable_data();
    void historyTable();
    void sameWebPageLoadsInPlace();
    void backAndForwardAskThePageFirst();
    void webPageTargets_data();
    void webPageTargets();
    void goodsLinks_data();
    void goodsLinks();
    void codeFocusIndexAndPlay();
    void httpActionsReachOnlyConfiguredServers();
    void httpPostBodies_data();
    void httpPostBodies();
    void outsideActionsAskFirst_data();
    void outsideActionsAskFirst();
    void outsideDownloadAsksFirst();
    void desktopOpenerGetsOnlySafeTargets();
    void playStatus();
    void playStatusFromThePlayerThread();
    void failureBubbles_data();
    void failureBubbles();
    void closeAllPagesClosesMadePages();

private:
    TRecordingPage* Page(const char* name) const;
    QJsonArray OwnRequests() const;

    // Serves the "home" and "own" addresses used below and keeps a record of the requests it got.
    TFakeServices m_fake;
    // Takes the place of the desktop's opener through PATH, so links meant for the browser or file
    // manager end up in its list of calls.
    TFakeOpener m_opener;
    // Holds the folders of the opener test and, as penE, the folder that drive E stands for.
    QTemporaryDir m_dir;
    // Made in init() and destroyed in cleanup(), so no history or page passes from one row to the
    // next.
    std::unique_ptr<TCenterWidget> m_host;
    // Number of pages made so far. The registered pages work with its address, so it must stay
    // valid as long as the host does.
    int m_made = 0;
};

// The services start first, because the configuration is built from them. PATH and the drive table
// are set here too, before the first host is made, and stay the same for the whole run.
void TestCenterWidget::initTestCase()
{
    QVERIFY(m_fake.Start({false, kSystemId, QString()}));
    THttpTestConfig::UseFakeServices(m_fake, kSystemId);
    QVERIFY(m_opener.IsValid());
    qputenv("PATH", m_opener.PathValue());
    // Maps drive E to the penE folder and no other letter: the opener test relies on E:\Books
    // being found and F:/Books not.
    qputenv("TAVELO_TEST_DRIVES", QFile::encodeName(QStringLiteral("E=") + m_dir.filePath(QStringLiteral("penE"))));
}

// Runs before each data row as well. The tests compare exact numbers of requests and pages, so
// both the services and m_made must start afresh.
void TestCenterWidget::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
    m_made = 0;
    // Registering must come before the first link. It makes no page by itself; a page appears when
    // a link first asks for it, which is why m_made can stay at 0.
    m_host.reset(new TCenterWidget);
    TRecordingPage::RegisterAll(m_host.get(), &m_made);
}

// The host listens to singletons that outlive it, such as the signal bridge and the player.
// Destroying it here keeps an old host from answering the signals of the next row.
void TestCenterWidget::cleanup()
{
    m_host.reset();
}

// The singletons are shared by all the tests and are shut down only here, when cleanup() has
// already destroyed the last host.
void TestCenterWidget::cleanupTestCase()
{
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    THttpRequestManager::Shutdown();
}

// Finds a page by its object name among the host's children. The result is null until a link has
// made that page, so callers use it only after such a link.
TRecordingPage* TestCenterWidget::Page(const char* name) const
{
    return m_host->findChild<TRecordingPage*>(QString::fromUtf8(name));
}

// Keeps the requests under /own/ and leaves out those to the other services. The closing slash
// counts: /ownx/y is not in this list, so a request there would show only in the count of Finished
// signals.
QJsonArray TestCenterWidget::OwnRequests() const
{
    QJsonArray own;
    for (const QJsonValue& record : m_fake.Requests()) {
        if (record.toObject().value(QStringLiteral("path")).toString().startsWith(QLatin1String("/own/")))
            own.append(record);
    }
    return own;
}

// Each row gives the steps and the history expected after the last one; index -1 with an empty
// name means that nothing was opened.
void TestCenterWidget::historyTable_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("current");
    // QUrl lowers the case of scheme and host, so the link matches the setting page.
    QTest::newRow("capital letters") << QStringList{QStringLiteral("TAVELO://SETTING")} << TextList({"setting"}) << 0
                                     << "setting";
    // Back moves from devicemgr (1) to url (0). Opening downloadmgr there cuts off devicemgr and
    // becomes entry 1, so the final forward finds nothing to go to.
    QTest::newRow("forward part dropped") << TextList({"url", "devicemgr", "back", "downloadmgr", "forward"})
                                          << TextList({"url", "downloadmgr"}) << 1 << "downloadmgr";
    // The index runs 0, 1, 0, stays at 0 for the second back and returns to 1.
    QTest::newRow("back and forward") << TextList({"url", "devicemgr", "back", "back", "forward"})
                                      << TextList({"url", "devicemgr"}) << 1 << "devicemgr";
    // The shown entry survives the removal of its own name: of url, devicemgr, url, devicemgr only
    // the earlier devicemgr goes. The two url entries now side by side are not merged, and the
    // index drops from 3 to 2.
    QTest::newRow("remove device page") << TextList({"url", "devicemgr", "url", "devicemgr", "remove:devicemgr"})
                                        << TextList({"url", "url", "devicemgr"}) << 2 << "devicemgr";
    // Here the shown page is not the removed one, so both url entries go and the index drops from
    // 3 to 1.
    QTest::newRow("remove web page") << TextList({"url", "devicemgr", "url", "devicemgr", "remove:url"})
                                     << TextList({"devicemgr", "devicemgr"}) << 1 << "devicemgr";
    // The first removal leaves url, url, devicemgr at index 2; the second takes both url entries
    // and leaves the shown page alone at 0.
    QTest::newRow("remove both, one after the other")
        << TextList({"url", "devicemgr", "url", "devicemgr", "remove:devicemgr", "remove:url"})
        << TextList({"devicemgr"}) << 0 << "devicemgr";
    // Back has made devicemgr (1) the shown entry. One url goes before it and one after it; only
    // the one before moves the index.
    QTest::newRow("remove, current in the middle")
        << TextList({"url", "devicemgr", "url", "back", "remove:url"}) << TextList({"devicemgr"}) << 0 << "devicemgr";
    // Removing must neither make the page nor touch the history, whether the name is a registered
    // one or unknown.
    QTest::newRow("remove a page never made")
        << TextList({"url", "remove:setting", "remove:nosuch"}) << TextList({"url"}) << 0 << "url";
    // The last entry cannot be closed, so the host is not left without a page.
    QTest::newRow("close the only entry") << TextList({"url", "close"}) << TextList({"url"}) << 0 << "url";
    // Closing at index 1 removes devicemgr and shows the entry before it. The forward entry,
    // setting, is kept, unlike when a new link is opened.
    QTest::newRow("close current") << TextList({"url", "devicemgr", "setting", "back", "close"})
                                   << TextList({"url", "setting"}) << 0 << "url";
    QTest::newRow("unknown host") << TextList({"url", "tavelo://nosuch?x=1"}) << TextList({"url"}) << 0 << "url";
    // The hosts are known page names, so only the scheme can be the reason for refusing them.
    QTest::newRow("other scheme") << TextList({"http://setting/", "zav://url"}) << QStringList{} << -1 << "";
    QTest::newRow("host with a port") << TextList({"tavelo://setting:80"}) << QStringList{} << -1 << "";
    QTest::newRow("ends of an empty history") << TextList({"back", "forward", "close"}) << QStringList{} << -1 << "";
}

void TestCenterWidget::historyTable()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, history);
    QFETCH(int, index);
    QFETCH(QString, current);
    // Back and forward are called directly, closing and removing arrive through the signal bridge
    // as in the program, and what is left is a link. mid(7) cuts off the seven characters of
    // "remove:".
    for (const QString& step : steps) {
        if (step == QLatin1String("back"))
            m_host->GoBack();
        else if (step == QLatin1String("forward"))
            m_host->GoForward();
        else if (step == QLatin1String("close"))
            emit TSignalBridgeManager::Instance()->CloseCurrentPage();
        else if (step.startsWith(QLatin1String("remove:")))
            emit TSignalBridgeManager::Instance()->RemoveAuthorityHistory(step.mid(7));
        else
            m_host->GoToUrl(Link(step));
    }
    QCOMPARE(Names(m_host->History()), history);
    QCOMPARE(m_host->HistoryIndex(), index);
    QCOMPARE(m_host->CurrentPageName(), current);
    // The widget on show must agree with the history entry; with index -1 there is no entry to
    // compare.
    if (index >= 0)
        QCOMPARE(m_host->currentWidget(), m_host->History().at(index));
}

void TestCenterWidget::sameWebPageLoadsInPlace()
{
    // Counts the addresses the host reports, which must also change when one page stays and only
    // loads something new.
    QSignalSpy changed(m_host.get(), &TCenterWidget::UrlChanged);
    const QUrl a(QStringLiteral("tavelo://url?url=https%3A%2F%2Fshop.example%2FA"));
    const QUrl b(QStringLiteral("tavelo://url?url=https%3A%2F%2Fshop.example%2FB"));
    m_host->GoToUrl(a);
    m_host->GoToUrl(b);
    QCOMPARE(m_host->History().size(), 1);
    QCOMPARE(m_made, 1);
    // One Enter but two Loads: the second link finds the web page already on show and is handed to
    // it, without a new history entry or a second page.
    QCOMPARE(Page("url")->calls, QStringList({QStringLiteral("Enter"), QStringLiteral("Load ") + a.toString(),
                                              QStringLiteral("Load ") + b.toString()}));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toUrl(), b);
    // Leaving a page stops it first; going back re-enters without a reload.
    m_host->GoToUrl(Link("setting"));
    // Skips the three calls checked above: Enter and the two Loads.
    QCOMPARE(Page("url")->calls.mid(3), TextList({"Stop", "Leave"}));
    m_host->GoBack();
    // Skips Stop and Leave as well. A lone Enter means the page kept what it had loaded.
    QCOMPARE(Page("url")->calls.mid(5), TextList({"Enter"}));
    // The host must report b again here, not the address of the page it has just left.
    QCOMPARE(changed.last().at(0).toUrl(), b);
}

// A web page has a history of its own, which goes before the host's. As long as the page says it
// can move, the host passes the step on and leaves its index alone.
void TestCenterWidget::backAndForwardAskThePageFirst()
{
    m_host->GoToUrl(Link("setting"));
    m_host->GoToUrl(Link("url"));
    TRecordingPage* web = Page("url");
    web->canGoBack = true;
    web->canGoForward = true;
    m_host->GoBack();
    m_host->GoForward();
    // The first two calls are the Enter and Load from opening the page.
    QCOMPARE(web->calls.mid(2), TextList({"GoBack", "GoForward"}));
    QCOMPARE(m_host->HistoryIndex(), 1);
    // Now the page refuses, so the same GoBack() moves the host from entry 1 to entry 0.
    web->canGoBack = false;
    m_host->GoBack();
    QCOMPARE(m_host->CurrentPageName(), QStringLiteral("setting"));
}

// Only absolute http and https addresses with a host may be shown; the other rows each break one
// part of that rule.
void TestCenterWidget::webPageTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("shown");
    QTest::newRow("https") << "https://shop.example/a?b=c#/x" << true;
    QTest::newRow("http with port") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("relative") << "shop/page.html" << false;
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("ftp") << "ftp://shop.example/" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCenterWidget::webPageTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, shown);
    // Encoded twice as well: the value is decoded once more before it is checked.
    for (int times : {1, 2}) {
        // Encoding once turns "://" into %3A%2F%2F, twice into %253A%252F%252F. A forbidden target
        // must be refused in both forms, and a second layer must not hide it from the check.
        QByteArray value = target.toUtf8();
        for (int i = 0; i < times; ++i)
            value = value.toPercentEncoding();
        m_host->GoToUrl(QUrl(QStringLiteral("tavelo://url?url=") + QString::fromLatin1(value)));
    }
    // Both links of an allowed target end in one page and one entry, because the second loads in
    // place.
    QCOMPARE(m_made, shown ? 1 : 0);
    QCOMPARE(m_host->History().size(), shown ? 1 : 0);
}

// An empty "opened" means the link is refused. The base address is read here and not in a
// constant, since it is known only once initTestCase() has started the services.
void TestCenterWidget::goodsLinks_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("opened");
    const QString home = m_fake.BaseUrl(QStringLiteral("home"));
    // Empty parts are dropped before counting, so one id remains and the address of a single item
    // is used; two ids give the list address.
    QTest::newRow("one id among empty parts") << ",,12," << home + QStringLiteral("#/goods-details/zav/12");
    QTest::newRow("two ids") << "12,13" << home + QStringLiteral("#/goods-details/list/12,13");
    // Twenty digits are the longest id accepted. This one is above the signed 64-bit maximum,
    // about 9.2e18, so ids have to be handled as text.
    QTest::newRow("20 digits") << "12345678901234567890"
                               << home + QStringLiteral("#/goods-details/zav/12345678901234567890");
    QTest::newRow("letter") << "12x"
                            << "";
    // One bad part refuses the whole list; the good id 12 is not opened alone.
    QTest::newRow("one bad part") << "12,1/3"
                                  << "";
    QTest::newRow("21 digits") << "123456789012345678901"
                               << "";
    QTest::newRow("sign") << "-12"
                          << "";
    // Nothing but empty parts leaves no id at all, which counts the same as an empty value.
    QTest::newRow("only commas") << ",,"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCenterWidget::goodsLinks()
{
    QFETCH(QString, value);
    QFETCH(QString, opened);
    // The host does not open the shop page itself: it asks for it through the bridge. Nothing in
    // this test leads that signal back to the host, so its history stays empty.
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("goodsId"), value);
    QUrl link(QStringLiteral("tavelo://goods"));
    link.setQuery(query);
    m_host->GoToUrl(link);
    // Compares the whole decoded address, so the choice between single and list form is checked
    // too.
    QCOMPARE(OpenedPages(links), opened.isEmpty() ? QStringList() : QStringList{opened});
    // The same check guards downloads (no pen is ready here, so none starts).
    link.setHost(QStringLiteral("download"));
    m_host->GoToUrl(link);
    // The count includes the goods link above; the download link must add no page request to it.
    QCOMPARE(links.count(), opened.isEmpty() ? 0 : 1);
    QVERIFY(m_host->History().isEmpty());
}

// These links act without opening a page, so besides the signals the test checks that no page was
// made and the history stayed empty.
void TestCenterWidget::codeFocusIndexAndPlay()
{
    QSignalSpy codes(TSignalBridgeManager::Instance(), &TSignalBridgeManager::CodeReceived);
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QSignalSpy focus(m_host.get(), &TCenterWidget::GetFocus);
    // The code must stay text, or its leading zeros would be lost; %20 has to arrive as a space.
    m_host->GoToUrl(QUrl(QStringLiteral("tavelo://code?zavCode=000001-12&isliCode=A%20B")));
    m_host->GoToUrl(QUrl(QStringLiteral("tavelo://FOCUS")));
    // This link carries only x=1, and none of the checks below may see an effect of it.
    m_host->GoToUrl(QUrl(QStringLiteral("tavelo://play?x=1")));
    m_host->GoToUrl(QUrl(QStringLiteral("tavelo://index")));
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.at(0).at(0).toString(), QStringLiteral("000001-12"));
    QCOMPARE(codes.at(0).at(1).toString(), QStringLiteral("A B"));
    QCOMPARE(focus.count(), 1);
    // Of the four links only index asks for a web page, and it is the home address.
    QCOMPARE(OpenedPages(links), QStringList{m_fake.BaseUrl(QStringLiteral("home"))});
    QVERIFY(m_host->History().isEmpty());
    QCOMPARE(m_made, 0);
}

// A request is sent only if scheme, host, port and path all lie within the configured base
// address. Each wrong target changes one of these and is tried with both methods.
void TestCenterWidget::httpActionsReachOnlyConfiguredServers()
{
    QSignalSpy finished(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    const QString own = m_fake.BaseUrl(QStringLiteral("own"));
    const QUrl base(own);
    // Same port and path under another host name. The host must match as written, even where both
    // names lead to the same machine.
    QUrl lookAlike(base);
    lookAlike.setHost(QStringLiteral("localhost"));
    QUrl otherPort(base);
    otherPort.setPort(TFakeServices::FreePort());
    auto send = [this](const QString& host, const QString& url) { m_host->GoToUrl(ActionLink(host, url)); };
    for (const QString& host : {QStringLiteral("httpget"), QStringLiteral("httppost")}) {
        send(host, lookAlike.toString() + QStringLiteral("/x"));
        send(host, otherPort.toString() + QStringLiteral("/x"));
        // Begins with the same text as the base but names another folder, /ownx/y, so comparing
        // plain prefixes would not do.
        send(host, own + QStringLiteral("x/y"));
        // Starts inside the base and climbs out of it, so the path has to be resolved before it is
        // compared.
        send(host, own + QStringLiteral("/../elsewhere/x"));
        send(host,
             QStringLiteral("https://") + base.host() + QLatin1Char(':') + QString::number(base.port()) + base.path());
        send(host, QString());
    }
    // Only these two may get through, after twelve refused links.
    send(QStringLiteral("httpget"), own + QStringLiteral("/pcs/v1/get"));
    send(QStringLiteral("httppost"), own + QStringLiteral("/pcs/v1/post"));
    QTRY_COMPARE(finished.count(), 2);
    // Extra time for a request that should not have been sent to finish and raise the count.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 2);
    // The first argument names who asked, so that receivers of the shared signal can pick out
    // their own replies. It must be the host.
    for (const QList<QVariant>& call : finished)
        QCOMPARE(call.at(0).value<QObject*>(), m_host.get());
    const QJsonArray requests = OwnRequests();
    // The earlier count covers requests to any address; this one shows that both arrived at the
    // right server, GET first as sent.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).toObject().value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(requests.at(0).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/own/pcs/v1/get"));
    QCOMPARE(requests.at(1).toObject().value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(requests.at(1).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/own/pcs/v1/post"));
}

// An empty "sent" means that no request may leave. The body here is valid JSON under the type
// form, so the type alone decides.
void TestCenterWidget::httpPostBodies_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sent");
    QTest::newRow("form") << "form"
                          << R"({"a":1})"
                          << "";
    QTest::newRow("JSON, not JSON") << "JSON"
                                    << "a=1"
                                    << "";
    // A lone number is valid JSON but neither an object nor an array, and is refused.
    QTest::newRow("JSON, a number") << "JSON"
                                    << "12"
                                    << "";
    // The blank checks the way through the link: it travels as %20 and must come out as a blank
    // again.
    QTest::newRow("JSON, object") << "JSON"
                                  << R"({"a":"b c"})"
                                  << R"({"a":"b c"})";
    QTest::newRow("json, array") << "json"
                                 << "[1,2]"
                                 << "[1,2]";
}

void TestCenterWidget::httpPostBodies()
{
    QFETCH(QString, type);
    QFETCH(QString, body);
    QFETCH(QString, sent);
    QSignalSpy finished(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    const QString url = m_fake.BaseUrl(QStringLiteral("own")) + QStringLiteral("/collect");
    m_host->GoToUrl(ActionLink(QStringLiteral("httppost"), url, type, body));
    // Nothing signals a refusal, so the test waits a moment and then looks for traces on both
    // sides.
    if (sent.isEmpty()) {
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(OwnRequests().size(), 0);
        return;
    }
    QTRY_COMPARE(finished.count(), 1);
    const QJsonArray requests = OwnRequests();
    QCOMPARE(requests.size(), 1);
    // The body is compared as text, so it must arrive just as it was written in the link.
    QCOMPARE(requests.at(0).toObject().value(QStringLiteral("body")).toString(), sent);
}

// Yes and No are tried for both methods from outside, then both from inside without a question.
void TestCenterWidget::outsideActionsAskFirst_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("outside");     // false: from inside (the shop page, the bridge)
    QTest::addColumn<QString>("answer");   // the button clicked; "" when no question may come
    QTest::addColumn<QStringList>("sent"); // methods of the requests that reach the server
    const QString post = QStringLiteral("httppost");
    const QString get = QStringLiteral("httpget");
    const QString no = QStringLiteral("no");
    const QString yes = QStringLiteral("yes");
    QTest::newRow("outside post, No") << post << true << no << QStringList();
    QTest::newRow("outside post, Yes") << post << true << yes << QStringList{QStringLiteral("POST")};
    QTest::newRow("outside get, No") << get << true << no << QStringList();
    QTest::newRow("outside get, Yes") << get << true << yes << QStringList{QStringLiteral("GET")};
    QTest::newRow("shop page post") << post << false << QString() << QStringList{QStringLiteral("POST")};
    QTest::newRow("shop page get") << get << false << QString() << QStringList{QStringLiteral("GET")};
}

// A link from outside the program acts with the user's account only after a yes; the same
// link from inside is carried out at once.
void TestCenterWidget::outsideActionsAskFirst()
{
    QFETCH(QString, host);
    QFETCH(bool, outside);
    QFETCH(QString, answer);
    QFETCH(QStringList, sent);
    QSignalSpy finished(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    const QString target = m_fake.BaseUrl(QStringLiteral("own")) + QStringLiteral("/pcs/v1/x");
    const QUrl link = ActionLink(host, target);
    TDialogDriver driver;
    QStringList texts;
    // Set up before the link is sent, so the dialog can be answered even while the call that
    // opened it has not returned. The texts are read first, because the click closes the dialog.
    if (!answer.isEmpty())
        driver.Expect(QStringLiteral("TMessageDialog"), [&](TDialogDriver& d) {
            texts = d.Texts();
            d.Click(answer == QLatin1String("yes") ? QStringLiteral("CommonBlueButton")
                                                   : QStringLiteral("CommonBlueFrameButton"),
                    answer);
        });
    if (outside)
        m_host->GoToOutsideUrl(link);
    else
        m_host->GoToUrl(link);
    // With nothing expected this ends without an answer; the count below then has to be 0.
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(driver.Answered().size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty()) {
        // Joins the labels and folds line breaks and runs of blanks, so the phrases are found
        // however the text is laid out.
        const QString question = texts.join(QLatin1Char(' ')).simplified();
        // The user must be able to see where the request goes and whether data is sent along.
        QVERIFY2(question.contains(QUrl(target).host()), qPrintable(question));
        QVERIFY2(question.contains(host == QLatin1String("httppost") ? QStringLiteral("send data to ")
                                                                     : QStringLiteral("send a request to ")),
                 qPrintable(question));
    }
    if (sent.isEmpty()) {
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
    } else {
        QTRY_COMPARE(finished.count(), 1);
    }
    QStringList methods;
    for (const QJsonValue& request : OwnRequests())
        methods << request.toObject().value(QStringLiteral("method")).toString();
    // Compares number and kind at once: after a No the list must be empty.
    QCOMPARE(methods, sent);
}

// The download question has to name both the goods and the server. After No, nothing may be asked
// of that server.
void TestCenterWidget::outsideDownloadAsksFirst()
{
    TDialogDriver driver;
    QStringList texts;
    driver.Expect(QStringLiteral("TMessageDialog"), [&](TDialogDriver& d) {
        texts = d.Texts();
        d.Click(QStringLiteral("CommonBlueFrameButton"), QStringLiteral("no"));
    });
    m_host->GoToOutsideUrl(QUrl(QStringLiteral("tavelo://download?goodsId=1234")));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    const QString question = texts.join(QLatin1Char(' ')).simplified();
    QVERIFY2(question.contains(QStringLiteral("download the goods 1234 from ")
                               + QUrl(m_fake.BaseUrl(QStringLiteral("own"))).host()),
             qPrintable(question));
    QTest::qWait(200);
    QCOMPARE(OwnRequests().size(), 0);
    // Page links from outside open at once.
    m_host->GoToOutsideUrl(Link("devicemgr"));
    // No driver expectation is set for this link: a page is only shown, so it needs no consent.
    QCOMPARE(Names(m_host->History()), QStringList{QStringLiteral("devicemgr")});
}

// Twelve links are sent and four may reach the desktop: two web addresses and two existing
// folders. The opener decides by the kind of address it is given, so anything else must be stopped
// before it.
void TestCenterWidget::desktopOpenerGetsOnlySafeTargets()
{
    // Blanks and a letter outside ASCII show whether folder names are encoded properly as file
    // addresses.
    const QString folder = m_dir.filePath(QString::fromUtf8("a b ü"));
    const QString penFolder = m_dir.filePath(QStringLiteral("penE/Books"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(penFolder));
    QVERIFY(THttpTestConfig::WriteFile(m_dir.filePath(QStringLiteral("plain.txt")), "x"));
    auto send = [this](const QString& host, const QString& key, const QString& value) {
        m_host->GoToUrl(QUrl(QStringLiteral("tavelo://%1?%2=%3")
                                 .arg(host, key, QString::fromLatin1(value.toUtf8().toPercentEncoding()))));
    };
    const QString browser = QStringLiteral("sysbrowser");
    send(browser, QStringLiteral("url"), QStringLiteral("file:///etc/passwd"));
    send(browser, QStringLiteral("url"), QStringLiteral("javascript:alert(1)"));
    send(browser, QStringLiteral("url"), QStringLiteral("ftp://shop.example/x"));
    // Without a scheme this would reach the opener as an option instead of an address.
    send(browser, QStringLiteral("url"), QStringLiteral("--help"));
    // The folder link accepts only an existing folder given by its full path: a file, a missing
    // folder, a relative name and an unmapped drive all fail.
    send(QStringLiteral("localdir"), QStringLiteral("dir"), m_dir.filePath(QStringLiteral("plain.txt")));
    send(QStringLiteral("localdir"), QStringLiteral("dir"), m_dir.filePath(QStringLiteral("missing")));
    send(QStringLiteral("localdir"), QStringLiteral("dir"), QStringLiteral("relative"));
    send(QStringLiteral("localdir"), QStringLiteral("dir"), QStringLiteral("F:/Books"));
    send(browser, QStringLiteral("url"), QStringLiteral("http://shop.example/a b?c=d&e=f"));
    send(browser, QStringLiteral("url"), QStringLiteral("https://shop.example/"));
    send(QStringLiteral("localdir"), QStringLiteral("dir"), folder);
    // Backslashes and drive letter are turned into the folder that stands for the drive, here
    // penE/Books.
    send(QStringLiteral("localdir"), QStringLiteral("dir"), QStringLiteral("E:\\Books"));
    QTRY_COMPARE(m_opener.Calls().size(), 4);
    // Four calls are there; the pause lets a fifth, unwanted one show up.
    QTest::qWait(200);
    QStringList calls = m_opener.Calls();
    // The calls need not be recorded in the order of the links, so both lists are sorted before
    // they are compared.
    calls.sort();
    QStringList expected{QStringLiteral("1|http://shop.example/a%20b?c=d&e=f"),
                         QStringLiteral("1|https://shop.example/"),
                         QStringLiteral("1|") + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded),
                         QStringLiteral("1|") + QUrl::fromLocalFile(penFolder).toString(QUrl::FullyEncoded)};
    expected.sort();
    QCOMPARE(calls, expected);
    // Checks the expectation itself: if the address were built without encoding, both lists could
    // agree and still be wrong.
    QVERIFY(expected.join(QString()).contains(QStringLiteral("a%20b%20%C3%BC")));
}

// A list sent to the player brings up the player page. The second signal finds it on show and only
// loads it again; the third comes after url and adds an entry. That makes three loads but the
// history player, url, player.
void TestCenterWidget::playStatus()
{
    TPlayerManager* player = TPlayerManager::Instance();
    const QString load = QStringLiteral("Load tavelo://player");
    emit player->PlayStatusChanged(PlayListSent);
    emit player->PlayStatusChanged(PlayListSent);
    m_host->GoToUrl(Link("url"));
    emit player->PlayStatusChanged(PlayListSent);
    QCOMPARE(m_host->CurrentPageName(), QStringLiteral("player"));
    QCOMPARE(Page("player")->calls.count(load), 3);
    QCOMPARE(Names(m_host->History()), TextList({"player", "url", "player"}));
}

// The status comes queued from the player's thread; repeated so that AddressSanitizer sees the
// deliveries interleave with the host's own work.
void TestCenterWidget::playStatusFromThePlayerThread()
{
    TPlayerManager* player = TPlayerManager::Instance();
    const int rounds = 50;
    // Each round adds two entries, url and then player, so 50 rounds give 100. FileNotFound adds
    // none.
    for (int round = 0; round < rounds; ++round) {
        std::thread sender([player] {
            emit player->PlayStatusChanged(PlayListSent);
            emit player->PlayStatusChanged(FileNotFound);
        });
        // Runs while the other thread may still be sending. The queued statuses wait for the event
        // loop, so url comes first in either case.
        m_host->GoToUrl(Link("url"));
        // After the join both statuses are in the queue and are delivered in this round. Left for
        // later, two url links could meet and share one entry, which would break the count.
        sender.join();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(Page("player")->calls.count(QStringLiteral("Load tavelo://player")), rounds);
    QCOMPARE(m_host->History().size(), 2 * rounds);
}

// An empty text means that the status is passed over without a bubble.
void TestCenterWidget::failureBubbles_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 file not found") << 1 << "";
    QTest::newRow("2 invalid file") << 2 << "Invalid file";
    QTest::newRow("4 loading failed") << 4 << "Load content fail";
    QTest::newRow("6 invalid content") << 6 << "Invalid content";
    QTest::newRow("7 busy") << 7 << "";
}

void TestCenterWidget::failureBubbles()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QStringList shown;
    QTimer watcher;
    // The signal returns only when the bubble has been closed, so something must close it from
    // within its own event loop. The timer looks every 10 ms, notes the text and closes it; "?"
    // marks a modal window without a text view, which then fails the comparison.
    connect(&watcher, &QTimer::timeout, this, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* view = modal->findChild<QTextBrowser*>();
            shown << (view ? view->toPlainText() : QStringLiteral("?"));
            modal->close();
        }
    });
    watcher.start(10);
    emit TPlayerManager::Instance()->PlayStatusChanged(static_cast<EPlayStatus>(status));
    // Works without waiting because the emit has already run its course. The list also shows that
    // not more than one bubble came.
    QCOMPARE(shown, text.isEmpty() ? QStringList() : QStringList{text});
    QVERIFY(m_host->History().isEmpty());
}

// Closing reaches the page in the background as well as the one on show. Both can still be found
// afterwards, and the count of 2 shows that no page was made just to be closed.
void TestCenterWidget::closeAllPagesClosesMadePages()
{
    m_host->GoToUrl(Link("url"));
    m_host->GoToUrl(Link("setting"));
    m_host->CloseAllPages();
    QCOMPARE(Page("url")->calls.last(), QStringLiteral("Close"));
    QCOMPARE(Page("setting")->calls.last(), QStringLiteral("Close"));
    QCOMPARE(m_made, 2);
}

QTEST_MAIN(TestCenterWidget)
#include "TestCenterWidget.moc"
