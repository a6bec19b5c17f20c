// A start that cannot reach the shop says why in the content area: the shipped default.config
// (no server addresses) and a start as root without the web engine's sandbox switch.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "app/TWebEngineGate.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TFlashPlayer.h"
#include "player/TPlayerManager.h"
#include "tests/support/UpdateStandIn.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TNoticePage.h"
#include "widgets/TMessageDialog.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {
// Holds the messages of the whole run. Nothing clears it between tests, so the exact counts below
// include whatever was logged from initTestCase on.
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Passing each message on to the earlier handler keeps it in the normal test output while a copy
// stays here for the checks.
void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_log.append(text);
    g_previous(type, context, text);
}

// Gives null when the current page is of another type, so callers verify the pointer before they
// use it.
TNoticePage* ShownNotice(TMainWindow& window)
{
    return qobject_cast<TNoticePage*>(window.CenterWidget()->currentWidget());
}
} // namespace

class TestStartNotices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void refusalRule_data();
    void refusalRule();
    void shippedConfigNamesTheMissingAddress();
    void rootWithoutSandboxSwitchDisablesWebPages();

private:
    QTemporaryDir m_programDir;
    TFakeServices m_fake;
};

// The environment variable and the message handler are both in place before this class first calls
// TCommonApp::Instance(), which happens in init(). Messages logged from then on are caught.
void TestStartNotices::initTestCase()
{
    // A program folder holding the shipped default.config, which server.ini starts from.
    QVERIFY(m_programDir.isValid());
    // The copy fails, and the test with it, when TAVELO_SOURCE_DIR is unset: the source path is
    // then just "/resources/default.config".
    QVERIFY(QFile::copy(qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/resources/default.config"),
                        m_programDir.filePath(QStringLiteral("default.config"))));
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(m_programDir.path()));
    g_previous = qInstallMessageHandler(&Keep);
    QVERIFY(m_fake.Start(TFakeServices::TOptions()));
    PointUpdateCheckAt(m_fake);
}

// The handler goes back first. Messages from the shutdown calls are not recorded, and Keep cannot
// be called at exit after g_log is destroyed.
void TestStartNotices::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    TZAVSupport::Release();
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
}

// Qt Test runs this before each test function and each data row. The refusal is kept in the
// application's single instance, so a text set by one test would otherwise still apply in the
// next.
void TestStartNotices::init()
{
    TCommonApp::Instance()->SetWebEngineRefusal(QString());
}

void TestStartNotices::refusalRule_data()
{
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<QString>("disableSandbox");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("refused");
    QTest::newRow("user") << false << QString() << QString() << QStringList() << false;
    QTest::newRow("root") << true << QString() << QString() << QStringList{QStringLiteral("Tavelo")} << true;
    QTest::newRow("root, switch") << true << QStringLiteral("1") << QString() << QStringList() << false;
    // The variable has to hold more than just some text: "0" leaves the refusal in place.
    QTest::newRow("root, switch 0") << true << QStringLiteral("0") << QString() << QStringList() << true;
    // The switch counts when it is one of several flags, so comparing the whole string with it
    // would fail this row.
    QTest::newRow("root, flag") << true << QString() << QStringLiteral("--disable-gpu --no-sandbox") << QStringList()
                                << false;
    // "--no-sandboxing" contains "--no-sandbox", so a plain substring search would accept it. Only
    // the complete flag lifts the refusal.
    QTest::newRow("root, flag prefix") << true << QString() << QStringLiteral("--no-sandboxing") << QStringList()
                                       << true;
    QTest::newRow("root, argument") << true << QString() << QString()
                                    << QStringList{QStringLiteral("Tavelo"), QStringLiteral("--no-sandbox")} << false;
}

// Elevation, variable, flags and arguments are all passed in, so the root rows can run under an
// ordinary account.
void TestStartNotices::refusalRule()
{
    QFETCH(bool, elevated);
    QFETCH(QString, disableSandbox);
    QFETCH(QString, flags);
    QFETCH(QStringList, arguments);
    QFETCH(bool, refused);
    const QString refusal = TWebEngineGate::Refusal(elevated, disableSandbox, flags, arguments);
    // An empty text means that the engine may run. The row "user" expects empty, giving false; the
    // row "root" expects a reason, giving true.
    QCOMPARE(!refusal.isEmpty(), refused);
    if (refused)
        QVERIFY2(refusal.contains(QLatin1String("cannot run as root")), qPrintable(refusal));
}

