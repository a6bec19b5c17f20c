// The main window offscreen: its tree, the close sequence, the navigation selection, masks,
// the maximise toggle, dragging and the search link.
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/UpdateStandIn.h"
#include "tests/ui/TRecordingPage.h"
#include "tests/ui/UninitDoneCount.h"
#include "ui/TCenterWidget.h"
#include "ui/TLinkRules.h"
#include "ui/TMainWindow.h"
#include "ui/TMaskWidget.h"
#include "ui/TMenuWidget.h"
#include "ui/TNavigationWidget.h"
#include "widgets/TShadowWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The expected rectangles in masks_data are computed from this size. treeNamesAndFlags checks that
// it is also the window's minimum size, so a setGeometry with kW and kH is not enlarged.
const int kW = 1220;
const int kH = 732;

// Looks for the engine in the process's own memory map, where a loaded shared library appears with
// its path. This sees a load made by anything in the process, and a library stays listed while it
// is mapped. Without a readable map the answer is false, so the wait for true in the first test
// would fail.
bool EngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// Delivers the event to the window itself before returning, without looking for a child widget
// under the point. The global position is worked out from where the window is at that moment, so
// the same local point gives another global one after a move. `button` is the one that changed and
// `buttons` those held down; that is why the moves pass Qt::NoButton as the first.
void SendMouse(QWidget* window, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, window->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, which the engine test relies on.
// The tests build their own window on the stack, but the managers and the signal bridge are shared
// by the whole process, so what one test leaves in them is there for the next.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: nothing else in the process has loaded the engine yet.
    void engineLoadsAfterTheFirstShow();
    void treeNamesAndFlags();
    void closeSequenceRunsOnce();
    void linksRestoreTheWindow();
    void menuBarReachesWindowAndPages();
    void urlChangedTable_data();
    void urlChangedTable();
    void masks_data();
    void masks();
    void maximiseTwiceRestores_data();
    void maximiseTwiceRestores();
    void dragging();
    void searchEncodesTheText();

private:
    // A member, so that it outlives the windows of all tests, whose update check is pointed at it.
    TFakeServices m_fake;
};

void TestMainWindow::initTestCase()
{
    // The count runs on across tests; closeSequenceRunsOnce sets it to zero before it measures.
    UninitDoneCount::Install();
    // The home page the start of the login opens is a web page; no server is needed.
    THttpTestConfig::SetServerValue(QStringLiteral("url/homeserver"), QStringLiteral("https://shop.example/"));
    // The first shown window's update check finds no new version.
    QVERIFY(m_fake.Start(TFakeServices::TOptions()));
    PointUpdateCheckAt(m_fake);
}

void TestMainWindow::cleanupTestCase()
{
    // The windows were locals of their tests and are gone by now, while the application object
    // still exists. The managers are taken down here, not left to static destruction after the
    // application has ended.
    TZAVSupport::Release();
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
}

// Without any player: not while the window is built, but a little after it first shows.
void TestMainWindow::engineLoadsAfterTheFirstShow()
{
    // Also guards the order of the tests: an engine loaded by an earlier one would fail here at
    // once.
    QVERIFY(!EngineMapped());
    TMainWindow window;
    // Lets work queued by the constructor run, so a load merely postponed to the event loop would
    // be caught by the next check.
    QCoreApplication::processEvents();
    QVERIFY(!EngineMapped());
    window.show();
    // No event has been processed since show(), so this fails if the load happens inside show()
    // itself.
    QVERIFY(!EngineMapped());
    // The minute is an upper limit; the wait ends as soon as the library is mapped.
    QTRY_VERIFY_WITH_TIMEOUT(EngineMapped(), 60000);
}

