/*
 * Feeds captured codes and play statuses to a TZavCodeWidget and checks what it plays, prompts,
 * opens and asks of a fake HTTP server. init() builds a fresh receiver for each test; its
 * callbacks write into m_played, m_prompts and m_askedDownloads, and m_links records the GoToUrl
 * signals. A lookup test adds a reply rule for the search path first, then hands in a code and a
 * failure status, and spins the event loop until a link or prompt turns up. The player manager is
 * made once and outlives the receivers.
 */
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "player/TZavCodeWidget.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// One element of the expected request body. Every value is a string, the version too, because
// QCOMPARE on JSON also compares types and a number 3 would not equal "3".
QJsonObject Entry(const QString& service, const QString& prefix, const QString& suffix, const QString& version)
{
    return QJsonObject{{QStringLiteral("service"), service},
                       {QStringLiteral("prefix"), prefix},
                       {QStringLiteral("suffix"), suffix},
                       {QStringLiteral("version"), version}};
}

QJsonObject Reply(const QString& resultCode, const QJsonArray& ids)
{
    return QJsonObject{{QStringLiteral("body"),
                        QJsonObject{{QStringLiteral("resultCode"), resultCode}, {QStringLiteral("data"), ids}}}};
}

} // namespace

// The code receiver against the HTTP stand-in: what it adds to the code lookup.
class TestZavCodeWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void lookupBodyPerService_data();
    void lookupBodyPerService();
    void lookupReplies_data();
    void lookupReplies();
    void silentServerEndsAtTheGuard();
    void damagedFileIsToldNotLookedUp();
    void closingTheWindowEndsTheLookup();
    void twoQuickCodesPlayOnce();
    void playedOrBusySendsNothing_data();
    void playedOrBusySendsNothing();
    void downloadingGoodsShowTheDownloadPage();
    void pageCodeWhilePending();
    void offlineList();
    void buyButton();

private:
    TZavCodeWidget::TSettings Settings();
    QString SearchPath() const;
    bool AddReply(const QJsonObject& rule);
    // The page addresses the receiver opened, decoded.
    QStringList OpenedPages() const;
    QJsonArray LastBody() const;

    TFakeServices m_fake;
    // Declared before m_widget, so it is destroyed after it; the receiver's settings hold this
    // pointer raw.
    std::unique_ptr<TPlayerManager> m_manager;
    std::unique_ptr<TZavCodeWidget> m_widget;
    std::unique_ptr<QSignalSpy> m_links;
    QList<TZavCode> m_played;
    QStringList m_prompts;
    QStringList m_askedDownloads;
    // Read by the isDownloading callback at call time, so a test can set it after init().
    bool m_downloading = false;
    int m_timeoutMs = 20000;
};

void TestZavCodeWidget::initTestCase()
{
    QVERIFY(m_fake.Start({}));
    TPlayerManager::TSettings settings;
    settings.useDefaultLibrary = false;
    m_manager = std::make_unique<TPlayerManager>(std::move(settings));
}

void TestZavCodeWidget::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
    m_played.clear();
    m_prompts.clear();
    m_askedDownloads.clear();
    m_downloading = false;
    m_widget = std::make_unique<TZavCodeWidget>(nullptr, Settings());
    m_links = std::make_unique<QSignalSpy>(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
}

// The receiver goes after each test, as one left alive could still react to the shared managers'
// signals in the next.
void TestZavCodeWidget::cleanup()
{
    m_links.reset();
    m_widget.reset();
}

void TestZavCodeWidget::cleanupTestCase()
{
    m_manager.reset();
    TUserRecordManager::Shutdown();
    THttpRequestManager::Shutdown();
}

TZavCodeWidget::TSettings TestZavCodeWidget::Settings()
{
    TZavCodeWidget::TSettings settings;
    settings.manager = m_manager.get();
    // Nothing is played here, only noted; the tests hand in the play status themselves.
    settings.play = [this](const TZavCode& code) { m_played << code; };
    settings.isDownloading = [this](const QString& prefix) {
        m_askedDownloads << prefix;
        return m_downloading;
    };
    settings.prompt = [this](const QString& text, QWidget*) { m_prompts << text; };
    settings.lookupTimeoutMs = m_timeoutMs;
    return settings;
}

QString TestZavCodeWidget::SearchPath() const
{
    return QUrl(m_fake.BaseUrl(QStringLiteral("own"))).path() + QStringLiteral("/pgsm/v1/suffix/search");
}

bool TestZavCodeWidget::AddReply(const QJsonObject& rule)
{
    QJsonObject r = rule;
    r.insert(QStringLiteral("path"), SearchPath());
    return m_fake.AddRule(QJsonDocument(r).toJson(QJsonDocument::Compact));
}

