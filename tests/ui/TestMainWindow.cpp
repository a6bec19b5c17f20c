#include "TMainWindow.h"
#include "TSignalBridgeManager.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void closeAnnouncesExitOnce();
    void linksReachTheWindow_data();
    void linksReachTheWindow();
    void maskSparesTheExceptionRect();
    void maskHoleFollowsTheWindowPosition();
};

void TestMainWindow::closeAnnouncesExitOnce()
{
    TMainWindow window;
    QSignalSpy exits(&window, &TMainWindow::sgl_exit);
    window.show();
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.close());
    QCOMPARE(exits.count(), 1);
    QCOMPARE(exits.at(0).at(0).toString(), QStringLiteral("exiting"));
    window.show();
    window.close();
    QCOMPARE(exits.count(), 1);
}

void TestMainWindow::linksReachTheWindow_data()
{
    QTest::addColumn<bool>("throughHub");
    QTest::newRow("slot") << false;
    QTest::newRow("hub") << true;
}

void TestMainWindow::linksReachTheWindow()
{
    QFETCH(bool, throughHub);
    TMainWindow window;
    window.showMinimized();
    const QUrl link(QStringLiteral("tavelo://goods?goodsId=7"));
    if (throughHub)
        emit TSignalBridgeManager::Instance()->GoToUrl(link);
    else
        window.OnUrlReceived(link);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    auto* label = window.findChild<QLabel*>(QStringLiteral("LinkLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), link.toDisplayString());
}

void TestMainWindow::maskSparesTheExceptionRect()
{
    TMainWindow window;
    window.resize(400, 300);
    window.show();
    QWidget* mask = window.findChild<QWidget*>(QStringLiteral("MaskLayer"));
    QVERIFY(mask);
    QVERIFY(!mask->isVisible());
    emit TSignalBridgeManager::Instance()->ShowMask(QRect(10, 10, 50, 40));
    QVERIFY(mask->isVisible());
    QCOMPARE(mask->geometry(), window.rect());
    QVERIFY(!mask->mask().contains(QPoint(20, 20)));
    QVERIFY(mask->mask().contains(QPoint(200, 200)));
    emit TSignalBridgeManager::Instance()->HideMask();
    QVERIFY(!mask->isVisible());
}

void TestMainWindow::maskHoleFollowsTheWindowPosition()
{
    TMainWindow window;
    window.setGeometry(120, 80, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* mask = window.findChild<QWidget*>(QStringLiteral("MaskLayer"));
    QVERIFY(mask);
    // A dialog at (150, 110) on the screen lies 30 × 30 inside the window.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    emit TSignalBridgeManager::Instance()->ShowMask(QRect(origin + QPoint(30, 30), QSize(50, 40)));
    QVERIFY(!mask->mask().contains(QPoint(40, 40)));
    QVERIFY(!mask->mask().contains(QPoint(79, 69)));
    QVERIFY(mask->mask().contains(QPoint(20, 20)));
    QVERIFY(mask->mask().contains(QPoint(81, 71)));
    QVERIFY(mask->mask().contains(origin + QPoint(40, 40)));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
