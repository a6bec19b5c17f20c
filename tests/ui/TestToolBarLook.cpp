// The player's tool bar in the program folder's style pack: every button shows its image in each
// state the bar can show, and the time labels are readable on the dark bar.
#include "libplayer/TToolBar.h"
#include "tools/rendersupport/TLookCheck.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResource>
#include <QtTest>

class TestToolBarLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsShowImages_data();
    void buttonsShowImages();

private:
    QString m_sheet;
};

void TestToolBarLook::initTestCase()
{
    const QString pack = qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/resources/ui/libplayer.rcc");
    // The pack is mounted below /VideoPlayer/ui, so its entry libplayer/player.qss is opened as
    // ":/VideoPlayer/ui/libplayer/player.qss".
    QVERIFY2(QResource::registerResource(pack, QStringLiteral("/VideoPlayer/ui")), qPrintable(pack));
    QFile sheet(QStringLiteral(":/VideoPlayer/ui/libplayer/player.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    m_sheet = QString::fromUtf8(sheet.readAll());
}

// The second row reverses all three flags of the first, so two rows show both states of each.
void TestToolBarLook::buttonsShowImages_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("playing, sound on") << true << false << false;
    QTest::newRow("paused, muted, full screen") << false << true << true;
}

void TestToolBarLook::buttonsShowImages()
{
    QFETCH(bool, playing);
    QFETCH(bool, muted);
    QFETCH(bool, fullScreen);
    QWidget frame;
    frame.setObjectName(QStringLiteral("BasicMainFrame"));
    // Lets the plain frame paint the background from the style sheet, so the labels are judged
    // against the real bar colour.
    frame.setAttribute(Qt::WA_StyledBackground);
    frame.setStyleSheet(m_sheet);
    auto* layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new libplayer::TToolBar(&frame, 0, 1);
    layout->addWidget(bar);
    bar->SetDuration(125);
    bar->SetControlsEnabled(true);
    bar->SetPlayButtons(playing);
    bar->ShowFullScreenButton(true);
    bar->SetFullScreenButton(fullScreen);
    bar->SetMute(muted);
    frame.resize(900, 50);
    frame.show();
    // The picture is taken only after the window is exposed and pending events are handled, so
    // that layout and styling have been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QApplication::processEvents();
    const QStringList problems = TLookCheck::Problems(&frame, frame.grab().toImage());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    int shownButtons = 0;
    // findChildren also returns hidden buttons, so only the visible ones are counted. Both rows
    // expect three: a change of state may swap a button or its image but not add one.
    for (QWidget* w : bar->findChildren<QPushButton*>())
        shownButtons += w->isVisible() ? 1 : 0;
    QCOMPARE(shownButtons, 3);
}

QTEST_MAIN(TestToolBarLook)
#include "TestToolBarLook.moc"