void TestMainWindow::treeNamesAndFlags()
{
    TMainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    // The bits of the window type are removed first, which leaves the hints. They are compared
    // exactly, so an additional hint fails as well as a missing one.
    QCOMPARE(int(window.windowFlags() & ~Qt::WindowType_Mask), 0x4800);
    QVERIFY(window.isWindow());
    QCOMPARE(window.minimumSize(), QSize(kW, kH));
    for (const char* name : {"MainWidget", "MenuWidget", "NavigationWidget", "CenterWidget"})
        QVERIFY2(window.findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(window.NavigationWidget()->width(), 220);
    // The two are siblings, so their positions are in the same coordinates.
    QCOMPARE(window.CenterWidget()->parentWidget(), window.MenuWidget()->parentWidget());
    window.show();
    QVERIFY(window.ShadowWidget());
    QVERIFY(window.ShadowWidget()->isVisible());
    // The shadow starts 17 pixels further left and up than the window. Both positions are compared
    // directly, in one coordinate system.
    QCOMPARE(window.ShadowWidget()->pos(), window.pos() - QPoint(17, 17));
    window.hide();
    QVERIFY(!window.ShadowWidget()->isVisible());
}

void TestMainWindow::closeSequenceRunsOnce()
{
    TMainWindow window;
    TRecordingPage::RegisterAll(window.CenterWidget());
    // The page has to be open before the close, or there would be no page object to receive the
    // call counted below.
    window.OnUrlReceived(QUrl(QStringLiteral("tavelo://setting")));
    auto* page = window.CenterWidget()->findChild<TRecordingPage*>(QStringLiteral("setting"));
    QVERIFY(page);
    window.show();
    QSignalSpy exits(&window, &TMainWindow::sgl_exit);
    int nestedCloses = 0;
    // Starts as true so that the later check for false fails if the nested request never ran.
    bool nestedAccepted = true;
    // Requests that come while the sequence waits are ignored.
    connect(&window, &TMainWindow::sgl_exit, this, [&] {
        // A zero timer fires only when an event loop turns. The nested requests therefore arrive
        // while the close sequence is waiting, not inside the emit of sgl_exit.
        QTimer::singleShot(0, &window, [&] {
            ++nestedCloses;
            // A QCloseEvent starts out accepted, so a false result means that the window refused
            // it.
            QCloseEvent request;
            QApplication::sendEvent(&window, &request);
            nestedAccepted = request.isAccepted();
            window.close();
            emit window.MenuWidget()->Close();
        });
    });
    UninitDoneCount::Count() = 0;
    QElapsedTimer timer;
    timer.start();
    // The emit returns after the whole sequence has run, which is why the elapsed time and all
    // counts can be checked straight after it, with no further waiting.
    emit window.MenuWidget()->Close();
    QVERIFY(timer.elapsed() < 3500);
    // One nested run also shows that the sequence turned the event loop before it returned.
    QCOMPARE(nestedCloses, 1);
    QVERIFY(!nestedAccepted);
    QCOMPARE(exits.count(), 1);
    QCOMPARE(exits.at(0).at(0).toString(), QStringLiteral("exiting"));
    QCOMPARE(UninitDoneCount::Count().load(), 1);
    QCOMPARE(page->calls.count(QStringLiteral("Close")), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.ShadowWidget());
    // Showing the window again does not arm the sequence again: both ways of closing leave the
    // counts at 1.
    window.show();
    window.close();
    emit window.MenuWidget()->Close();
    QCOMPARE(exits.count(), 1);
    QCOMPARE(UninitDoneCount::Count().load(), 1);
}

void TestMainWindow::linksRestoreTheWindow()
{
    TMainWindow window;
    TRecordingPage::RegisterAll(window.CenterWidget());
    window.showMinimized();
    // The link goes through the shared signal bridge. The checks follow without an event loop
    // turn, so the window has to handle the link during the emit.
    emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://devicemgr")));
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(window.CenterWidget()->CurrentPageName(), QStringLiteral("devicemgr"));
    QCOMPARE(window.NavigationWidget()->CheckedItem(), int(ENavDevice));
}

void TestMainWindow::menuBarReachesWindowAndPages()
{
    TMainWindow window;
    TRecordingPage::RegisterAll(window.CenterWidget());
    TMenuWidget* menu = window.MenuWidget();
    emit menu->Setting();
    QCOMPARE(window.CenterWidget()->CurrentPageName(), QStringLiteral("setting"));
    // Gives the history two entries, setting and then downloadmgr, so that one step back and one
    // step forward each have a definite target.
    window.OnUrlReceived(QUrl(QStringLiteral("tavelo://downloadmgr")));
    emit menu->GoBack();
    QCOMPARE(window.CenterWidget()->CurrentPageName(), QStringLiteral("setting"));
    emit menu->GoForward();
    QCOMPARE(window.CenterWidget()->CurrentPageName(), QStringLiteral("downloadmgr"));
    // Moving through the history has to update the navigation column too, not just the page.
    QCOMPARE(window.NavigationWidget()->CheckedItem(), int(ENavDownload));
    emit menu->SwitchMaximize();
    QVERIFY(window.IsMaximized());
    emit menu->Min();
    QVERIFY(window.isMinimized());
}

void TestMainWindow::urlChangedTable_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("onWebPage");
    QTest::addColumn<int>("checked");
    const QString shop = QStringLiteral("https://shop.example/#");
    // Means that the selection stays as it was. It cannot be -1, because that is the value
    // CheckedItem() gives when no item is selected.
    const int unchanged = -2;
    QTest::newRow("goods details") << shop + QStringLiteral("/goods-details/zav/1") << true << int(ENavStore);
    QTest::newRow("goods details off the web page")
        << shop + QStringLiteral("/goods-details/zav/1") << false << unchanged;
    QTest::newRow("goods classify") << shop + QStringLiteral("/goods-classify") << true << int(ENavStore);
    QTest::newRow("shops") << shop + QStringLiteral("/shops/shop-list") << true << int(ENavShops);
    QTest::newRow("shops off the web page") << shop + QStringLiteral("/shops/shop-list") << false << unchanged;
    QTest::newRow("device page") << "tavelo://devicemgr" << false << int(ENavDevice);
    // The query after the page name must not prevent the match.
    QTest::newRow("download page") << "tavelo://downloadmgr?x=1" << true << int(ENavDownload);
    // This path also contains the cart's path, /user-center/shop-cart, so the longer one has to
    // win: the order item is expected, not the cart.
    QTest::newRow("submit order") << shop + QStringLiteral("/user-center/shop-cart/submit-order") << true
                                  << int(ENavOrder);
    QTest::newRow("order detail") << shop + QStringLiteral("/user-center/order-detail/7") << true << int(ENavOrder);
    QTest::newRow("messages") << shop + QStringLiteral("/user-center/user-message") << true << int(ENavMessage);
    QTest::newRow("cart") << shop + QStringLiteral("/user-center/shop-cart") << true << int(ENavCart);
    QTest::newRow("cart off the web page") << shop + QStringLiteral("/user-center/shop-cart") << false << unchanged;
    // An address that matches no item clears the selection instead of leaving the old one.
    QTest::newRow("capitals do not match") << shop + QStringLiteral("/Goods-Details") << true << -1;
    QTest::newRow("home") << shop + QStringLiteral("/") << true << -1;
    QTest::newRow("settings") << "tavelo://setting" << false << -1;
}

