// The tool bar: keys, seeks by mouse, the refused jumps of the reported position, time labels,
// volume and mute, and the compact style.
#include "libplayer/TProgress.h"
#include "libplayer/TToolBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

using libplayer::TProgress;
using libplayer::TToolBar;

namespace {

QString CurrentTime(TToolBar& bar)
{
    return bar.findChild<QLabel*>(QStringLiteral("LabelCurrentTime"))->text();
}

// isHidden tells whether the widget itself was hidden, whatever its parents do. isVisible would be
// false for the children of a bar that is never shown, as in most of these tests.
bool Shown(TToolBar& bar, const char* name)
{
    return !bar.findChild<QWidget*>(QLatin1String(name))->isHidden();
}

// Calls the handler directly, so the bar needs neither focus nor a visible window.
void PressKey(TToolBar& bar, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    bar.HandleKeyPress(&event);
}

} // namespace

// Each test builds its own bar. The second constructor argument is 1 for the compact style, the
// third is 1 for video and 0 for audio. The progress slider runs from 100 to 2000 for progress 0
// to 1, so progress is (value - 100) / 1900.
class TestToolBar : public QObject
{
    Q_OBJECT
private slots:
    void progressKeys_data();
    void progressKeys();
    void volumeKeysStayAtTheirEnds_data();
    void volumeKeysStayAtTheirEnds();
    void spaceFlipsOnlyWithControlsEnabled();
    void escapeLeavesFullScreen();
    void mouseSeekAtTheStartBouncesBack();
    void mouseSeekAfterAPositionIsSent();
    void jumpsAreRefusedUntilASeekOrANewDuration();
    void positionZeroIsAlwaysShown();
    void labelsWrapAtADay();
    void clickOnTheVolumeWhileMutedUnmutesThere();
    void compactStyle();
    void fullScreenButtonsOnlyForNormalVideo_data();
    void fullScreenButtonsOnlyForNormalVideo();
    void twoToolBarsKeepTheirOwnPositions();
};

void TestToolBar::progressKeys_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("progress");
    QTest::newRow("left at the start") << 100 << int(Qt::Key_Left) << 0.0;
    // A key moves the slider by 100 and stops at the ends: 150 would go to 50 and is held at 100,
    // progress 0. From 1050, right gives 1150 and so 1050 / 1900.
    QTest::newRow("left near the start") << 150 << int(Qt::Key_Left) << 0.0;
    QTest::newRow("right at the end") << 2000 << int(Qt::Key_Right) << 1.0;
    QTest::newRow("right in the middle") << 1050 << int(Qt::Key_Right) << 1050.0 / 1900;
}

void TestToolBar::progressKeys()
{
    QFETCH(int, value);
    QFETCH(int, key);
    QFETCH(double, progress);
    TToolBar bar(nullptr, 0, 0);
    bar.findChild<TProgress*>()->setValue(value);
    // Created after setValue, so that the spy counts the key's signal alone. The controls are not
    // enabled here: arrow keys seek all the same, unlike Space and the mouse.
    QSignalSpy seeks(&bar, &TToolBar::CurrentProgressChanged);
    PressKey(bar, key);
    QCOMPARE(seeks.count(), 1);
    QVERIFY(qAbs(seeks.at(0).at(0).toDouble() - progress) < 1e-9);
}

void TestToolBar::volumeKeysStayAtTheirEnds_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("up at 100") << 100 << int(Qt::Key_Up) << 100;
    QTest::newRow("down at 0") << 0 << int(Qt::Key_Down) << 0;
    QTest::newRow("up") << 25 << int(Qt::Key_Up) << 26;
    QTest::newRow("down") << 25 << int(Qt::Key_Down) << 24;
}

void TestToolBar::volumeKeysStayAtTheirEnds()
{
    QFETCH(int, value);
    QFETCH(int, key);
    QFETCH(int, expected);
    TToolBar bar(nullptr, 0, 0);
    auto* slider = bar.findChild<QSlider*>(QStringLiteral("SliderVolume"));
    slider->setValue(value);
    QSignalSpy volumes(&bar, &TToolBar::VolumeChanged);
    PressKey(bar, key);
    QCOMPARE(slider->value(), expected);
    // At either end the value does not change, and no signal may be sent.
    QCOMPARE(volumes.count(), value == expected ? 0 : 1);
}

void TestToolBar::spaceFlipsOnlyWithControlsEnabled()
{
    TToolBar bar(nullptr, 0, 0);
    QSignalSpy states(&bar, &TToolBar::PlayStateChanged);
    PressKey(bar, Qt::Key_Space);
    QCOMPARE(states.count(), 0);
    QVERIFY(Shown(bar, "ButtonPlay"));
    bar.SetControlsEnabled(true);
    PressKey(bar, Qt::Key_Space);
    QCOMPARE(states.count(), 1);
    // The signal carries the new state, false for paused. ButtonPlay is the button shown while
    // playing and ButtonPause the one shown while paused, so the first Space swaps them in that
    // order.
    QCOMPARE(states.at(0).at(0).toBool(), false);
    QVERIFY(Shown(bar, "ButtonPause"));
    QVERIFY(!Shown(bar, "ButtonPlay"));
    PressKey(bar, Qt::Key_Space);
    QCOMPARE(states.at(1).at(0).toBool(), true);
    QVERIFY(Shown(bar, "ButtonPlay"));
}