QStringList TestZavCodeWidget::OpenedPages() const
{
    QStringList pages;
    for (const QList<QVariant>& call : *m_links) {
        const QUrl link = call.first().toUrl();
        if (link.host() == QLatin1String("url"))
            pages << QUrlQuery(link).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
        else
            pages << link.toString();
    }
    return pages;
}

// Empty when no request came or its body is not a JSON array, so a comparison with an entry fails
// either way.
QJsonArray TestZavCodeWidget::LastBody() const
{
    const QJsonArray requests = m_fake.Requests(SearchPath());
    if (requests.isEmpty())
        return QJsonArray();
    const QString body = requests.last().toObject().value(QStringLiteral("body")).toString();
    return QJsonDocument::fromJson(body.toUtf8()).array();
}

// Each row pairs a code with its body entry: the service padded to six digits, the prefix as it
// is, and the suffix padded to a width that depends on the service. For service 2 the suffix 0
// goes out as an empty string.
void TestZavCodeWidget::lookupBodyPerService_data()
{
    QTest::addColumn<TZavCode>("code");
    QTest::addColumn<QJsonObject>("entry");
    QTest::newRow("service 0") << TZavCode(0, 1234567890, 12, 3)
                               << Entry(QStringLiteral("000000"), QStringLiteral("1234567890"), QStringLiteral("00012"),
                                        QStringLiteral("3"));
    // Three digits for this service, so 7 becomes 007; the version was not given and goes out as
    // 0.
    QTest::newRow("service 1") << TZavCode(1, 123456789012ULL, 7)
                               << Entry(QStringLiteral("000001"), QStringLiteral("123456789012"), QStringLiteral("007"),
                                        QStringLiteral("0"));
    QTest::newRow("service 2") << TZavCode(2, 123456789012345ULL, 0)
                               << Entry(QStringLiteral("000002"), QStringLiteral("123456789012345"), QString(),
                                        QStringLiteral("0"));
}

void TestZavCodeWidget::lookupBodyPerService()
{
    QFETCH(TZavCode, code);
    QFETCH(QJsonObject, entry);
    QVERIFY(AddReply(Reply(QStringLiteral("00000000"), QJsonArray{QStringLiteral("41")})));
    // Goes through the device manager's signal, so the receiver's own connection is tested too;
    // the play callback has run by the time emit returns.
    emit TDeviceManager::Instance()->ZAVCodeCaptured(code);
    QCOMPARE(m_played, QList<TZavCode>{code});
    m_widget->OnPlayStatusChanged(FileNotFound);
    QTRY_COMPARE_WITH_TIMEOUT(m_links->count(), 1, 10000);
    QCOMPARE(LastBody(), QJsonArray{entry});
    // The receiver asked once whether this prefix is downloading; the false answer lets the lookup
    // go on.
    QCOMPARE(m_askedDownloads, QStringList{code.PrefixString()});
    QVERIFY(m_widget->PendingCodes().isEmpty());
}