void TestMainWindow::urlChangedTable()
{
    QFETCH(QString, url);
    QFETCH(bool, onWebPage);
    QFETCH(int, checked);
    TMainWindow window;
    TRecordingPage::RegisterAll(window.CenterWidget());
    // Brings up the page kind the row asks for. The address inside the link is percent-encoded
    // because it is itself a query value.
    window.CenterWidget()->GoToUrl(QUrl(onWebPage ? QStringLiteral("tavelo://url?url=https%3A%2F%2Fshop.example%2F")
                                                  : QStringLiteral("tavelo://setting")));
    // Set after the page has opened, so that whatever the opening did to the selection is
    // overwritten. Off the web page the starting item is the device one, on it the cart.
    window.NavigationWidget()->SetChecked(ENavDevice);
    if (onWebPage)
        window.NavigationWidget()->SetChecked(ENavCart);
    const int before = window.NavigationWidget()->CheckedItem();
    // Called directly, so no page has to load the address.
    window.OnUrlChanged(QUrl(url));
    QCOMPARE(window.NavigationWidget()->CheckedItem(), checked == -2 ? before : checked);
}

// The masks above and below span the full width; the left and right ones fill the strip beside the
// dialog. In the first row the dialog covers x 100 to 300 and y 100 to 200, so the lower mask is
// 732 - 200 = 532 high and the right one 1220 - 300 = 920 wide.
void TestMainWindow::masks_data()
{
    QTest::addColumn<QRect>("dialog");
    QTest::addColumn<QRect>("above");
    QTest::addColumn<QRect>("below");
    QTest::addColumn<QRect>("left");
    QTest::addColumn<QRect>("right");
    QTest::newRow("inside") << QRect(100, 100, 200, 100) << QRect(0, 0, kW, 100) << QRect(0, 200, kW, kH - 200)
                            << QRect(0, 100, 100, 100) << QRect(300, 100, kW - 300, 100);
    // The left mask would be -50 wide; it is cut to 0. The right one starts where the dialog ends,
    // at -50 + 200 = 150.
    QTest::newRow("across the left edge")
        << QRect(-50, 100, 200, 100) << QRect(0, 0, kW, 100) << QRect(0, 200, kW, kH - 200) << QRect(0, 100, 0, 100)
        << QRect(150, 100, kW - 150, 100);
    // The height of the upper mask is cut to 0, but the side masks keep the dialog's own top of
    // -50 and its full height, so they reach beyond the window.
    QTest::newRow("across the top edge") << QRect(100, -50, 200, 100) << QRect(0, 0, kW, 0) << QRect(0, 50, kW, kH - 50)
                                         << QRect(0, -50, 100, 100) << QRect(300, -50, kW - 300, 100);
    // The dialog ends at 1220 + 100, and the right mask keeps that start with a width of 0.
    QTest::newRow("across the right edge")
        << QRect(kW - 100, 100, 200, 100) << QRect(0, 0, kW, 100) << QRect(0, 200, kW, kH - 200)
        << QRect(0, 100, kW - 100, 100) << QRect(kW + 100, 100, 0, 100);
    // The lower mask starts at 732 + 50 and has no height.
    QTest::newRow("across the bottom edge")
        << QRect(100, kH - 50, 200, 100) << QRect(0, 0, kW, kH - 50) << QRect(0, kH + 50, kW, 0)
        << QRect(0, kH - 50, 100, 100) << QRect(300, kH - 50, kW - 300, 100);
}