void TestToolBar::escapeLeavesFullScreen()
{
    TToolBar bar(nullptr, 0, 1);
    QSignalSpy full(&bar, &TToolBar::FullScreenChanged);
    // The bar was not switched to full screen before; Escape sends false regardless.
    PressKey(bar, Qt::Key_Escape);
    QCOMPARE(full.count(), 1);
    QCOMPARE(full.at(0).at(0).toBool(), false);
}

void TestToolBar::mouseSeekAtTheStartBouncesBack()
{
    TToolBar bar(nullptr, 0, 0);
    bar.resize(600, 40);
    // Showing the bar lets the layout give the slider its real width, from which the click point
    // is computed.
    bar.show();
    bar.SetControlsEnabled(true);
    bar.SetDuration(100);
    bar.SetCurrentProgress(0);
    auto* progress = bar.findChild<TProgress*>();
    QSignalSpy seeks(&bar, &TToolBar::CurrentProgressChanged);
    const QPoint middle(progress->width() / 2, progress->height() / 2);
    QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier, middle);
    // The controls are enabled and the duration is set, so the position 0 is what holds the seek
    // back. The slider returns to 100, its start, instead of staying in the middle.
    QCOMPARE(seeks.count(), 0);
    QCOMPARE(progress->value(), 100);
}

void TestToolBar::mouseSeekAfterAPositionIsSent()
{
    TToolBar bar(nullptr, 0, 0);
    bar.resize(600, 40);
    bar.show();
    bar.SetDuration(100);
    bar.SetCurrentProgress(0.1);
    auto* progress = bar.findChild<TProgress*>();
    QSignalSpy seeks(&bar, &TToolBar::CurrentProgressChanged);
    const QPoint middle(progress->width() / 2, progress->height() / 2);
    QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(seeks.count(), 0); // controls disabled
    bar.SetControlsEnabled(true);
    QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(seeks.count(), 1);
    // Half the width in whole pixels is not exactly 0.5, hence the tolerance.
    QVERIFY(qAbs(seeks.at(0).at(0).toDouble() - 0.5) < 0.01);
    // The seek lets the far position through.
    bar.SetCurrentProgress(0.5);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:50"));
}

void TestToolBar::jumpsAreRefusedUntilASeekOrANewDuration()
{
    TToolBar bar(nullptr, 0, 0);
    bar.SetDuration(100);
    bar.SetCurrentProgress(0.1);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:10"));
    bar.SetCurrentProgress(0.11);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:11"));
    bar.SetCurrentProgress(0.5); // 39 s later with nobody asking: refused
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:11"));
    QCOMPARE(bar.findChild<TProgress*>()->value(), int(1900 * 0.11 + 100));
    // The key counts as a seek and lets one far position through. That permission is used up by
    // 0.5, so 0.9 is refused again.
    PressKey(bar, Qt::Key_Right);
    bar.SetCurrentProgress(0.5);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:50"));
    bar.SetCurrentProgress(0.9);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:50"));
    // Setting the duration again, even to the same value, forgets the last position, so the next
    // one is accepted however far away it is.
    bar.SetDuration(100);
    bar.SetCurrentProgress(0.9);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:01:30"));
}

void TestToolBar::positionZeroIsAlwaysShown()
{
    TToolBar bar(nullptr, 0, 0);
    bar.SetDuration(100);
    bar.SetCurrentProgress(0.7);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:01:10"));
    // A step back of 70 s would be refused as a jump, but 0 is exempt.
    bar.SetCurrentProgress(0);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:00"));
    QCOMPARE(bar.findChild<TProgress*>()->value(), 100);
}

void TestToolBar::labelsWrapAtADay()
{
    TToolBar bar(nullptr, 0, 0);
    QCOMPARE(CurrentTime(bar), QStringLiteral("00:00:00"));
    // 90061 s less one day of 86400 s leaves 3661 s, shown as 01:01:01. The 86399 s below are the
    // longest time that does not wrap.
    bar.SetDuration(86400 + 3661);
    QCOMPARE(bar.findChild<QLabel*>(QStringLiteral("LabelTotalTime"))->text(), QStringLiteral("01:01:01"));
    bar.SetCurrentProgress(1.0);
    QCOMPARE(CurrentTime(bar), QStringLiteral("01:01:01"));
    bar.SetDuration(86399);
    QCOMPARE(bar.findChild<QLabel*>(QStringLiteral("LabelTotalTime"))->text(), QStringLiteral("23:59:59"));
}

