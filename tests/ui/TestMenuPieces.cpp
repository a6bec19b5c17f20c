// The small widgets of the window, offscreen in real widget trees: the search box, the pen and
// login labels, the navigation entries and column, the message strip, the licence and test
// pages and the account pop-up.
#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "player/TPlayerManager.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/TFakeOpener.h"
#include "tests/support/THttpTestConfig.h"
#include "ui/TCenterWidget.h"
#include "ui/TLicenseWidget.h"
#include "ui/TLoginMenuWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuDeviceWidget.h"
#include "ui/TMenuLoginWidget.h"
#include "ui/TMenuSearchWidget.h"
#include "ui/TMessageItemWidget.h"
#include "ui/TNavigationItemWidget.h"
#include "ui/TNavigationWidget.h"
#include "widgets/TTextBrowser.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QUrlQuery>
#include <QtTest>

namespace {
QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// The text label of an icon-text-icon row (the second of its three labels).
QLabel* TextLabel(QWidget* row)
{
    // findChildren() walks the child list in order, so the index relies on the row creating its
    // icon, text and arrow in that order. With fewer than two labels value() gives a null pointer
    // instead of reading past the end.
    return row->findChildren<QLabel*>().value(1);
}

QLabel* LeftIcon(QWidget* row)
{
    return row->findChildren<QLabel*>().value(0);
}

} // namespace

// Each slot builds the widget it needs, drives it with QtTest events or direct calls, and compares
// texts, object names, geometry and emitted signals. Slots ending in _data fill the rows that the
// slot of the same name fetches and runs once per row. The widgets are new in each test, but the
// managers behind them are singletons that outlive a test, so a test that sets a user or a login
// status has to end TLoginManager itself.
class TestMenuPieces : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchBox_data();
    void searchBox();
    void searchPlaceholderFollowsTheType();
    void deviceLabel_data();
    void deviceLabel();
    void loginLabel_data();
    void loginLabel();
    void navigationItem();
    void navigationEntries_data();
    void navigationEntries();
    void navigationHighlight();
    void messageStrip();
    void penServiceStoppedMessage();
    void messageStripLink();
    void licencePage_data();
    void licencePage();
    void testPageAndPopup();
};

void TestMenuPieces::initTestCase()
{
    // Qt does not register resources linked from a static library on its own, and qrc: paths such
    // as those in licencePage() open only once their resource is registered. It has to happen
    // before the first widget is built.
    Q_INIT_RESOURCE(tavelo_ui);
    THttpTestConfig::SetServerValue(QStringLiteral("url/homeserver"), QStringLiteral("https://shop.example/"));
}

// TLoginManager is not in this list: loginLabel() and navigationEntries() end it after each row,
// so that no user or status is carried into the next one.
void TestMenuPieces::cleanupTestCase()
{
    TZavDownloadManager::Shutdown();
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
}

// The type is both the index in the type box and the ESearchType expected in the signal. A key of
// 0 means that the search button is clicked instead of a key being pressed. Modifiers travel as
// plain int, which needs no metatype, and are cast back in searchBox().
void TestMenuPieces::searchBox_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("sent"); // "" when nothing is emitted
    QTest::newRow("button, trimmed") << 0 << L("  bees ") << 0 << 0 << L("bees");
    QTest::newRow("spaces only") << 0 << L("   ") << 0 << 0 << QString();
    QTest::newRow("store, Return") << 1 << L("shop") << int(Qt::Key_Return) << 0 << L("shop");
    // Shift stops the main Return key from searching, while the keypad Enter still searches with
    // Shift held, as the last row shows. A change to the key handling has to keep the two keys
    // apart.
    QTest::newRow("Shift+Return") << 0 << L("x") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QString();
    QTest::newRow("keypad Enter") << 0 << L("x") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << L("x");
    QTest::newRow("keypad Enter, Shift") << 1 << L("x") << int(Qt::Key_Enter)
                                         << int(Qt::KeypadModifier | Qt::ShiftModifier) << L("x");
}