void TestMainWindow::masks()
{
    QFETCH(QRect, dialog);
    TMainWindow window;
    window.setGeometry(40, 30, kW, kH);
    window.show();
    QVERIFY(window.findChildren<TMaskWidget*>().isEmpty());
    // The rows are relative to the main widget, while ShowMask takes a rectangle in screen
    // coordinates.
    const QPoint origin = window.findChild<QWidget*>(QStringLiteral("MainWidget"))->mapToGlobal(QPoint(0, 0));
    emit TSignalBridgeManager::Instance()->ShowMask(dialog.translated(origin));
    const QList<TMaskWidget*> masks = window.findChildren<TMaskWidget*>();
    QCOMPARE(masks.size(), 4);
    QList<QRect> shown;
    for (TMaskWidget* mask : masks) {
        QVERIFY(mask->isVisible());
        QCOMPARE(mask->objectName(), QStringLiteral("MaskWidget"));
        shown << mask->geometry();
    }
    QFETCH(QRect, above);
    QFETCH(QRect, below);
    QFETCH(QRect, left);
    QFETCH(QRect, right);
    // findChildren lists siblings in their order under the parent, so this comparison fixes the
    // order of the four masks as well as their places.
    QCOMPARE(shown, QList<QRect>({above, below, left, right}));
    emit TSignalBridgeManager::Instance()->HideMask();
    // The old pointers are still used here, so hiding must not delete the masks.
    for (TMaskWidget* mask : masks)
        QVERIFY(!mask->isVisible());
    // A second request has to reuse the four masks instead of adding four more.
    emit TSignalBridgeManager::Instance()->ShowMask(dialog.translated(origin));
    QCOMPARE(window.findChildren<TMaskWidget*>().size(), 4);
}

void TestMainWindow::maximiseTwiceRestores_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("on the screen") << QRect(30, 20, kW, kH);
    // The centre lies near x = -9000 + 615 = -8385, on no screen. Maximising still has to choose
    // the primary one, and restoring has to return to the exact place outside.
    QTest::newRow("centre off every screen") << QRect(-9000, -9000, kW + 10, kH + 10);
}

