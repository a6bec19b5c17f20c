// The web shop page in the real main window under Xvfb: the real view and bridge, fixture pages
// from the stand-in, a second stand-in as the hostile origin and, named "localhost", as the
// payment provider. Page scripts drive what a page would drive.
#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "library/TLoginManager.h"
#include "library/TUserRecordManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TLogSpy.h"
#include "tests/support/TWindowManagers.h"
#include "tests/web/TWebPageProbe.h"
#include "ui/TBrowserWidget.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "web/TWebEnginePage.h"
#include "web/TWebEngineView.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {
const QString kGoodsPath = QStringLiteral("/own/pgsm/v1/goods/get/");
const QString kCollectPath = QStringLiteral("/own/data-collection/v1/handle");

// Encodes a 40 x 30 picture, the size imageRequests expects back in the reply; empty when encoding
// fails.
QByteArray Image(const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, format) ? bytes : QByteArray();
}

// Text that is not a JSON object gives an empty object, so that later value lookups fail their
// comparison instead of crashing.
QJsonObject Json(const QVariant& text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// Counts the posted records whose decoded body has the given type; other records on the same path
// are passed over.
int CountRecords(const QJsonArray& posted, const QString& type)
{
    int count = 0;
    for (const QJsonValue& record : posted) {
        const QJsonObject body = TAccountRig::Body(record.toObject());
        if (body.value(QStringLiteral("type")).toString() == type)
            ++count;
    }
    return count;
}
} // namespace

class TestBrowserPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void homePageIsTheBrowserPage();
    void linksLoadTheirAddressExactly();
    void loadingAnimationCounts();
    void backAndForwardWaitForTheLoad();
    void imageRequests_data();
    void imageRequests();
    void leavingThePaymentPage();
    void paySuccessIgnoresCase();
    void isliGoods_data();
    void isliGoods();
    void isliPagesThatSendNothing_data();
    void isliPagesThatSendNothing();
    void cookiesAndOneStartupRecord();
    void requestsReachTheBarAndTheColumn();
    void hubRequests();

private:
    TBrowserWidget* Page() const;
    TWebEnginePage* WebPage() const;
    bool LoadAndWait(TBrowserWidget* page, const QString& url);
    QVariant Run(const QString& script);
    QString Shop(const char* path) const { return m_fake.BaseUrl(QStringLiteral("home")) + L(path); }
    QString Hostile(const char* path) const { return m_hostile.BaseUrl(QStringLiteral("home")) + L(path); }
    QString PayPage() const { return QStringLiteral("http://localhost:%1/home/pay.html").arg(m_hostile.Port()); }
    QString Write(const QString& name, const QByteArray& bytes);

    TLogSpy m_log;
    TFakeServices m_fake;
    TFakeServices m_hostile;
    std::unique_ptr<TMainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBrowserPage::initTestCase()
{
    // Qt can pass an enum through queued signals only when its type is registered.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // Registers the resources explicitly, because a linker may drop their automatic registration
    // from a static library.
    Q_INIT_RESOURCE(tavelo_ui);
    // Qt's own dialog, whatever desktop the display pretends to be.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    m_log.Install();
    const QString pages = QString::fromUtf8(TAVELO_BROWSER_PAGES);
    QVERIFY(m_fake.Start({false, TAccountRig::SystemId(), pages}));
    QVERIFY(m_hostile.Start({false, QString(), pages}));
    // The servers, accounts and addresses must be in place before the window is made, since its
    // login at start already uses them.
    THttpTestConfig::UseFakeServices(m_fake, TAccountRig::SystemId());
    QVERIFY(m_fake.SetAccounts(TAccountRig::Accounts()));
    THttpTestConfig::SetServerValue(L("url/isliserver"), Shop("/isli"));
    THttpTestConfig::SetServerValue(L("config/payDomain"), QStringLiteral("localhost:%1").arg(m_hostile.Port()));
    TCommonApp::Instance()->InitLanguages(L("en"));
    // The first-load state is process-wide; it is reset before the window makes its browser page,
    // whose first load sends the startup record counted later.
    TBrowserWidget::ResetFirstLoadForTests();
    m_window = std::make_unique<TMainWindow>();
    m_window->resize(1220, 732);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The first login result opens the shop's home page on the browser page.
    QTRY_VERIFY_WITH_TIMEOUT(Page() != nullptr, 20000);
    // The waits go from the outside in: first the browser page is current, then its view has the
    // shop's address, then the page's own script reports ready.
    QTRY_COMPARE_WITH_TIMEOUT(Page()->View()->Url().toString(), Shop(""), 20000);
    QCOMPARE(TWebPageProbe::WaitResult(WebPage(), L("ready"), 20000), QVariant(true));
}