// An empty page in a row means no page may open and the user is told that nothing was found.
void TestZavCodeWidget::lookupReplies_data()
{
    QTest::addColumn<QJsonObject>("rule");
    QTest::addColumn<QString>("page");
    const QString ok = QStringLiteral("00000000");
    const QString detail = TCommonApp::Instance()->GetGoodsDetailPage();
    const QString list = TCommonApp::Instance()->GetGoodsListPage();
    QTest::newRow("one id") << Reply(ok, {QStringLiteral("41")}) << detail + QStringLiteral("/41");
    QTest::newRow("three ids") << Reply(ok, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
                               << list + QStringLiteral("?platformType=1&goodsIds=1,2,3");
    // The bad id is dropped before the ids are counted: one of two is left, so the detail page
    // opens, not the list.
    QTest::newRow("a bad id is left out")
        << Reply(ok, {QStringLiteral("12#x"), QStringLiteral("7")}) << detail + QStringLiteral("/7");
    QTest::newRow("longer than 20 digits") << Reply(ok, {QStringLiteral("123456789012345678901")}) << QString();
    QTest::newRow("only a bad id") << Reply(ok, {QStringLiteral("12#x")}) << QString();
    QTest::newRow("other result") << Reply(QStringLiteral("10000001"), {QStringLiteral("41")}) << QString();
    QTest::newRow("empty data") << Reply(ok, {}) << QString();
    QTest::newRow("not JSON") << QJsonObject{{QStringLiteral("mode"), QStringLiteral("nonjson")}} << QString();
}

void TestZavCodeWidget::lookupReplies()
{
    QFETCH(QJsonObject, rule);
    QFETCH(QString, page);
    QVERIFY(AddReply(rule));
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    m_widget->OnPlayStatusChanged(InvalidContent);
    // Waits for either outcome, so a wrong one fails at the comparisons below instead of running
    // into the time-out.
    QTRY_VERIFY_WITH_TIMEOUT(m_links->count() + m_prompts.size() > 0, 10000);
    if (page.isEmpty()) {
        QCOMPARE(m_prompts, QStringList{QStringLiteral("Didn't find anything")});
        QVERIFY(m_links->isEmpty());
    } else {
        QCOMPARE(OpenedPages(), QStringList{page});
        QVERIFY(m_prompts.isEmpty());
    }
    QVERIFY(m_widget->PendingCodes().isEmpty());
}

void TestZavCodeWidget::silentServerEndsAtTheGuard()
{
    // The limit is copied when the receiver is built, so init() runs again to make one with 300
    // ms; the default is put back for the later tests.
    m_timeoutMs = 300;
    init();
    m_timeoutMs = 20000;
    // The answer is a good one but comes after 1500 ms, well past the 300 ms limit; if it were
    // still accepted, a page would open.
    QVERIFY(AddReply(
        QJsonObject{{QStringLiteral("delayMs"), 1500},
                    {QStringLiteral("body"),
                     Reply(QStringLiteral("00000000"), {QStringLiteral("41")}).value(QStringLiteral("body"))}}));
    // Set up before the lookup so that the late reply cannot slip by uncounted during the waits.
    QSignalSpy finished(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    m_widget->OnPlayStatusChanged(FileNotFound);
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.size(), 1, 5000);
    QVERIFY(m_widget->PendingCodes().isEmpty());
    // The next code plays.
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 13));
    QCOMPARE(m_played.size(), 2);
    // The late reply finds no lookup waiting for it (it may have come during the waits above).
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCoreApplication::processEvents();
    QVERIFY(m_links->isEmpty());
    QCOMPARE(m_prompts.size(), 1);
    // Code 13 is still pending, so the late reply did not end the wrong code.
    QCOMPARE(m_widget->PendingCodes().size(), 1);
}

// A damaged goods file: the user is told so at once, and no lookup offers the book again.
void TestZavCodeWidget::damagedFileIsToldNotLookedUp()
{
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    m_widget->OnPlayStatusChanged(DamagedFile);
    QCOMPARE(m_prompts, QStringList{TZavCodeWidget::DamagedFileText()});
    QVERIFY(m_prompts.first().contains(QLatin1String("damaged")));
    QVERIFY(m_widget->PendingCodes().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(m_fake.Requests(SearchPath()).isEmpty());
}

// The main window closes while a lookup is out: its answer opens nothing inside the close.
void TestZavCodeWidget::closingTheWindowEndsTheLookup()
{
    // The answer is held long enough that the window surely closes first, however busy the machine.
    QVERIFY(AddReply(QJsonObject{{QStringLiteral("delayMs"), 2000}}));
    QWidget window;
    // Lives beside the receiver from init(). Code and status are handed to this one directly,
    // since the device manager's signal would reach both.
    auto* receiver = new TZavCodeWidget(&window, Settings());
    window.show();
    QSignalSpy finished(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
    receiver->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    receiver->OnPlayStatusChanged(FileNotFound);
    // The request must have arrived before the window closes, or the test would not cover a
    // running lookup.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(SearchPath()).size(), 1, 5000);
    QVERIFY(window.close());
    // Checked before the event loop runs again: the close itself must drop the pending code.
    QVERIFY(receiver->PendingCodes().isEmpty());
    // Only after the request has ended do the empty prompt and link lists prove anything.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCoreApplication::processEvents();
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(m_links->isEmpty());
}

void TestZavCodeWidget::twoQuickCodesPlayOnce()
{
    QSignalSpy closed(TSignalBridgeManager::Instance(), &TSignalBridgeManager::CloseAllPreviousDialogs);
    emit TDeviceManager::Instance()->ZAVCodeCaptured(TZavCode(0, 1234567890, 12));
    emit TDeviceManager::Instance()->ZAVCodeCaptured(TZavCode(0, 1234567890, 13));
    QCOMPARE(m_played, QList<TZavCode>{TZavCode(0, 1234567890, 12)});
    // Both codes close earlier dialogs, the second too, although it is not played while the first
    // is pending.
    QCOMPARE(closed.count(), 2);
    // The manager's status arrives queued from its thread.
    emit m_manager->PlayStatusChanged(PlayListSent);
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->PendingCodes().isEmpty(), 2000);
    emit TDeviceManager::Instance()->ZAVCodeCaptured(TZavCode(0, 1234567890, 14));
    QCOMPARE(m_played.size(), 2);
}

void TestZavCodeWidget::playedOrBusySendsNothing_data()
{
    QTest::addColumn<EPlayStatus>("status");
    QTest::newRow("played") << PlayListSent;
    QTest::newRow("busy") << PlayerBusy;
}

void TestZavCodeWidget::playedOrBusySendsNothing()
{
    QFETCH(EPlayStatus, status);
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    m_widget->OnPlayStatusChanged(status);
    QVERIFY(m_widget->PendingCodes().isEmpty());
    // A failure after that has no code to look up.
    m_widget->OnPlayStatusChanged(FileNotFound);
    QVERIFY(m_fake.Requests(SearchPath()).isEmpty());
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(m_links->isEmpty());
}

void TestZavCodeWidget::downloadingGoodsShowTheDownloadPage()
{
    m_downloading = true;
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    m_widget->OnPlayStatusChanged(FileNotFound);
    // The page opens within the status call, and no request goes out for goods already on their
    // way.
    QCOMPARE(OpenedPages(), QStringList{QStringLiteral("tavelo://downloadmgr")});
    QCOMPARE(m_askedDownloads, QStringList{QStringLiteral("1234567890")});
    QVERIFY(m_widget->PendingCodes().isEmpty());
    QVERIFY(m_fake.Requests(SearchPath()).isEmpty());
}

void TestZavCodeWidget::pageCodeWhilePending()
{
    const TZavCode pending(0, 1234567890, 12);
    m_widget->OnZavCodeCaptured(pending);
    // Suffix 99999 opens a page instead of playing, so it is let through although another code is
    // pending.
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 99999));
    QCOMPARE(OpenedPages(), QStringList{TCommonApp::Instance()->GetIsliServer()
                                        + QStringLiteral("?zavCode=000000-123456789099999-8&clientType=tavelo")});
    QCOMPARE(m_widget->PendingCodes(), QList<TZavCode>{pending});
    QCOMPARE(m_played.size(), 1);
}