void TestStartNotices::shippedConfigNamesTheMissingAddress()
{
    TCommonApp* app = TCommonApp::Instance();
    QVERIFY(app->GetHomeServer().isEmpty());
    QVERIFY(g_log.filter(QStringLiteral("server.ini [url] \"homeserver\" is empty")).size() == 1);
    TMainWindow window;
    window.show();
    // What the shop item of the column and the start after the login open.
    TSignalBridgeManager::Instance()->OpenWebPage(app->GetHomePage());
    // Read straight after OpenWebPage without waiting, so the page has to be switched within that
    // call.
    TNoticePage* notice = ShownNotice(window);
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->Text(),
             QStringLiteral("The shop cannot be reached: no server address is configured in server.ini"));
    // Compares the label on screen with the page's own text, so that the two cannot drift apart.
    QCOMPARE(notice->findChild<QLabel*>()->text(), notice->Text());
    // The notice takes the place of the web page under the same page name.
    QCOMPARE(window.CenterWidget()->CurrentPageName(), QStringLiteral("url"));
    // A missing address is not an engine refusal, and init() has cleared any earlier one, so no
    // dialog may appear.
    QVERIFY(!window.WebEngineRefusalDialog());
    // Requests to the unset addresses are not sent, and the key is named once.
    QVERIFY(!THttpRequestManager::Instance()->Get(this, app->GetLoginUrl()));
    QVERIFY(!THttpRequestManager::Instance()->Get(this, app->GetTicketUrl()));
    QCOMPARE(g_log.filter(QStringLiteral("\"taveloserver\" is empty")).size(), 1);
    QVERIFY(!g_log.filter(QStringLiteral("not sent: no absolute http(s) address")).isEmpty());
}

void TestStartNotices::rootWithoutSandboxSwitchDisablesWebPages()
{
    TCommonApp* app = TCommonApp::Instance();
    const QString refusal = TWebEngineGate::Refusal(true, QString(), QString(), {});
    // Set before the window is built, because the window is expected to raise the dialog by itself
    // once shown.
    app->SetWebEngineRefusal(refusal);
    TMainWindow window;
    window.show();
    // Polled with the event loop running, since the dialog need not exist yet when show() returns.
    QTRY_VERIFY(window.WebEngineRefusalDialog());
    TMessageDialog* dialog = window.WebEngineRefusalDialog();
    QVERIFY(dialog->isVisible());
    auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("TextEditNoFrame"));
    QVERIFY(text);
    // simplified() turns line breaks and runs of spaces into single spaces, so the dialog's
    // paragraph layout does not matter.
    QCOMPARE(text->toPlainText().simplified(), QStringLiteral("Web pages and Flash items are disabled: ") + refusal);
    // A shop link, even to a real address, shows the notice and makes no web view.
    TSignalBridgeManager::Instance()->OpenWebPage(QStringLiteral("https://shop.example/"));
    TNoticePage* notice = ShownNotice(window);
    QVERIFY(notice);
    QCOMPARE(notice->Text(), QStringLiteral("The shop page is disabled: ") + refusal);
    // Flash items have no player then, and say so.
    TFlashPlayer flash(platform::TFlashControlFactory(), &window);
    // The file does not exist either, yet the message has to name the missing player.
    flash.PlayLocalFile(QStringLiteral("/nonexistent/movie.swf"));
    QCOMPARE(flash.Message(), QStringLiteral("This item needs a Flash player, which is not available."));
    // A second show asks nothing again.
    dialog->close();
    // The accessor has to return null again after the close; otherwise the check after the second
    // show would find the old dialog.
    QTRY_VERIFY(!window.WebEngineRefusalDialog());
    window.hide();
    window.show();
    QVERIFY(!window.WebEngineRefusalDialog());
}

// The tests create widgets in this process, so they need the application object that QTEST_MAIN
// makes.
QTEST_MAIN(TestStartNotices)
#include "TestStartNotices.moc"