// The window goes first, because it still uses the managers that are ended after it.
void TestBrowserPage::cleanupTestCase()
{
    m_window.reset();
    ShutdownWindowManagers();
}

// Clearing the log lets a test's Contains match only lines written during that test. Replacing the
// folder object removes the earlier test's files.
void TestBrowserPage::init()
{
    m_log.Clear();
    m_dir = std::make_unique<QTemporaryDir>();
}

// Null while a page of another type is current. After initTestCase has seen it non-null, the tests
// use the result unchecked, so they must leave the browser page current.
TBrowserWidget* TestBrowserPage::Page() const
{
    return qobject_cast<TBrowserWidget*>(m_window->CenterWidget()->currentWidget());
}

// The cast is unchecked; homePageIsTheBrowserPage verifies the view's real type with qobject_cast.
TWebEnginePage* TestBrowserPage::WebPage() const
{
    return static_cast<TWebEngineView*>(Page()->View())->Page();
}

// Waits for two things in turn, each up to 20 s: the engine's LoadFinished and the "ready" result
// of the page's script. After the first the loading count has settled, after the second the bridge
// can be called from scripts.
bool TestBrowserPage::LoadAndWait(TBrowserWidget* page, const QString& url)
{
    // Made before Load, so that a quick finish is not missed.
    QSignalSpy finished(page->View(), &TWebView::LoadFinished);
    page->View()->Load(url);
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000))
        return false;
    auto* view = static_cast<TWebEngineView*>(page->View());
    return TWebPageProbe::WaitResult(view->Page(), L("ready"), 20000).isValid();
}

// Scripts run only for their effect end in "1", so that evaluation yields a plain value and not
// the result of the last call.
QVariant TestBrowserPage::Run(const QString& script)
{
    return TWebPageProbe::Evaluate(WebPage(), script);
}

// Returns the full path, or an empty string when the file cannot be opened or is written only in
// part.
QString TestBrowserPage::Write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestBrowserPage::homePageIsTheBrowserPage()
{
    TCenterWidget* host = m_window->CenterWidget();
    QCOMPARE(host->CurrentPageName(), L("url"));
    QVERIFY(qobject_cast<TWebEngineView*>(Page()->View()));
    // The animation: our own GIF, in a 100 x 100 widget centred on the page.
    QWidget* loading = Page()->LoadingWidget();
    QVERIFY(loading);
    QCOMPARE(loading->objectName(), L("LoadingWidget"));
    QCOMPARE(loading->size(), QSize(100, 100));
    // QRect::center rounds down: a 600 x 400 page has its centre at (299, 199), which puts the
    // widget at (249, 149).
    QCOMPARE(loading->geometry().topLeft(), Page()->rect().center() - QPoint(50, 50));
    auto* label = loading->findChild<QLabel*>(L("LoadingLabel"));
    QVERIFY(label && label->movie());
    QVERIFY(label->movie()->isValid());
    // More than one frame shows that the movie is an animation and not a still picture.
    QVERIFY(label->movie()->frameCount() > 1);
    QCOMPARE(label->movie()->state(), QMovie::Running);
    // The page's script may report ready before the engine reports the load finished.
    QTRY_VERIFY_WITH_TIMEOUT(!loading->isVisible(), 20000);
    QCOMPARE(Page()->LoadingCount(), 0);
}