void TestMenuPieces::searchBox()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, sent);
    TMenuSearchWidget box;
    QCOMPARE(box.objectName(), L("SearchWidget"));
    QCOMPARE(box.size(), QSize(286, 30));
    QCOMPARE(box.TypeBox()->count(), 2);
    box.TypeBox()->setCurrentIndex(type);
    box.TextEdit()->setText(typed);
    // The spy is created after the type and text are set, so it counts what the click or key press
    // emits and nothing from the setup.
    QSignalSpy searches(&box, &TMenuSearchWidget::Search);
    if (key == 0)
        box.findChild<QPushButton*>(L("SearchButton"))->click();
    else
        QTest::keyClick(box.TextEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // isEmpty() is true for the null QString() of the rows that expect silence. Those rows end
    // here, because at(0) on an empty spy would be out of range.
    if (sent.isEmpty()) {
        QCOMPARE(searches.count(), 0);
        return;
    }
    QCOMPARE(searches.count(), 1);
    // The signal carries the type first and the trimmed text second.
    QCOMPARE(searches.at(0).at(0).value<ESearchType>(), ESearchType(type));
    QCOMPARE(searches.at(0).at(1).toString(), sent);
}

void TestMenuPieces::searchPlaceholderFollowsTheType()
{
    TMenuSearchWidget box;
    QCOMPARE(box.TextEdit()->placeholderText(), L("Book name"));
    box.TextEdit()->setText(L("kept"));
    box.TypeBox()->setCurrentIndex(1);
    QCOMPARE(box.TextEdit()->placeholderText(), L("Store name"));
    // Changing the type swaps the placeholder but must leave text that was already typed.
    QCOMPARE(box.TextEdit()->text(), L("kept"));
    // The slot is called directly, because a box with two entries cannot have 7 as its current
    // index. An unknown type has to clear the placeholder rather than keep "Store name" from the
    // step before.
    box.OnTypeChanged(7);
    QCOMPARE(box.TextEdit()->placeholderText(), QString());
}

// The look of a label is compared by its object name, not by its pixels. Statuses 0, 1 and 7
// expect the same result: the request to connect, in red with the unconnected icon. Status 3
// differs from them in its text alone.
void TestMenuPieces::deviceLabel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("look");
    const QString none = L("Please Connect Device");
    QTest::newRow("0") << 0 << none << L("DeviceUnconnectedLabel") << L("CommonRedLabel");
    QTest::newRow("1") << 1 << none << L("DeviceUnconnectedLabel") << L("CommonRedLabel");
    QTest::newRow("2") << 2 << L("Connecting") << L("DeviceConnectingLabel") << L("CommonGrayLabel");
    QTest::newRow("3") << 3 << L("Invalid device") << L("DeviceUnconnectedLabel") << L("CommonRedLabel");
    // No pen in the record: an unnamed pen.
    QTest::newRow("4 unnamed") << 4 << QString() << L("DeviceConnectedLabel") << L("CommonLabel");
    QTest::newRow("7") << 7 << none << L("DeviceUnconnectedLabel") << L("CommonRedLabel");
}

// The first comparison checks the text a new label has before any status was set; the rest check
// what SetStatus() leaves behind.
void TestMenuPieces::deviceLabel()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QString, look);
    TMenuDeviceWidget label;
    QCOMPARE(TextLabel(&label)->text(), L("Please Connect Device"));
    label.SetStatus(EDeviceStatus(status));
    QCOMPARE(TextLabel(&label)->text(), text);
    QCOMPARE(TextLabel(&label)->objectName(), look);
    QCOMPARE(LeftIcon(&label)->objectName(), icon);
    QCOMPARE(LeftIcon(&label)->size(), QSize(16, 18));
    // With PlainText, markup inside a label's text is shown as typed and not rendered.
    QCOMPARE(TextLabel(&label)->textFormat(), Qt::PlainText);
}

