/*
 * Checks the short-lived notice box: how long it stays up, what ends it early, how it looks for
 * each kind, and how it joins the chain in which a newer dialog closes an older one. Runs that
 * block are driven by a zero timer queued beforehand, whose lambda acts on the open box and stores
 * what it saw for checks after the run.
 */
#include "app/TSignalBridgeManager.h"
#include "widgets/TBubbleDialog.h"
#include "widgets/TDialog.h"
#include "widgets/TTextBrowser.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestBubbleDialog : public QObject
{
    Q_OBJECT
private slots:
    void closesItselfAndIgnoresKeys();
    void closesAtOnceOnAClick();
    void layoutByKind_data();
    void layoutByKind();
    void takesPartInTheDialogChain();
};

void TestBubbleDialog::closesItselfAndIgnoresKeys()
{
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    QSignalSpy shown(hub, &TSignalBridgeManager::ShowMask);
    QSignalSpy hidden(hub, &TSignalBridgeManager::HideMask);
    TBubbleDialog bubble(0, QStringLiteral("Saved"));
    bool openAfterKeys = false;
    QRect rectWhileShown;
    // exec blocks until the bubble is gone, so the keys are queued first and are sent once its
    // event loop runs.
    QTimer::singleShot(0, &bubble, [&] {
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(&bubble, key);
        openAfterKeys = bubble.isVisible();
        rectWhileShown = QRect(bubble.pos(), bubble.size());
    });
    QElapsedTimer clock;
    clock.start();
    bubble.exec();
    const qint64 elapsed = clock.elapsed();
    QVERIFY(openAfterKeys);
    // The lower bound fails if a key or anything else ends the run early; the upper one is loose
    // so that a slow machine still passes.
    QVERIFY2(elapsed >= 1900 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toRect(), rectWhileShown);
    QCOMPARE(hidden.count(), 1);
}

void TestBubbleDialog::closesAtOnceOnAClick()
{
    // A QVERIFY that fails in the lambda leaves only the lambda, so this flag stays false and the
    // test still fails below.
    bool closedByRelease = false;
    QTimer::singleShot(0, this, [&] {
        QWidget* bubble = QApplication::activeModalWidget();
        QVERIFY(bubble);
        QVERIFY(bubble->findChild<QLabel*>(QStringLiteral("FailureLabel")));
        // On the disabled text as well as on the bubble itself.
        QTest::mouseRelease(bubble->findChild<TTextBrowser*>()->viewport(), Qt::LeftButton);
        closedByRelease = !bubble->isVisible();
    });
    TBubbleDialog::ShowFailure(QStringLiteral("Download failed"));
    QVERIFY(closedByRelease);
}

void TestBubbleDialog::layoutByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("iconName");
    QTest::newRow("success") << 0 << "SuccessLabel";
    QTest::newRow("failure") << 1 << "FailureLabel";
    // Neither 0 nor 1, so the failure icon has to be the answer for more than one value.
    QTest::newRow("other failure") << -3 << "FailureLabel";
}

void TestBubbleDialog::layoutByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, iconName);
    const QString text = QStringLiteral("Code <b>4007</b>: not found");
    TBubbleDialog bubble(kind, text);
    QCOMPARE(bubble.objectName(), QStringLiteral("BubbleDialog"));
    QCOMPARE(bubble.size(), QSize(170, 115));
    QVERIFY(bubble.windowFlags() & Qt::FramelessWindowHint);
    auto* icon = bubble.findChild<QLabel*>(iconName);
    QVERIFY(icon);
    QCOMPARE(icon->size(), QSize(36, 36));
    auto* view = bubble.findChild<TTextBrowser*>(QStringLiteral("TextEditNoFrame"));
    QVERIFY(view);
    QVERIFY(!view->isEnabled());
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // toPlainText gives the tags back only if the text was not parsed as markup.
    QCOMPARE(view->toPlainText(), text);
}

void TestBubbleDialog::takesPartInTheDialogChain()
{
    TDialog earlier(QStringLiteral("earlier"), false);
    auto* bubble = new TBubbleDialog(0, QStringLiteral("Bound"));
    // Constructing the bubble is enough to close the earlier dialog; it has not been shown yet.
    QCOMPARE(earlier.GetResult(), int(TDialog::ResultClosed));
    bubble->show();
    QVERIFY(bubble->isVisible());
    TDialog later(QStringLiteral("later"), false);
    QVERIFY(!bubble->isVisible());
    delete bubble;
}

QTEST_MAIN(TestBubbleDialog)
#include "TestBubbleDialog.moc"