void TestZavCodeWidget::offlineList()
{
    QVERIFY(AddReply(Reply(QStringLiteral("00000000"), {QStringLiteral("5"), QStringLiteral("6")})));
    // Ten digits alone are read as service 0 with that prefix; 21 digits split into service
    // 000001, prefix 123456789012 and suffix 007. Twelve digits without a service and the entry
    // with service 000009 are dropped, which leaves two of four.
    const QList<QPair<QString, int>> entries{{QStringLiteral("1234567890"), 5},
                                             {QStringLiteral("000001123456789012007"), 36},
                                             {QStringLiteral("123456789012"), 1},
                                             {QStringLiteral("000009123456789012345"), 1}};
    emit TSignalBridgeManager::Instance()->SearchPrefixCodeList(entries);
    QCOMPARE(m_widget->PendingCodes().size(), 2);
    // While the list is pending a further list and a pen code are refused.
    emit TSignalBridgeManager::Instance()->SearchPrefixCodeList({{QStringLiteral("1234567891"), 0}});
    m_widget->OnZavCodeCaptured(TZavCode(0, 1234567890, 12));
    QVERIFY(m_played.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_links->count(), 1, 10000);
    // One request carries both codes in list order. The number 5 goes out as the version, while 36
    // goes out as 0.
    QCOMPARE(LastBody(),
             (QJsonArray{Entry(QStringLiteral("000000"), QStringLiteral("1234567890"), QString(), QStringLiteral("5")),
                         Entry(QStringLiteral("000001"), QStringLiteral("123456789012"), QStringLiteral("007"),
                               QStringLiteral("0"))}));
    QCOMPARE(OpenedPages(),
             QStringList{TCommonApp::Instance()->GetGoodsListPage() + QStringLiteral("?platformType=1&goodsIds=5,6")});
    // A list goes straight to the lookup; no play and no status come before it.
    QVERIFY(m_played.isEmpty());
}

void TestZavCodeWidget::buyButton()
{
    emit TSignalBridgeManager::Instance()->IsliPageBuyBtnClicked({});
    // Ids end up in a page address, where this one would add a parameter; it is refused.
    emit TSignalBridgeManager::Instance()->IsliPageBuyBtnClicked({QStringLiteral("5&x=1")});
    QVERIFY(m_links->isEmpty());
    emit TSignalBridgeManager::Instance()->IsliPageBuyBtnClicked({QStringLiteral("x/y"), QStringLiteral("5")});
    QCOMPARE(OpenedPages(), QStringList{TCommonApp::Instance()->GetGoodsDetailPage() + QStringLiteral("/5")});
    QVERIFY(m_prompts.isEmpty());
}

// Makes main() with the application object widgets need; the moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestZavCodeWidget)
#include "TestZavCodeWidget.moc"