// Rows 3 and 5 expect the current user's name in lower case, so "Alice <B>" becomes "alice <b>".
// Rows 0, 2 and 4 replace the text with "Unlogin". Rows 1 and 9 leave the text alone and change at
// most the look, which is why the test writes "before" into the label first.
void TestMenuPieces::loginLabel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("look");
    QTest::newRow("0") << 0 << L("Unlogin") << L("CommonGrayLabel");
    QTest::newRow("1 keeps the text") << 1 << L("before") << L("CommonLabel");
    QTest::newRow("2") << 2 << L("Unlogin") << L("CommonGrayLabel");
    QTest::newRow("3") << 3 << L("alice <b>") << L("CommonLabel");
    QTest::newRow("4") << 4 << L("Unlogin") << L("CommonGrayLabel");
    QTest::newRow("5") << 5 << L("alice <b>") << L("CommonLabel");
    QTest::newRow("9 keeps the text") << 9 << L("before") << L("CommonGrayLabel");
}

void TestMenuPieces::loginLabel()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, look);
    TUserInfo user;
    user.userName = L("Alice <B>");
    // The user has to be in place before SetStatus(), since rows 3 and 5 expect the name as soon
    // as that call returns.
    TLoginManager::Instance()->SetCurrentUser(user);
    TMenuLoginWidget label;
    label.SetText(L("before"));
    label.SetStatus(ELoginStatus(status));
    QCOMPARE(TextLabel(&label)->text(), text);
    QCOMPARE(TextLabel(&label)->objectName(), look);
    QCOMPARE(LeftIcon(&label)->objectName(), L("AnonymousLabel"));
    QCOMPARE(LeftIcon(&label)->size(), QSize(26, 26));
    QCOMPARE(label.findChildren<QLabel*>().value(2)->objectName(), L("ArrowDownLabel"));
    // Ends the singleton, so this row's user does not reach the tests that follow.
    TLoginManager::Shutdown();
}