void TestBrowserPage::linksLoadTheirAddressExactly()
{
    // The escaped slash is the point: "%2F" must reach the server as it stands, neither decoded to
    // "/" nor escaped again to "%252F".
    const QString target = Shop("/a.html?b=1&c=%2F");
    QSignalSpy finished(Page()->View(), &TWebView::LoadFinished);
    TSignalBridgeManager::Instance()->OpenWebPage(target);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    // FullyEncoded keeps the escapes in the text; other formats may decode them and hide a change.
    QCOMPARE(Page()->View()->Url().toString(QUrl::FullyEncoded), target);
    QCOMPARE(Page()->GetUrl().toString(QUrl::FullyEncoded), target);
    const QJsonArray asked = m_fake.Requests(L("/home/a.html"));
    QVERIFY(!asked.isEmpty());
    // The last request is taken, since the list also holds earlier loads of the same page.
    QCOMPARE(asked.last().toObject().value(L("query")).toString(), L("b=1&c=%2F"));
    // A link whose address is empty loads nothing.
    QSignalSpy started(Page()->View(), &TWebView::LoadStarted);
    Page()->Load(QUrl(L("tavelo://url?url=")));
    Page()->Load(QUrl(L("tavelo://url")));
    // A check that nothing happens: wait returns false only after the full 500 ms have passed
    // without a LoadStarted.
    QVERIFY(!started.wait(500));
    QCOMPARE(Page()->View()->Url().toString(QUrl::FullyEncoded), target);
}

// The count starts at 0 after a finished load. The three calls take it to 1, 2 and back to 1, so
// the animation is still shown. Each answer tells whether it is shown after that call, which is
// why even the third one, a request to hide, says true.
void TestBrowserPage::loadingAnimationCounts()
{
    QVERIFY(LoadAndWait(Page(), Shop("/a.html")));
    QWidget* loading = Page()->LoadingWidget();
    QVERIFY(!loading->isVisible());
    Run(L("results.loading = []; bridge.JSshowLoading('{\"show\":true}'); bridge.JSshowLoading('{\"show\":true}');"
          "bridge.JSshowLoading('{\"show\":false}'); 1"));
    // Bridge answers arrive later than the script's own result, so the test waits for all three
    // before it compares them.
    QTRY_COMPARE_WITH_TIMEOUT(Run(L("results.loading.length")).toInt(), 3, 10000);
    QCOMPARE(Run(L("results.loading.join('|')")).toString(), L(R"({"show":true}|{"show":true}|{"show":true})"));
    QVERIFY(loading->isVisible());
    QCOMPARE(Page()->LoadingCount(), 1);
    // Requests the page cannot mean leave the count alone.
    Run(L("results.loading = []; bridge.JSshowLoading('nonsense'); bridge.JSshowLoading('{\"show\":\"no\"}');"
          "bridge.JSshowLoading('[true]'); 1"));
    QTRY_COMPARE_WITH_TIMEOUT(Run(L("results.loading.length")).toInt(), 3, 10000);
    // A request that cannot be understood is answered with false although the animation is
    // visible; the count shows that nothing changed.
    QCOMPARE(Run(L("results.loading.join('|')")).toString(), L(R"({"show":false}|{"show":false}|{"show":false})"));
    QCOMPARE(Page()->LoadingCount(), 1);
    // A load that starts sets the count to 1, one that finishes to 0.
    Page()->ShowLoading(true);
    // Raised to 2 on purpose: the start of a load must then set the count to 1, where adding to it
    // would give 3.
    QCOMPARE(Page()->LoadingCount(), 2);
    QSignalSpy started(Page()->View(), &TWebView::LoadStarted);
    QSignalSpy finished(Page()->View(), &TWebView::LoadFinished);
    // The delay of 1.5 s keeps the load under way long enough to look at the count between start
    // and finish.
    QVERIFY(m_fake.AddRule(R"({"path": "/home/slow.html", "delayMs": 1500, "times": 1})"));
    Page()->View()->Load(Shop("/slow.html"));
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 10000);
    QCOMPARE(Page()->LoadingCount(), 1);
    QVERIFY(loading->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(Page()->LoadingCount(), 0);
    QVERIFY(!loading->isVisible());
    // Hiding at 0 must not take the count to -1, or the next request to show would only bring it
    // back to 0.
    QVERIFY(!Page()->ShowLoading(false));
    QCOMPARE(Page()->LoadingCount(), 0);
}