void TestToolBar::clickOnTheVolumeWhileMutedUnmutesThere()
{
    TToolBar bar(nullptr, 0, 0);
    bar.resize(600, 40);
    bar.show();
    auto* slider = bar.findChild<QSlider*>(QStringLiteral("SliderVolume"));
    QSignalSpy mutes(&bar, &TToolBar::MuteStateChanged);
    // ButtonUnmute is the one shown while the sound is on, so clicking it mutes: the signal
    // carries true, the slider drops to 0 and ButtonMute takes its place.
    bar.findChild<QPushButton*>(QStringLiteral("ButtonUnmute"))->click();
    QCOMPARE(mutes.count(), 1);
    QCOMPARE(mutes.at(0).at(0).toBool(), true);
    QCOMPARE(slider->value(), 0);
    QVERIFY(Shown(bar, "ButtonMute"));
    const QPoint at(slider->width() * 3 / 4, slider->height() / 2);
    // Worked out from the pixel clicked, since the width is up to the layout. With a width of 80,
    // x is 60 and the volume 75.
    const int expected = at.x() * 100 / slider->width();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(mutes.count(), 2);
    QCOMPARE(mutes.at(1).at(0).toBool(), false);
    QCOMPARE(slider->value(), expected);
    QVERIFY(Shown(bar, "ButtonUnmute"));
    QVERIFY(!Shown(bar, "ButtonMute"));
}

void TestToolBar::compactStyle()
{
    TToolBar bar(nullptr, 1, 1);
    QCOMPARE(bar.height(), 41);
    QCOMPARE(bar.minimumHeight(), 41);
    for (const char* name : {"ButtonPrev", "ButtonNext", "ButtonFullScreen", "ButtonExitFullScreen"}) {
        QVERIFY2(!Shown(bar, name), name);
        // An index of -1 means the button is not in the layout at all, so it takes up no room;
        // being hidden would not prove that.
        QCOMPARE(bar.layout()->indexOf(bar.findChild<QWidget*>(QLatin1String(name))), -1);
    }
    QVERIFY(bar.layout()->indexOf(bar.findChild<QWidget*>(QStringLiteral("ButtonPlay"))) >= 0);
}

void TestToolBar::fullScreenButtonsOnlyForNormalVideo_data()
{
    QTest::addColumn<int>("uiStyle");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("laidOut");
    QTest::addColumn<int>("height");
    QTest::newRow("normal video") << 0 << 1 << true << 50;
    QTest::newRow("normal audio") << 0 << 0 << false << 40;
    QTest::newRow("compact video") << 1 << 1 << false << 41;
}

void TestToolBar::fullScreenButtonsOnlyForNormalVideo()
{
    QFETCH(int, uiStyle);
    QFETCH(int, kind);
    QFETCH(bool, laidOut);
    QFETCH(int, height);
    TToolBar bar(nullptr, uiStyle, kind);
    QCOMPARE(bar.height(), height);
    QCOMPARE(bar.layout()->indexOf(bar.findChild<QWidget*>(QStringLiteral("ButtonFullScreen"))) >= 0, laidOut);
    // The tool tips name what a click does, not the state: ButtonPlay, shown while playing, offers
    // Pause.
    QCOMPARE(bar.findChild<QWidget*>(QStringLiteral("ButtonPlay"))->toolTip(), QStringLiteral("Pause(Space)"));
    QCOMPARE(bar.findChild<QWidget*>(QStringLiteral("ButtonPause"))->toolTip(), QStringLiteral("Play(Space)"));
    QCOMPARE(bar.findChild<QWidget*>(QStringLiteral("ButtonUnmute"))->size(), QSize(18, 14));
    QCOMPARE(bar.findChild<QWidget*>(QStringLiteral("ButtonFullScreen"))->size(), QSize(21, 21));
    QCOMPARE(bar.findChild<QSlider*>(QStringLiteral("SliderVolume"))->toolTip(), QStringLiteral("25%"));
}

void TestToolBar::twoToolBarsKeepTheirOwnPositions()
{
    TToolBar audio(nullptr, 0, 0);
    TToolBar video(nullptr, 0, 1);
    audio.SetDuration(100);
    video.SetDuration(100);
    audio.SetCurrentProgress(0.2);
    video.SetCurrentProgress(0.8);
    // The updates alternate on purpose. If the bars shared one last position, audio would seem to
    // jump from 80 s back to 20.5 s and be refused.
    audio.SetCurrentProgress(0.205);
    video.SetCurrentProgress(0.805);
    QCOMPARE(CurrentTime(audio), QStringLiteral("00:00:20"));
    // The label reads 20 s for both 0.2 and 0.205, as fractions are cut off. The slider tells them
    // apart: 480 for the first, 489 for the second.
    QCOMPARE(audio.findChild<TProgress*>()->value(), int(1900 * 0.205 + 100));
    QCOMPARE(video.findChild<TProgress*>()->value(), int(1900 * 0.805 + 100));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestToolBar)
#include "TestToolBar.moc"