void TestMenuPieces::navigationItem()
{
    TNavigationItemWidget item(ENavCart);
    // isVisible() is false for any child of a widget that is not shown, so without this call the
    // checks on the counter and the highlight would say nothing.
    item.show();
    QCOMPARE(item.size(), QSize(219, 42));
    QCOMPARE(item.layout()->contentsMargins().left(), 18);
    QVERIFY(item.findChild<QLabel*>(L("NavigationCartLabel")));
    auto* counter = item.findChild<QLabel*>(L("CommonRedLabel"));
    QVERIFY(!counter->isVisible());
    // Zero is the value that hides the counter. A negative count stays visible and is printed with
    // its sign, so the rule is "not zero" and not "greater than zero".
    item.SetCount(-3);
    QVERIFY(counter->isVisible());
    QCOMPARE(counter->text(), L("-3"));
    item.SetCount(0);
    QVERIFY(!counter->isVisible());
    auto* highlight = item.findChild<QLabel*>(L("NavigationItemCheckedLabel"));
    item.SetItemChecked(true);
    QVERIFY(highlight->isVisible());
    QVERIFY(item.findChild<QLabel*>(L("CommonLabel"))->font().bold());
    // A press on the entry and a release outside it is still a click.
    QSignalSpy clicks(&item, &TNavigationItemWidget::Clicked);
    item.ShowFinishedIcon();
    // The events go straight to the entry, whatever their position: (400, 300) lies well outside
    // its 219 by 42 pixels. The right button is used to show that the click does not depend on the
    // left one.
    QTest::mousePress(&item, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(&item, Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
    QCOMPARE(clicks.count(), 1);
    // A caption is built from the same class as an entry, but it has a gray text and keeps the
    // arrow cursor, while a real entry shows the pointing hand.
    TNavigationItemWidget caption(ENavMyCaption);
    QCOMPARE(caption.findChild<QLabel*>(L("CommonGrayLabel"))->text(), L("My"));
    QCOMPARE(caption.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(item.cursor().shape(), Qt::PointingHandCursor);
}

void TestMenuPieces::navigationEntries_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("entry");
    // "bubble", "login", a page link, or a web page by its server key
    QTest::addColumn<QString>("outcome");
    for (int status : {0, 2, 3, 4, 5}) {
        const bool pen = status == 4 || status == 5;
        const bool account = status == 3 || status == 5;
        const QByteArray s = QByteArray::number(status);
        // newRow() copies the name it is given, so the temporary byte array may go at the end of
        // the statement.
        QTest::newRow(QByteArray(s + " device").constData())
            << status << int(ENavDevice) << (pen ? L("tavelo://devicemgr") : L("bubble"));
        QTest::newRow(QByteArray(s + " download").constData())
            << status << int(ENavDownload) << (pen ? L("tavelo://downloadmgr") : L("bubble"));
        QTest::newRow(QByteArray(s + " order").constData())
            << status << int(ENavOrder) << (account ? L("web") : L("login"));
        QTest::newRow(QByteArray(s + " message").constData())
            << status << int(ENavMessage) << (account ? L("web") : L("login"));
        QTest::newRow(QByteArray(s + " cart").constData())
            << status << int(ENavCart) << (account ? L("web") : L("login"));
        QTest::newRow(QByteArray(s + " store").constData()) << status << int(ENavStore) << L("web");
    }
}

// One click can end in three ways: a bubble asking for a pen, a login request from the column, or
// a link sent over the signal bridge. All three are watched in each row, so an entry that did two
// of them at once would fail.
void TestMenuPieces::navigationEntries()
{
    QFETCH(int, status);
    QFETCH(int, entry);
    QFETCH(QString, outcome);
    TNavigationWidget column;
    column.show();
    QCOMPARE(column.width(), 220);
    TLoginManager::Instance()->SetLoginStatus(ELoginStatus(status));
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QSignalSpy logins(&column, &TNavigationWidget::RequestLogin);
    TDialogDriver driver;
    QStringList bubble;
    // The expectation is registered before the click, so a bubble that opens while the click is
    // still being handled is met and closed. Its texts are copied out first, because they are
    // compared after the dialog has gone.
    if (outcome == L("bubble"))
        driver.Expect(L("TBubbleDialog"), [&](TDialogDriver& d) {
            bubble = d.Texts();
            d.Close();
        });
    auto* item = column.Item(ENavigationItemType(entry));
    QTest::mouseClick(item, Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    // In rows without a bubble the list stays empty, so both sides are false and the line also
    // holds there.
    QCOMPARE(bubble.contains(L("Please connect device")), outcome == L("bubble"));
    QCOMPARE(logins.count(), outcome == L("login") ? 1 : 0);
    if (outcome == L("bubble") || outcome == L("login"))
        QCOMPARE(links.count(), 0);
    else if (outcome == L("web"))
        QVERIFY(links.count() == 1 && links.at(0).at(0).toUrl().authority() == L("url"));
    else
        QCOMPARE(links.at(0).at(0).toUrl(), QUrl(outcome));
    // A click on its own does not highlight the entry; in this class that is done through
    // SetChecked().
    QVERIFY(!item->IsItemChecked());
    TLoginManager::Shutdown();
}

// At most one entry is highlighted: setting a second one clears the first. CheckedItem() gives -1
// when there is none, which is also the result of choosing a caption, since a caption cannot be
// highlighted but still clears the entry before it.
void TestMenuPieces::navigationHighlight()
{
    TNavigationWidget column;
    column.SetChecked(ENavCart);
    QCOMPARE(column.CheckedItem(), int(ENavCart));
    column.SetChecked(ENavDevice);
    QCOMPARE(column.CheckedItem(), int(ENavDevice));
    QVERIFY(!column.Item(ENavCart)->IsItemChecked());
    column.SetChecked(ENavRecommendCaption);
    QCOMPARE(column.CheckedItem(), -1);
    column.SetChecked(ENavStore);
    column.UnCheckAll();
    QCOMPARE(column.CheckedItem(), -1);
    // Sends the download manager's signal by hand, so the path from the manager to the entry's
    // counter is tested without a download.
    emit TZavDownloadManager::Instance()->SigDownloadCountChanged(1);
    QCOMPARE(column.Item(ENavDownload)->GetCount(), 1);
    // Logging out hides the cart counter.
    column.SetCount(ENavCart, 3);
    column.OnLoginStatusChanged(LoginNone);
    QCOMPARE(column.Item(ENavCart)->GetCount(), 0);
    // Cart data without any fields must be accepted and answered with an empty byte array.
    QCOMPARE(column.OnJsRequested(EUpdateCartNumber, QByteArray("{}")), QByteArray());
}

void TestMenuPieces::messageStrip()
{
    TMainWindow window;
    window.resize(1220, 732);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TMessageInfo info;
    info.text = L("New goods <i>arrived</i>");
    info.detailUrl = QUrl(L("https://shop.example/a?x=\"1\"&y=2"));
    window.OnMessage(info);
    auto* strip = window.findChild<TMessageItemWidget*>();
    QVERIFY(strip);
    QCOMPARE(strip->objectName(), L("NormalMessageWidget"));
    QWidget* main = window.findChild<QWidget*>(L("MainWidget"));
    // The strip is 50 pixels high, starts where the navigation column ends, is as wide as the
    // centre widget and sits on the bottom edge of the main widget.
    QCOMPARE(strip->geometry(),
             QRect(window.NavigationWidget()->width(), main->height() - 50, window.CenterWidget()->width(), 50));
    QCOMPARE(strip->findChildren<QLabel*>().at(0)->text(), info.text);
    QCOMPARE(strip->findChildren<QLabel*>().at(0)->textFormat(), Qt::PlainText);
    // isHidden() asks for the label's own state, so the result does not depend on whether its
    // parents are on screen yet.
    QVERIFY(!strip->LinkLabel()->isHidden());
    // A right click, and a left press released outside, leave it.
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The y position of 500 is far below the strip's 50 pixels, so this is a press that was
    // abandoned.
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 500));
    QVERIFY(strip->isVisible());
    // The strip is deleted after the closing click, so the raw pointer must not be used from then
    // on. QPointer turns null on deletion, and QTRY_VERIFY runs the event loop until that has
    // happened.
    QPointer<TMessageItemWidget> alive(strip);
    QSignalSpy closes(strip, &TMessageItemWidget::Close);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(closes.count(), 1);
    QTRY_VERIFY(!alive);
}

void TestMenuPieces::penServiceStoppedMessage()
{
    TMainWindow window;
    window.resize(1220, 732);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Makes sure that the strip found further down comes from the signal and was not there from
    // the start.
    QVERIFY(!window.findChild<TMessageItemWidget*>());
    emit TDeviceManager::Instance()->DeviceServiceStopped();
    auto* strip = window.findChild<TMessageItemWidget*>();
    QVERIFY(strip);
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->findChildren<QLabel*>().at(0)->text(),
             L("The pen service stopped. Restart Tavelo to bring the pen back."));
    QVERIFY(strip->LinkLabel()->isHidden()); // nothing to show in detail
}