void TestBrowserPage::backAndForwardWaitForTheLoad()
{
    QVERIFY(LoadAndWait(Page(), Shop("/a.html")));
    QVERIFY(LoadAndWait(Page(), Shop("/cookie.html")));
    // There must be a page to go back to, or GoBack during the load would do nothing for the wrong
    // reason.
    QVERIFY(Page()->CanGoBack());
    QVERIFY(m_fake.AddRule(R"({"path": "/home/slow.html", "delayMs": 1500, "times": 1})"));
    QSignalSpy finished(Page()->View(), &TWebView::LoadFinished);
    Page()->View()->Load(Shop("/slow.html"));
    // GoBack and GoForward must be called while the load is running; before that, the view would
    // still count as idle.
    QTRY_VERIFY_WITH_TIMEOUT(Page()->IsLoading(), 10000);
    Page()->GoBack();
    Page()->GoForward();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QVERIFY(!Page()->IsLoading());
    // Had GoBack not been ignored, the view would have ended on cookie.html instead of slow.html.
    QCOMPARE(Page()->View()->Url().toString(), Shop("/slow.html"));
    // Once loaded, back goes back.
    finished.clear();
    Page()->GoBack();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(Page()->View()->Url().toString(), Shop("/cookie.html"));
}

// Each row is one request to pick an image. A row that ends in "answer" must send the picture to
// the page; a row that ends in "empty" or a message must send an empty string.
void TestBrowserPage::imageRequests_data()
{
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<QString>("name");       // the file chosen; "" cancels, "-" no dialog is expected
    QTest::addColumn<QByteArray>("content"); // "fifo" makes a FIFO
    QTest::addColumn<QString>("filter");     // the dialog's filter, when checked
    QTest::addColumn<QString>("outcome");    // "answer", "empty", or the message shown

    const QByteArray png = Image("PNG");
    const QByteArray jpeg = Image("JPEG");
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    // 1048586 bytes, ten more than 1 MB. The zeros follow a whole PNG, so the start of the file is
    // still that of an allowed format and the size alone decides.
    const QByteArray big = png + QByteArray(1048576 + 10 - png.size(), '\0');
    // A jpg entry in any case also brings in "*.jpeg", while the entry itself keeps the case the
    // page wrote.
    QTest::newRow("png and JPG") << QByteArray(R"({"maxSize": 2, "imageFormat": ["png", "JPG"]})") << L("a.png") << png
                                 << L("Images (*.png *.JPG *.jpeg)") << L("answer");
    // The content decides whether a file is accepted, not its name: JPEG bytes pass for "jpg"
    // though the file ends in .png.
    QTest::newRow("JPEG content named png") << QByteArray(R"({"maxSize": 1, "imageFormat": ["jpg"]})") << L("photo.png")
                                            << jpeg << L("Images (*.jpg *.jpeg)") << L("answer");
    // 4096 MB are 4294967296 bytes, exactly 2^32. A limit kept in 32 bits would wrap to 0 and
    // refuse even this small file.
    QTest::newRow("4096 MB takes a small file") << QByteArray(R"({"maxSize": 4096, "imageFormat": ["png"]})")
                                                << L("small.png") << png << QString() << L("answer");
    QTest::newRow("maxSize 0 is 1 MB") << QByteArray(R"({"maxSize": 0, "imageFormat": ["png"]})") << L("big.png") << big
                                       << QString() << L("Image size cannot be lager than 1MB");
    QTest::newRow("maxSize absent is 1 MB") << QByteArray(R"({"imageFormat": ["png"]})") << L("big.png") << big
                                            << QString() << L("Image size cannot be lager than 1MB");
    QTest::newRow("GIF bytes") << QByteArray(R"({"maxSize": 1, "imageFormat": ["png", "jpg"]})") << L("x.png") << gif
                               << QString() << L("Unsupported format");
    // Opening a FIFO for reading can block until someone writes to it, so this row also checks
    // that the refusal comes promptly.
    QTest::newRow("FIFO") << QByteArray(R"({"maxSize": 1, "imageFormat": ["png"]})") << L("x.png") << QByteArray("fifo")
                          << QString() << L("Cannot open file");
    QTest::newRow("cancelled") << QByteArray(R"({"maxSize": 1, "imageFormat": ["png"]})") << QString() << QByteArray()
                               << QString() << L("empty");
    // This row and the two after it lack a usable list of format texts, so they must be answered
    // without a dialog.
    QTest::newRow("not JSON") << QByteArray("png please") << L("-") << QByteArray() << QString() << L("empty");
    QTest::newRow("no format list") << QByteArray(R"({"imageFormat": "png"})") << L("-") << QByteArray() << QString()
                                    << L("empty");
    QTest::newRow("no text format") << QByteArray(R"({"imageFormat": [1, null]})") << L("-") << QByteArray()
                                    << QString() << L("empty");
}