void TestMainWindow::maximiseTwiceRestores()
{
    QFETCH(QRect, geometry);
    TMainWindow window;
    window.setGeometry(geometry);
    window.show();
    window.OnSwitchMaximize();
    QVERIFY(window.IsMaximized());
    QCOMPARE(window.pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    window.OnSwitchMaximize();
    QVERIFY(!window.IsMaximized());
    QCOMPARE(window.geometry(), geometry);
}

void TestMainWindow::dragging()
{
    TMainWindow window;
    window.setGeometry(100, 100, kW, kH);
    window.show();
    const QPoint onMenuBar(50, 20);
    // The right button moves nothing.
    SendMouse(&window, QEvent::MouseButtonPress, onMenuBar, Qt::RightButton, Qt::RightButton);
    // In a move event the held button appears in `buttons`; the changed button is none.
    SendMouse(&window, QEvent::MouseMove, onMenuBar + QPoint(30, 30), Qt::NoButton, Qt::RightButton);
    SendMouse(&window, QEvent::MouseButtonRelease, onMenuBar, Qt::RightButton, Qt::NoButton);
    QCOMPARE(window.pos(), QPoint(100, 100));
    // Below the menu bar nothing starts.
    SendMouse(&window, QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    SendMouse(&window, QEvent::MouseMove, QPoint(330, 330), Qt::NoButton, Qt::LeftButton);
    SendMouse(&window, QEvent::MouseButtonRelease, QPoint(330, 330), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(window.pos(), QPoint(100, 100));
    // A left drag on the menu bar moves the window, and the shadow follows.
    SendMouse(&window, QEvent::MouseButtonPress, onMenuBar, Qt::LeftButton, Qt::LeftButton);
    // The pointer goes from (150, 120) to (190, 145) on the screen, and the window moves by the
    // same (40, 25).
    SendMouse(&window, QEvent::MouseMove, onMenuBar + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), QPoint(140, 125));
    // The moved position less the shadow's offset of 17: 140 - 17 and 125 - 17.
    QCOMPARE(window.ShadowWidget()->pos(), QPoint(123, 108));
    // The window has moved under the pointer, so the starting local point is again (190, 145) on
    // the screen, where the drag ended.
    SendMouse(&window, QEvent::MouseButtonRelease, onMenuBar, Qt::LeftButton, Qt::NoButton);
    // The left button is still reported as held, yet the window must stay: the release ended the
    // drag, and a move alone does not start one.
    SendMouse(&window, QEvent::MouseMove, onMenuBar + QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), QPoint(140, 125));
    // While maximised a press starts no drag.
    window.OnSwitchMaximize();
    // Read after maximising, because that has already moved the window.
    const QPoint maximised = window.pos();
    SendMouse(&window, QEvent::MouseButtonPress, onMenuBar, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&window, QEvent::MouseMove, onMenuBar + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), maximised);
}

void TestMainWindow::searchEncodesTheText()
{
    TMainWindow window;
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    // The two escaped bytes are one UTF-8 letter. The space, the slash and this letter must all
    // come out percent-encoded inside the search address, which is then the value of the outer
    // link's `url`. Decoding that value once leaves the inner encoding intact.
    window.OnSearch(ESearchGoods, QString::fromUtf8("a b/\xc3\xbc"));
    window.OnSearch(ESearchStore, QStringLiteral("x"));
    // A value that is neither search type opens nothing, so three calls give two links.
    window.OnSearch(static_cast<ESearchType>(2), QStringLiteral("y"));
    QCOMPARE(links.count(), 2);
    QCOMPARE(TLinkRules::DecodedValue(links.at(0).at(0).toUrl(), QStringLiteral("url")),
             QStringLiteral("https://shop.example/#/search/goods-search?name=a%20b%2F%C3%BC"));
    QCOMPARE(TLinkRules::DecodedValue(links.at(1).at(0).toUrl(), QStringLiteral("url")),
             QStringLiteral("https://shop.example/#/search/shop-search?name=x"));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