void TestMenuPieces::messageStripLink()
{
    TFakeOpener opener;
    QVERIFY(opener.IsValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", opener.PathValue());
    TMessageInfo info;
    info.detailUrl = QUrl(L("https://shop.example/a?x=\"1\"&y=2"));
    TMessageItemWidget strip(info);
    QLabel* link = strip.LinkLabel();
    // QLabel must not open links by itself. Otherwise the strip's own choice of which addresses to
    // open, tested below, would be bypassed.
    QVERIFY(!link->openExternalLinks());
    // The markup holds the link escaped; the document shows it as written.
    QTextDocument document;
    document.setHtml(link->text());
    QCOMPARE(document.toPlainText(), L("show detail"));
    // Escaping turns the & of the query into &amp; so that the address cannot break out of the
    // markup around it.
    QVERIFY(link->text().contains(info.detailUrl.toString().toHtmlEscaped()));
    // Three links are activated and one call is expected: the https address is opened, while the
    // file: and javascript: addresses are dropped.
    emit link->linkActivated(info.detailUrl.toString());
    emit link->linkActivated(L("file:///etc/passwd"));
    emit link->linkActivated(L("javascript:alert(1)"));
    QTRY_COMPARE(opener.Calls().size(), 1);
    // The wait above ends with the first call. This pause gives a wrongly opened second link time
    // to show up in the list.
    QTest::qWait(200);
    // PATH is restored before the comparison, because a failing QCOMPARE leaves the function at
    // once.
    qputenv("PATH", path);
    QCOMPARE(opener.Calls(), QStringList{L("1|") + info.detailUrl.toString(QUrl::FullyEncoded)});
}

// The wanted document comes percent-encoded in the url parameter. In the "qrc" row it is encoded
// twice: %253A becomes %3A and then a colon, giving qrc:/html/license_zh_CN.htm. The refused rows
// are encoded once and decode to a local file and to a style sheet in the resources; both must
// fall back to the English licence.
void TestMenuPieces::licencePage_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("shown");
    QTest::newRow("default") << L("tavelo://license") << L("qrc:/html/license_en.htm");
    QTest::newRow("qrc") << L("tavelo://license?url=qrc%253A%252Fhtml%252Flicense_zh_CN.htm")
                         << L("qrc:/html/license_zh_CN.htm");
    QTest::newRow("file refused") << L("tavelo://license?url=file%3A%2F%2F%2Fetc%2Fpasswd")
                                  << L("qrc:/html/license_en.htm");
    QTest::newRow("qrc outside the documents")
        << L("tavelo://license?url=qrc%3A%2Fqss%2Fmainwindow.qss") << L("qrc:/html/license_en.htm");
}