// Asks for an image from the page's script, plays the user in the file dialog and in a message if
// one is due, then compares what the script got back. The dialogs are announced to the driver
// before the call, because they open while the request is being handled.
void TestBrowserPage::imageRequests()
{
    QFETCH(QByteArray, param);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, filter);
    QFETCH(QString, outcome);
    QVERIFY(LoadAndWait(Page(), Shop("/a.html")));
    QString path;
    if (content == "fifo") {
        path = m_dir->filePath(name);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!name.isEmpty() && name != L("-")) {
        path = Write(name, content);
        QVERIFY(!path.isEmpty());
    }
    TDialogDriver driver;
    QString shownFilter;
    QString shownFolder;
    if (name != L("-")) {
        driver.Expect(L("QFileDialog"), [&](TDialogDriver& d) {
            auto* dialog = qobject_cast<QFileDialog*>(d.Dialog());
            if (!dialog)
                return d.Fail(L("no file dialog"));
            // Filter and folder are noted while the dialog exists and compared after it has gone.
            shownFilter = dialog->nameFilters().join(L(";;"));
            shownFolder = dialog->directory().absolutePath();
            if (path.isEmpty())
                return d.Close();
            dialog->selectFile(path);
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    const bool message = outcome != L("answer") && outcome != L("empty");
    QElapsedTimer clock;
    if (message) {
        // A file that is too large is reported in a message dialog; the other refusals come in a
        // bubble.
        const bool prompt = outcome.startsWith(L("Image size"));
        driver.Expect(prompt ? L("TMessageDialog") : L("TBubbleDialog"), [outcome, prompt, &clock](TDialogDriver& d) {
            if (!d.Texts().contains(outcome))
                d.Fail(L("message: ") + d.Texts().join(L("|")));
            if (!prompt && clock.elapsed() > 3000)
                d.Fail(L("the message came late"));
            // Closed even after a failure, so that an open message does not hold up the rest of
            // the run.
            d.Close();
        });
    }
    clock.start();
    // Turns the parameter into a quoted script literal. QJsonDocument writes only arrays and
    // objects, so the text is put in an array and the brackets are cut off: png please becomes
    // ["png please"] and then "png please", with inner quotes escaped. Deleting the old result
    // first makes sure that the wait below sees this call's answer.
    const QString call =
        QStringLiteral("delete results.image; bridge.JSgetImage(%1); 1")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(param)}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    Run(call);
    QVERIFY2(driver.WaitDone(30000), qPrintable(driver.Failure()));
    const QVariant answer = TWebPageProbe::WaitResult(WebPage(), L("image"), 20000);
    // An answer is due in every row, refused and cancelled ones included, or a page would wait for
    // its callback without end.
    QVERIFY(answer.isValid());
    if (!filter.isEmpty())
        QCOMPARE(shownFilter, filter);
    if (name != L("-")) {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // The dialog opens on the desktop folder, or in the home folder when the desktop folder
        // does not exist.
        QCOMPARE(shownFolder, QFileInfo(desktop).isDir() ? desktop : QDir::homePath());
    }
    if (outcome != L("answer")) {
        QCOMPARE(answer.toString(), QString());
        return;
    }
    const QJsonObject reply = Json(answer);
    // The reported format follows the file's name, not its content: the JPEG named photo.png is
    // sent as "data:image/png;base64,".
    const QString suffix = QFileInfo(name).suffix();
    QCOMPARE(reply.value(L("fileformat")).toString(), suffix);
    QCOMPARE(reply.value(L("filename")).toString(), name);
    // The size is that of the raw file, not of the longer base64 text.
    QCOMPARE(reply.value(L("filesize")).toInt(), content.size());
    QCOMPARE(reply.value(L("imagewidth")).toInt(), 40);
    QCOMPARE(reply.value(L("imageheight")).toInt(), 30);
    QCOMPARE(reply.value(L("filebase64")).toString(),
             L("data:image/") + suffix + L(";base64,") + QString::fromLatin1(content.toBase64()));
}

// Leaves the payment page by script three times: refused, agreed to, and allowed beforehand by the
// hub. Only the first attempt ends on the payment page, so the second can start from there, while
// the third has to load it again.
void TestBrowserPage::leavingThePaymentPage()
{
    QVERIFY(LoadAndWait(Page(), PayPage()));
    const QString shop = Shop("/a.html");
    const QString go = QStringLiteral("location.href = '%1'; 1").arg(shop);
    // "Continue" stays on the payment page.
    TDialogDriver stay;
    QStringList texts;
    stay.Expect(L("TMessageDialog"), [&texts](TDialogDriver& d) {
        texts = d.Texts();
        d.Click(L("CommonBlueButton"), L("Continue"));
    });
    Run(go);
    QVERIFY2(stay.WaitDone(), qPrintable(stay.Failure()));
    QVERIFY(texts.contains(L("Prompt")));
    QVERIFY(texts.contains(L("Leave")));
    QVERIFY(texts.contains(L("Are you sure to leave the payment page?\nif time-out for the payment, the order will "
                             "be invalid and cancelled, please pay soon")));
    QCOMPARE(Page()->View()->Url().toString(), PayPage());
    // "Leave" goes.
    QSignalSpy finished(Page()->View(), &TWebView::LoadFinished);
    TDialogDriver leave;
    leave.Expect(L("TMessageDialog"), [](TDialogDriver& d) { d.Click(L("CommonBlueFrameButton"), L("Leave")); });
    Run(go);
    QVERIFY2(leave.WaitDone(), qPrintable(leave.Failure()));
    QTRY_COMPARE_WITH_TIMEOUT(Page()->View()->Url().toString(), shop, 20000);
    // After the hub's allowance no question comes.
    QVERIFY(LoadAndWait(Page(), PayPage()));
    emit TSignalBridgeManager::Instance()->AcceptLeavePayForOnce();
    TDialogDriver none;
    // This expectation is meant to run out after 1.5 s, which is why WaitDone must be false below.
    // Should the question come after all, it is closed, so that the test fails instead of hanging.
    none.Expect(
        L("TMessageDialog"), [](TDialogDriver& d) { d.Close(); }, 1500);
    Run(go);
    QTRY_COMPARE_WITH_TIMEOUT(Page()->View()->Url().toString(), shop, 20000);
    QVERIFY(!none.WaitDone());
}

void TestBrowserPage::paySuccessIgnoresCase()
{
    QSignalSpy paid(TSignalBridgeManager::Instance(), &TSignalBridgeManager::PaySuccess);
    QVERIFY(LoadAndWait(Page(), Shop("/a.html?next=PaySuccess")));
    // Compared without waiting: the signal must have come by the time the load is finished.
    QCOMPARE(paid.count(), 1);
    QVERIFY(LoadAndWait(Page(), Shop("/a.html?next=paid")));
    // The second address does not contain the word, so the count stays at 1.
    QCOMPARE(paid.count(), 1);
}

void TestBrowserPage::isliGoods_data()
{
    QTest::addColumn<QByteArray>("rule"); // the goods reply's rule members, or empty
    QTest::addColumn<QStringList>("ids"); // emitted, or none
    QTest::addColumn<QString>("log");
    QTest::newRow("catalogue") << QByteArray() << QStringList{L("7"), L("9")} << QString();
    // The empty text and the number 5 are dropped, and the ids around them keep their order.
    QTest::newRow("SUCCESS with odd items")
        << QByteArray(R"("body": {"resultMsg": "SUCCESS", "data": ["g1", "", 5, "g2"]})")
        << QStringList{L("g1"), L("g2")} << QString();
    // The result word is compared with its case: "success" is refused although its data would be
    // usable.
    QTest::newRow("success") << QByteArray(R"("body": {"resultMsg": "success", "data": ["g1"]})") << QStringList()
                             << L("GetGoodsIdsByPrefixCode resultMsg \"success\"");
    QTest::newRow("not an array") << QByteArray(R"("body": {"resultMsg": "SUCCESS", "data": {"g": 1}})")
                                  << QStringList() << L("GetGoodsIdsByPrefixCode data is not array");
    QTest::newRow("not JSON") << QByteArray(R"("mode": "nonjson")") << QStringList()
                              << L("GetGoodsIdsByPrefixCode FromJson Fail");
}

// Follows one code from the page's address to the goods query, on to the hub's signal and back
// into the page's script.
void TestBrowserPage::isliGoods()
{
    QFETCH(QByteArray, rule);
    QFETCH(QStringList, ids);
    QFETCH(QString, log);
    const QString prefix = L("1234567890");
    // Item 8 has a prefix that differs in the last digit only, so it must not turn up among the
    // ids.
    QVERIFY(m_fake.SetGoods({QJsonObject{{L("id"), 7}, {L("prefixCode"), prefix}},
                             QJsonObject{{L("id"), 8}, {L("prefixCode"), L("1234567891")}},
                             QJsonObject{{L("id"), 9}, {L("prefixCode"), prefix}}}));
    // The row holds only the reply's members; path and times are added here to complete the JSON
    // object.
    if (!rule.isEmpty())
        QVERIFY(m_fake.AddRule("{\"path\": \"/own/pgsm/v1/goods/get/" + prefix.toLatin1() + "\", \"times\": 1, " + rule
                               + "}"));
    // Earlier rows asked for the same prefix, so only the increase by one belongs to this row.
    const int before = m_fake.Requests(kGoodsPath + prefix).size();
    QSignalSpy goods(TSignalBridgeManager::Instance(), &TSignalBridgeManager::IsliCodeHasDigitalGoods);
    // The code has 15 digits, 123456789000001, and the query must carry only the first ten,
    // 1234567890.
    QVERIFY(LoadAndWait(Page(), Shop("/isli/code.html?zavCode=") + prefix + L("00001")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(kGoodsPath + prefix).size(), before + 1, 10000);
    const QJsonObject sent = m_fake.Requests(kGoodsPath + prefix).last().toObject();
    QCOMPARE(sent.value(L("method")).toString(), L("GET"));
    QVERIFY(!sent.value(L("headers")).toObject().value(L("token")).toString().isEmpty());
    if (ids.isEmpty()) {
        // The log line shows that the reply has been handled; without this wait, a count of 0
        // could just mean that it is still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(m_log.Contains(L("TBrowserWidget::OnRequestFinished ") + log), 10000);
        QCOMPARE(goods.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(goods.count(), 1, 10000);
    QCOMPARE(goods.first().first().toStringList(), ids);
    // The shop's script hears of them.
    QCOMPARE(TWebPageProbe::WaitResult(WebPage(), L("goods")).toString(),
             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
}

void TestBrowserPage::isliPagesThatSendNothing_data()
{
    QTest::addColumn<QString>("page"); // "hostile", "invalid" or "no server"
    QTest::newRow("hostile page carrying the address") << L("hostile");
    QTest::newRow("invalid code") << L("invalid");
    QTest::newRow("empty code server") << L("no server");
}

void TestBrowserPage::isliPagesThatSendNothing()
{
    QFETCH(QString, page);
    const QString prefix = L("2222222222");
    QString url = Shop("/isli/code.html?zavCode=") + prefix;
    // The shop's address appears here only as an escaped query value; the page itself comes from
    // the other origin.
    if (page == L("hostile"))
        url = Hostile("/isli/code.html?zavCode=") + prefix + L("&from=")
              + QString::fromLatin1(QUrl::toPercentEncoding(Shop("/isli")));
    else if (page == L("invalid"))
        url = Shop("/isli/code.html?zavCode=22222x2222");
    if (page == L("no server"))
        THttpTestConfig::SetServerValue(L("url/isliserver"), QString());
    const bool loaded = LoadAndWait(Page(), url);
    // Put back before the result is checked, so that a failed load does not leave later tests
    // without the server's address.
    THttpTestConfig::SetServerValue(L("url/isliserver"), Shop("/isli"));
    QVERIFY(loaded);
    // A later page's query shows that everything before it went out.
    const QString marker = L("3333333333");
    QVERIFY(LoadAndWait(Page(), Shop("/isli/code.html?zavCode=") + marker));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(kGoodsPath + marker).size() > 0, true, 10000);
    // Because the marker's query has arrived, a count of 0 here no longer depends on how long the
    // test waits.
    QCOMPARE(m_fake.Requests(kGoodsPath + prefix).size(), 0);
}

void TestBrowserPage::cookiesAndOneStartupRecord()
{
    QVERIFY(m_fake.AddRule(R"({"path": "/home/cookie.html", "headers": {"Set-Cookie": "basket=b-42; Path=/"}})"));
    QVERIFY(LoadAndWait(Page(), Shop("/cookie.html")));
    // The engine hands over cookies some time after the load, so this check is repeated until it
    // holds or time runs out.
    auto hasCookie = [] {
        for (const QNetworkCookie& cookie : TCommonApp::Instance()->GetCookies()) {
            if (cookie.name() == "basket" && cookie.value() == "b-42")
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasCookie(), 10000);
    // The home page's load sent the record; a second browser page sends none.
    QTRY_COMPARE_WITH_TIMEOUT(CountRecords(m_fake.Requests(kCollectPath), L("qv_tavelo_startup")), 1, 10000);
    {
        // Kept in a block of its own, so that the second page is gone before the shutdown record
        // is sent.
        TBrowserWidget second;
        second.resize(600, 400);
        second.show();
        QVERIFY(LoadAndWait(&second, Shop("/a.html")));
    }
    // The shutdown record also serves as a marker: it is sent after the second page's load, so the
    // startup count is read only once later records have arrived.
    TUserRecordManager::Instance()->RecordShutdown();
    QTRY_COMPARE_WITH_TIMEOUT(CountRecords(m_fake.Requests(kCollectPath), L("qv_tavelo_shutdown")), 1, 10000);
    QCOMPARE(CountRecords(m_fake.Requests(kCollectPath), L("qv_tavelo_startup")), 1);
}

// Sends page requests to their receivers outside the browser page: the login dialog, the column's
// cart count and the mask layer, which has no receiver.
void TestBrowserPage::requestsReachTheBarAndTheColumn()
{
    QVERIFY(LoadAndWait(Page(), Shop("/a.html")));
    // The real login dialog.
    TDialogDriver driver;
    driver.Expect(L("LoginDialog"), [](TDialogDriver& d) { d.Close(); });
    Run(L("bridge.JSrequireLogin('{}'); 1"));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    // The cart count at an account login.
    const QString cart = L("/own/pcs/v1/buycar/count");
    // Kept to be restored below, since the login manager is shared with the tests that follow.
    const ELoginStatus status = TLoginManager::Instance()->GetLoginStatus();
    const int atStart = m_fake.Requests(cart).size();
    // The column asks once at the account login itself.
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    // The login's own query must be in before the script asks, or the two could not be told apart:
    // the count goes from atStart to atStart + 1, then to atStart + 2.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(cart).size(), atStart + 1, 10000);
    const int before = atStart + 1;
    Run(L("bridge.JsUpdateCartNumber(); 1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(cart).size(), before + 1, 10000);
    TLoginManager::Instance()->SetLoginStatus(status);
    // Nobody answers the mask layer.
    QCOMPARE(Page()->OnJsRequested(ERequireMaskLayer, QByteArray("{}")), QByteArray());
    Run(L("bridge.JSrequireMaskLayer('{}'); 1"));
    // With no receiver there is no visible effect, so the log line is the proof that the script's
    // call reached the bridge.
    QTRY_VERIFY_WITH_TIMEOUT(m_log.Contains(L("TWebChannelObject::JSrequireMaskLayer")), 10000);
}

void TestBrowserPage::hubRequests()
{
    TDialogDriver driver;
    QStringList texts;
    // Announced before the signal is sent, because a modal dialog would keep the emit from
    // returning until it is closed.
    driver.Expect(L("TMessageDialog"), [&texts](TDialogDriver& d) {
        texts = d.Texts();
        d.Close();
    });
    emit TSignalBridgeManager::Instance()->PromptQQIsNotInstalled();
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QVERIFY(texts.contains(L("Please install QQ")));
    // The history goes with the next finished load.
    QVERIFY(LoadAndWait(Page(), Shop("/a.html")));
    QVERIFY(LoadAndWait(Page(), Shop("/cookie.html")));
    // Shows that there is a history to lose; otherwise the last check would hold without any
    // clearing.
    QVERIFY(Page()->CanGoBack());
    emit TSignalBridgeManager::Instance()->ClearHistoryWhenNextLoadUrlFinished();
    QVERIFY(LoadAndWait(Page(), Shop("/slow.html")));
    QVERIFY(!Page()->CanGoBack());
}

// The moc output is included after this because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestBrowserPage)
#include "TestBrowserPage.moc"
