#include "player/TPlayItemWidget.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {

// A plug-in that gives only what it must.
class TBarePlugIn : public TPlayItemWidget
{
public:
    using TPlayItemWidget::TPlayItemWidget;
    QStringList SupportedFormats() override { return {QStringLiteral("txt")}; }
    bool Play(const QString&, qint64) override { return true; }
    void TogglePlay() override {}
};

} // namespace

// The plug-in base: its defaults and the way back from full screen.
class TestPlayItemWidget : public QObject
{
    Q_OBJECT
private slots:
    void defaultsSatisfyThePage();
    void normalScreenReturnsIntoTheStack();
};

void TestPlayItemWidget::defaultsSatisfyThePage()
{
    QStackedWidget stack;
    TBarePlugIn plugIn(&stack);
    QCOMPARE(plugIn.objectName(), QStringLiteral("TPlayItemWidget"));
    QCOMPARE(plugIn.HomeContainer(), &stack);
    // Stop before any play and twice in a row.
    QVERIFY(plugIn.Stop());
    QVERIFY(plugIn.Stop());
    QVERIFY(plugIn.IsPaused());
    QCOMPARE(plugIn.GetType(), 0);
    QSignalSpy finish(&plugIn, &TPlayItemWidget::Finish);
    plugIn.ShowHotArea(THotAreaPageNode(), QStringLiteral("123"));
    plugIn.HideHotArea();
    plugIn.SetPlaying(true);
    plugIn.SetPlaying(false);
    plugIn.Reserved(1, 2, 3, 4, 5);
    QCOMPARE(finish.count(), 0);
    QVERIFY(plugIn.IsPaused());
}

void TestPlayItemWidget::normalScreenReturnsIntoTheStack()
{
    QStackedWidget stack;
    auto* plugIn = new TBarePlugIn(&stack);
    stack.addWidget(plugIn);
    stack.show();
    // Taken out as a window of its own, as a full-screen show would.
    plugIn->setParent(nullptr);
    plugIn->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    plugIn->OnFullScreen();
    QVERIFY(plugIn->isWindow());
    plugIn->OnNormalScreen();
    QCOMPARE(plugIn->parentWidget(), &stack);
    QVERIFY(stack.indexOf(plugIn) >= 0);
    QVERIFY(!plugIn->isWindow());
    QVERIFY(!plugIn->isFullScreen());
    // Already at home: nothing moves.
    const int index = stack.indexOf(plugIn);
    plugIn->OnNormalScreen();
    QCOMPARE(stack.indexOf(plugIn), index);
    QCOMPARE(stack.count(), 1);
}

QTEST_MAIN(TestPlayItemWidget)
#include "TestPlayItemWidget.moc"