void TestMenuPieces::licencePage()
{
    QFETCH(QString, link);
    QFETCH(QString, shown);
    TMainWindow window;
    // Highlights an entry that has nothing to do with the licence, so the check at the end can
    // tell whether opening the page moved it.
    window.NavigationWidget()->SetChecked(ENavOrder);
    window.OnUrlReceived(QUrl(link));
    auto* page = window.CenterWidget()->findChild<TLicenseWidget*>();
    QVERIFY(page);
    QCOMPARE(page->Browser()->objectName(), L("LicenseBrowser"));
    QCOMPARE(page->Browser()->source(), QUrl(shown));
    // The source address would be set even for a document that failed to load, so the text is
    // checked as well.
    QVERIFY(!page->Browser()->toPlainText().isEmpty());
    QCOMPARE(page->GetUrl(), QUrl());
    // The highlight stays as it was.
    QCOMPARE(window.NavigationWidget()->CheckedItem(), int(ENavOrder));
    // A language without a document of its own gets the English one.
    QCOMPARE(TLicenseWidget::AgreementFor(L("de")), QUrl(L("qrc:/html/license_en.htm")));
}

void TestMenuPieces::testPageAndPopup()
{
    TMainWindow window;
    window.OnUrlReceived(QUrl(L("tavelo://test")));
    QCOMPARE(window.CenterWidget()->CurrentPageName(), L("test"));
    // The name is also the failure message, so the output tells which widget was missing.
    for (const char* name : {"testWidget", "test1", "test5"})
        QVERIFY2(window.CenterWidget()->findChild<QWidget*>(L(name)), name);

    TLoginMenuWidget popup(&window);
    QCOMPARE(int(popup.windowFlags()), 0x40000809);
    QCOMPARE(popup.size(), QSize(160, 142));
    QSignalSpy mine(&popup, &TLoginMenuWidget::MyAccountClicked);
    QSignalSpy switches(&popup, &TLoginMenuWidget::SwitchAccountClicked);
    QSignalSpy logouts(&popup, &TLoginMenuWidget::LogoutClicked);
    window.show();
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // A press outside the pop-up closes it without a choice.
    QTest::mouseClick(&popup, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
    QTRY_VERIFY(!popup.isVisible());
    // Counts cannot be negative, so a sum of zero means that none of the three signals was sent.
    QCOMPARE(mine.count() + switches.count() + logouts.count(), 0);
    popup.show();
    const QList<QPushButton*> buttons = popup.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 3);
    // The third button is the one that logs out. The pop-up has to be hidden by the time click()
    // returns, as no event loop runs before the next check.
    buttons.at(2)->click();
    QVERIFY(!popup.isVisible());
    QCOMPARE(logouts.count(), 1);
}

// The moc file is included after this line because the Q_OBJECT class is defined in a .cpp file,
// where no header would bring in its generated code.
QTEST_MAIN(TestMenuPieces)
#include "TestMenuPieces.moc"
