// The audio and the video player widgets and the audio animation, in a real widget tree.
#include "libplayer/TAudioPlayerWidget.h"
#include "libplayer/TAudioTrackWidget.h"
#include "libplayer/TLoadingWidget.h"
#include "libplayer/TPlayerWidgetBuilder.h"
#include "libplayer/TProgress.h"
#include "libplayer/TRenderWidget.h"
#include "libplayer/TToolBar.h"
#include "libplayer/TVideoPlayerWidget.h"
#include "libplayer/av/VideoRenderer.h"

#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using libplayer::TAudioPlayerWidget;
using libplayer::TAudioTrackWidget;
using libplayer::TToolBar;
using libplayer::TVideoPlayerWidget;

namespace {

// A host window holding one player widget the way the player object places it.
template <typename W> struct THost {
    // The window is given its size before the widget is built and is shown last, and the
    // constructor waits until the window is exposed. Tests can then read geometry and send mouse
    // events at once, without waiting for a first layout.
    explicit THost(int uiStyle)
    {
        window.resize(640, 360);
        widget = std::make_unique<W>(&window, uiStyle);
        libplayer::TPlayerWidgetBuilder::Instance().Build(widget.get());
        auto* layout = new QVBoxLayout(&window);
        // Without margins the player's frame fills the whole window. The resize test depends on
        // this: it sizes the window to 500 x 300 and expects the frame to have exactly that size.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget->GetFrame());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Members are destroyed in reverse order, so the player widget goes first, while the window it
    // was built with still exists. Swapping these two would destroy the window under a widget that
    // the unique_ptr still owns.
    QWidget window;
    std::unique_ptr<W> widget;
};

// Returns the text of the first label that is not the one holding the animated picture, found by
// its object name. With no such label the result is an empty string, which no caller expects, so
// the comparison there fails.
QString LoadingText(libplayer::TLoadingWidget* loading)
{
    for (QLabel* label : loading->findChildren<QLabel*>()) {
        if (label->objectName() != QLatin1String("ProgressGifLbl"))
            return label->text();
    }
    return QString();
}

// Plays a whole drag onto the target: the entry, then the drop. The result is true only if the
// entry was accepted and the target asked to play exactly once. The drop is sent even after a
// refused entry.
bool Drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    // The drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The two senders have different types, so each gets its own spy holder. They live outside the
    // branches because the signal count is read after the branch has ended.
    QSignalSpy* spy = nullptr;
    std::unique_ptr<QSignalSpy> audio;
    std::unique_ptr<QSignalSpy> video;
    if (auto* track = qobject_cast<TAudioTrackWidget*>(target)) {
        audio = std::make_unique<QSignalSpy>(track, &TAudioTrackWidget::sigPlayMedia);
        spy = audio.get();
        // sendEvent returns after the handler has run, so the spy's count is final by the time
        // this function returns and no waiting is needed.
        QCoreApplication::sendEvent(track, &enter);
        QCoreApplication::sendEvent(track, &event);
    } else {
        auto* render = qobject_cast<libplayer::TRenderWidget*>(target);
        video = std::make_unique<QSignalSpy>(render, &libplayer::TRenderWidget::sigPlayMedia);
        spy = video.get();
        // The picture is drawn by the renderer's own widget, so the events go there and not to the
        // render widget. The signal is still expected from the render widget, which makes the path
        // between the two part of the test.
        QCoreApplication::sendEvent(render->GetRenderer()->widget(), &enter);
        QCoreApplication::sendEvent(render->GetRenderer()->widget(), &event);
    }
    return enter.isAccepted() && spy->count() == 1;
}

// A single click takes effect only after a delay that leaves room for a double click. A test that
// expects no pause must wait past that delay, or it would pass before a wrong pause had a chance
// to happen. The extra 200 ms allow for a late timer.
void WaitPastClickCheck()
{
    QTest::qWait(TVideoPlayerWidget::kClickCheckMs + 200);
}

} // namespace

// Each test builds its own host, so no player state passes from one test to the next. A test and
// its _data slot are tied by name alone and must be renamed together.
class TestPlayerWidgets : public QObject
{
    Q_OBJECT
private slots:
    void audioDurationShowsAtLeastOneSecond_data();
    void audioDurationShowsAtLeastOneSecond();
    void audioPositionBeforeADuration();
    void audioSeekNotAllowed();
    void audioSeekAllowed();
    void minimalStyleShowsLoadFailed_data();
    void minimalStyleShowsLoadFailed();
    void prevNextConnectedOnce_data();
    void prevNextConnectedOnce();
    void audioPlayStateReachesTheAnimation();
    void animationStates();
    void animationPictureKeepsItsSize();
    void animationShapes();
    void drops_data();
    void drops();
    void videoDoubleClickTogglesFullScreenWithoutPausing();
    void videoSingleClickPausesAndThePauseButtonResumes();
    void videoClicksThatDoNotPause_data();
    void videoClicksThatDoNotPause();
    void videoMinimalStyleNeverSlidesTheBarIn();
    void videoResizeWhileHiddenParksTheBar();
    void videoToolBarHidesAfterItsDelay();
};

void TestPlayerWidgets::audioDurationShowsAtLeastOneSecond_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("shown");
    // Zero and negative durations are both raised to one second, while 60 passes unchanged. A
    // duration of at least one second also keeps the position's share of it well defined.
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:01");
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("00:00:01");
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("00:01:00");
}

void TestPlayerWidgets::audioDurationShowsAtLeastOneSecond()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, shown);
    THost<TAudioPlayerWidget> host(0);
    host.widget->SetDuration(seconds);
    QCOMPARE(host.widget->GetToolBar()->findChild<QLabel*>(QStringLiteral("LabelTotalTime"))->text(), shown);
    // Seeks are ignored while the controls are disabled, so they must be enabled before the
    // progress is moved.
    host.widget->SetControlsEnabled(true);
    QSignalSpy seeks(host.widget.get(), &TAudioPlayerWidget::playerSeekTo);
    // Moving to the very end asks for the full duration in milliseconds, which shows that the
    // raised value is stored and not merely displayed: 0 seconds gives 1000, and 60 seconds gives
    // 60000.
    host.widget->OnCurrentProgressChanged(1.0);
    QCOMPARE(seeks.at(0).at(0).toLongLong(), qMax<qint64>(1, seconds) * 1000);
}

void TestPlayerWidgets::audioPositionBeforeADuration()
{
    THost<TAudioPlayerWidget> host(0);
    // Without a duration there is nothing to divide by, so the bar must stay at its start value,
    // which is 100 and not 0.
    host.widget->SetPosition(5000);
    auto* progress = host.widget->GetToolBar()->findChild<libplayer::TProgress*>();
    QCOMPARE(progress->value(), 100);
    host.widget->SetDuration(10);
    // Positions are in milliseconds and durations in seconds: 5000 ms of 10 s is one half, which
    // puts the bar at 1050, that is 950 above its start value. Position 0 then brings it back to
    // 100.
    host.widget->SetPosition(5000);
    QCOMPARE(progress->value(), 1050);
    host.widget->SetPosition(0);
    QCOMPARE(progress->value(), 100);
}

// The controls are left disabled here, while duration and position are set, so that a missing
// duration cannot be the reason why no seek comes.
void TestPlayerWidgets::audioSeekNotAllowed()
{
    THost<TAudioPlayerWidget> host(0);
    host.widget->SetDuration(100);
    host.widget->SetPosition(10000);
    QSignalSpy seeks(host.widget.get(), &TAudioPlayerWidget::playerSeekTo);
    auto* progress = host.widget->GetToolBar()->findChild<libplayer::TProgress*>();
    const QPoint middle(progress->width() / 2, progress->height() / 2);
    // The seek is tried in two ways, with the mouse on the bar and by calling the handler
    // directly. The handler has to refuse by itself, without relying on a disabled bar to stop the
    // mouse.
    QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier, middle);
    host.widget->OnCurrentProgressChanged(0.5);
    QCOMPARE(seeks.count(), 0);
    // A refused seek must leave the animation alone too: no picture drawn and no timer started.
    QVERIFY(host.widget->GetTrackWidget()->GetBars().isEmpty());
    QVERIFY(!host.widget->GetTrackWidget()->IsRunning());
}

void TestPlayerWidgets::audioSeekAllowed()
{
    THost<TAudioPlayerWidget> host(0);
    host.widget->SetControlsEnabled(true);
    host.widget->SetDuration(100);
    host.widget->SetPosition(10000);
    QSignalSpy seeks(host.widget.get(), &TAudioPlayerWidget::playerSeekTo);
    // The same seek handler has two outcomes for the animation, depending on whether the media
    // plays, so the paused case is set up first and the playing case after it.
    host.widget->SetPlaying(false);
    host.widget->OnCurrentProgressChanged(0.25);
    // A quarter of 100 seconds, in milliseconds.
    QCOMPARE(seeks.at(0).at(0).toLongLong(), 25000);
    // Paused: one new picture, frozen.
    QVERIFY(host.widget->GetTrackWidget()->GetBars().size() >= 109);
    QVERIFY(!host.widget->GetTrackWidget()->IsRunning());
    host.widget->SetPlaying(true);
    host.widget->OnCurrentProgressChanged(0.5);
    // While playing, a seek empties the bars and keeps the animation running, whereas the paused
    // seek above left a drawn picture standing.
    QVERIFY(host.widget->GetTrackWidget()->IsRunning());
    QVERIFY(host.widget->GetTrackWidget()->GetBars().isEmpty());
}

// Mode 0 builds the audio widget and mode 1 the video widget. In style 2 the fixed text replaces
// whatever message was passed in; the rows with styles 0 and 1 show the message itself.
void TestPlayerWidgets::minimalStyleShowsLoadFailed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("uiStyle");
    QTest::addColumn<QString>("shown");
    QTest::newRow("audio minimal") << 0 << 2 << QStringLiteral("Load Failed");
    QTest::newRow("video minimal") << 1 << 2 << QStringLiteral("Load Failed");
    QTest::newRow("audio normal") << 0 << 0 << QStringLiteral("broken");
    QTest::newRow("video compact") << 1 << 1 << QStringLiteral("broken");
}

void TestPlayerWidgets::minimalStyleShowsLoadFailed()
{
    QFETCH(int, mode);
    QFETCH(int, uiStyle);
    QFETCH(QString, shown);
    // The hosts are declared outside the branches because the plain pointers below point into them
    // and are used until the end of the test.
    std::unique_ptr<THost<TAudioPlayerWidget>> audio;
    std::unique_ptr<THost<TVideoPlayerWidget>> video;
    libplayer::TBasePlayerInterface* widget = nullptr;
    TToolBar* bar = nullptr;
    libplayer::TLoadingWidget* loading = nullptr;
    if (mode == 0) {
        audio = std::make_unique<THost<TAudioPlayerWidget>>(uiStyle);
        widget = audio->widget.get();
        bar = audio->widget->GetToolBar();
        loading = audio->widget->GetLoadingWidget();
    } else {
        video = std::make_unique<THost<TVideoPlayerWidget>>(uiStyle);
        widget = video->widget.get();
        bar = video->widget->GetToolBar();
        loading = video->widget->GetLoadingWidget();
    }
    // isHidden tells whether the bar itself was hidden, whatever the state of its parents, so it
    // separates style 2 from the others reliably.
    QCOMPARE(bar->isHidden(), uiStyle == 2);
    widget->ShowError(QStringLiteral("broken"));
    QCOMPARE(LoadingText(loading), shown);
    QVERIFY(!loading->isHidden());
    const QRect frame = widget->GetFrame()->rect();
    // Only the horizontal centre is compared; the vertical place of the message is left open.
    QCOMPARE(loading->geometry().center().x(), frame.center().x());
}

void TestPlayerWidgets::prevNextConnectedOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("audio") << 0;
    QTest::newRow("video") << 1;
}

void TestPlayerWidgets::prevNextConnectedOnce()
{
    QFETCH(int, mode);
    std::unique_ptr<THost<TAudioPlayerWidget>> audio;
    std::unique_ptr<THost<TVideoPlayerWidget>> video;
    libplayer::TBasePlayerInterface* widget = nullptr;
    TToolBar* bar = nullptr;
    if (mode == 0) {
        audio = std::make_unique<THost<TAudioPlayerWidget>>(0);
        widget = audio->widget.get();
        bar = audio->widget->GetToolBar();
    } else {
        video = std::make_unique<THost<TVideoPlayerWidget>>(0);
        widget = video->widget.get();
        bar = video->widget->GetToolBar();
    }
    QSignalSpy prevs(widget, &libplayer::TBasePlayerInterface::prev);
    QSignalSpy nexts(widget, &libplayer::TBasePlayerInterface::next);
    // Enabling twice in a row is the point of the test. If the second call connected the buttons
    // again, one click would emit the signal twice and the counts below would be 2.
    widget->EnablePrevNext(true);
    widget->EnablePrevNext(true);
    bar->findChild<QPushButton*>(QStringLiteral("ButtonPrev"))->click();
    bar->findChild<QPushButton*>(QStringLiteral("ButtonNext"))->click();
    QCOMPARE(prevs.count(), 1);
    QCOMPARE(nexts.count(), 1);
    widget->EnablePrevNext(false);
    // After disabling, a click has to be without effect, so the count stays at the 1 from before.
    bar->findChild<QPushButton*>(QStringLiteral("ButtonPrev"))->click();
    QCOMPARE(prevs.count(), 1);
}

// Two setters are told apart here. SetPlayingState reports what the player is already doing and
// emits nothing, while TogglePlay acts for the user and emits playStateChanged.
void TestPlayerWidgets::audioPlayStateReachesTheAnimation()
{
    THost<TAudioPlayerWidget> host(0);
    QSignalSpy states(host.widget.get(), &TAudioPlayerWidget::playStateChanged);
    host.widget->SetPlaying(false); // controls disabled: nothing
    QCOMPARE(states.count(), 0);
    host.widget->SetControlsEnabled(true);
    host.widget->SetPlayingState(true);
    QVERIFY(host.widget->GetTrackWidget()->IsRunning());
    host.widget->TogglePlay();
    // The count is 1 and not 2, which shows that the SetPlayingState call above emitted no signal.
    // If it did, a state report from the player could come back to it as a new request.
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).toBool(), false);
    QVERIFY(!host.widget->GetTrackWidget()->IsRunning());
    host.widget->TogglePlay();
    QCOMPARE(states.at(1).at(0).toBool(), true);
    QVERIFY(host.widget->GetTrackWidget()->IsRunning());
    // A reported stop also clears the bars, unlike a pause, which leaves the picture where it
    // stands.
    host.widget->SetPlayingState(false);
    QVERIFY(!host.widget->GetTrackWidget()->IsRunning());
    QVERIFY(host.widget->GetTrackWidget()->GetBars().isEmpty());
}

// Walks through the states by number: 3 draws one still picture, 1 runs, 0 freezes the picture and
// its offset, and 2 empties the bars and returns the offset to 0. Any other number, such as 7,
// must change nothing.
void TestPlayerWidgets::animationStates()
{
    TAudioTrackWidget track(nullptr, 0);
    track.SetState(3);
    QVERIFY(!track.IsRunning());
    QVERIFY(track.GetBars().size() >= 109);
    QCOMPARE(track.GetOffset(), 0);
    // The ticks are called directly, so no real time passes. The eighth brings the offset back to
    // 0 with a new picture, and the remaining five move it to 5.
    for (int i = 0; i < 13; ++i)
        track.OnTimeout();
    QCOMPARE(track.GetOffset(), 5); // redrawn once at the eighth tick
    QVERIFY(track.GetBars().size() >= 109);
    const QList<int> bars = track.GetBars();
    // No event loop runs between starting and stopping, so the timer cannot fire in between and
    // the bars and offset can be compared exactly.
    track.SetState(1);
    QVERIFY(track.IsRunning());
    track.SetState(0);
    QVERIFY(!track.IsRunning());
    QCOMPARE(track.GetBars(), bars);
    QCOMPARE(track.GetOffset(), 5);
    track.SetState(7); // unknown: nothing
    QCOMPARE(track.GetBars(), bars);
    track.SetState(2);
    QVERIFY(track.GetBars().isEmpty());
    QCOMPARE(track.GetOffset(), 0);
    // Repeated many times so that the lower bound on the number of bars is tested on many new
    // pictures and not on a single lucky one.
    for (int i = 0; i < 50; ++i) {
        track.onChangeTrack();
        QVERIFY(track.GetBars().size() >= 109);
    }
}

// The picture is drawn at a fixed size of its own. Neither resizing the widget nor drawing a new
// picture may change it.
void TestPlayerWidgets::animationPictureKeepsItsSize()
{
    QWidget parent;
    TAudioTrackWidget track(&parent, 0);
    QCOMPARE(track.GetPictureSize(), QSize(808, 300));
    track.resize(300, 120);
    track.SetState(3);
    QCOMPARE(track.GetPictureSize(), QSize(808, 300));
}

void TestPlayerWidgets::animationShapes()
{
    TAudioTrackWidget normal(nullptr, 0);
    TAudioTrackWidget minimal(nullptr, 2);
    // The expected number of bars for shapes 0 to 3, the same in both styles. Shape 4 lies just
    // past the last one and has to give an empty list.
    const int counts[] = {33, 33, 20, 20};
    for (int kind = 0; kind < 4; ++kind) {
        const QList<int> run = normal.MakeShape(kind);
        QCOMPARE(run.size(), counts[kind]);
        for (int value : run)
            QVERIFY(value >= 0);
        QCOMPARE(minimal.MakeShape(kind).size(), counts[kind]);
    }
    QVERIFY(normal.MakeShape(4).isEmpty());
}

// The last two columns say whether the audio and the video widget should take the drop. Suffixes
// are compared whole and without regard to case, so flac is audio and fla is video. In the file
// names, a trailing slash asks for a folder and a leading exclamation mark for a file that is not
// created.
void TestPlayerWidgets::drops_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("video");
    QTest::newRow("FLAC mixed case") << QStringList{QStringLiteral("a.FlAc")} << false << true << false;
    QTest::newRow("FLA mixed case") << QStringList{QStringLiteral("b.fLa")} << false << false << true;
    QTest::newRow("rm") << QStringList{QStringLiteral("c.rm")} << false << false << true;
    QTest::newRow("mp3") << QStringList{QStringLiteral("d.mp3")} << false << true << false;
    // The suffix p4 is the end of mp4, so a search for it inside a joined list of suffixes would
    // wrongly find it.
    QTest::newRow("part of a suffix: p4") << QStringList{QStringLiteral("x.p4")} << false << false << false;
    QTest::newRow("part of a suffix: a") << QStringList{QStringLiteral("x.a")} << false << false << false;
    QTest::newRow("no suffix") << QStringList{QStringLiteral("plain")} << false << false << false;
    QTest::newRow("two files") << QStringList{QStringLiteral("e.mp3"), QStringLiteral("f.mp4")} << false << false
                               << false;
    QTest::newRow("a folder") << QStringList{QStringLiteral("folder.mp3/")} << false << false << false;
    QTest::newRow("a missing file") << QStringList{QStringLiteral("!gone.mp4")} << false << false << false;
    QTest::newRow("non-local URL") << QStringList{QStringLiteral("g.mp4")} << true << false << false;
}

void TestPlayerWidgets::drops()
{
    QFETCH(QStringList, files);
    QFETCH(bool, remote);
    QFETCH(bool, audio);
    QFETCH(bool, video);
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const QString& name : files) {
        if (remote) {
            urls << QUrl(QStringLiteral("http://127.0.0.1:9/") + name);
            continue;
        }
        QString path = dir.filePath(name);
        if (name.endsWith(QLatin1Char('/'))) {
            // The folder is made first and the slash then cut off, so the URL looks like a normal
            // mp3 file and only a look at the disk can tell it is a folder.
            QDir().mkpath(path);
            path.chop(1);
        } else if (name.startsWith(QLatin1Char('!'))) {
            path = dir.filePath(name.mid(1));
        } else {
            // The file stays empty, so a drop is accepted by its name and existence, before its
            // content matters.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        urls << QUrl::fromLocalFile(path);
    }
    THost<TAudioPlayerWidget> audioHost(0);
    THost<TVideoPlayerWidget> videoHost(0);
    // Drop counts the signal of the inner widget, and this spy counts the one of the player
    // widget, so the forwarding from one to the other is checked as well.
    QSignalSpy audioPlays(audioHost.widget.get(), &TAudioPlayerWidget::sigPlayMedia);
    QCOMPARE(Drop(audioHost.widget->GetTrackWidget(), urls), audio);
    QCOMPARE(audioPlays.count(), audio ? 1 : 0);
    QSignalSpy videoPlays(videoHost.widget.get(), &TVideoPlayerWidget::sigPlayMedia);
    QCOMPARE(Drop(videoHost.widget->GetRenderWidget(), urls), video);
    QCOMPARE(videoPlays.count(), video ? 1 : 0);
    // The second argument carries the file name with its case unchanged, for example a.FlAc.
    if (audio)
        QCOMPARE(audioPlays.at(0).at(1).toString(), files.first());
}

void TestPlayerWidgets::videoDoubleClickTogglesFullScreenWithoutPausing()
{
    THost<TVideoPlayerWidget> host(0);
    host.widget->SetControlsEnabled(true);
    host.widget->SetPlayingState(true);
    QSignalSpy states(host.widget.get(), &TVideoPlayerWidget::playStateChanged);
    QSignalSpy full(host.widget.get(), &TVideoPlayerWidget::fullScreen);
    QSignalSpy normal(host.widget.get(), &TVideoPlayerWidget::normal);
    QWidget* render = host.widget->GetRenderWidget();
    const QPoint at(100, 100);
    // The first press and release look like a single click and start the delayed check. The double
    // click that follows has to cancel it, or the video would pause each time full screen is
    // toggled.
    QTest::mousePress(render, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(render, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(render, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(full.count(), 1);
    WaitPastClickCheck();
    QCOMPARE(states.count(), 0);
    QVERIFY(host.widget->GetPauseButton()->isHidden());
    // The second double click has to emit normal instead of fullScreen, so the widget remembers
    // which of the two it asked for last.
    QTest::mousePress(render, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(render, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(normal.count(), 1);
    WaitPastClickCheck();
    QCOMPARE(states.count(), 0);
}

void TestPlayerWidgets::videoSingleClickPausesAndThePauseButtonResumes()
{
    THost<TVideoPlayerWidget> host(0);
    host.widget->SetControlsEnabled(true);
    host.widget->SetPlayingState(true);
    QSignalSpy states(host.widget.get(), &TVideoPlayerWidget::playStateChanged);
    QTest::mouseClick(host.widget->GetRenderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The pause comes only when the click check has run out, so the count is polled instead of
    // being compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(states.count(), 1, 5000);
    QCOMPARE(states.at(0).at(0).toBool(), false);
    QPushButton* pause = host.widget->GetPauseButton();
    QVERIFY(!pause->isHidden());
    QCOMPARE(pause->geometry().center(), host.widget->GetFrame()->rect().center());
    QVERIFY(!host.widget->GetToolBar()->IsPlayingShown());
    // The pause button is not subject to the click delay: the new state is reported before click
    // returns.
    pause->click();
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(1).at(0).toBool(), true);
    QVERIFY(pause->isHidden());
    QVERIFY(host.widget->GetToolBar()->IsPlayingShown());
}

void TestPlayerWidgets::videoClicksThatDoNotPause_data()
{
    QTest::addColumn<bool>("inTheBand");
    QTest::addColumn<bool>("paused");
    QTest::newRow("in the tool bar's band") << true << false;
    QTest::newRow("while paused") << false << true;
}

void TestPlayerWidgets::videoClicksThatDoNotPause()
{
    QFETCH(bool, inTheBand);
    QFETCH(bool, paused);
    THost<TVideoPlayerWidget> host(0);
    host.widget->SetControlsEnabled(true);
    host.widget->SetPlayingState(true);
    // Paused before the spy is created, so the signal from this call is not counted against the
    // click.
    if (paused)
        host.widget->SetPlaying(false);
    QSignalSpy states(host.widget.get(), &TVideoPlayerWidget::playStateChanged);
    QWidget* render = host.widget->GetRenderWidget();
    // Five pixels above the lower edge is within the strip that belongs to the tool bar; 100
    // pixels from the top is well clear of it.
    const QPoint at(100, inTheBand ? render->height() - 5 : 100);
    QTest::mouseClick(render, Qt::LeftButton, Qt::NoModifier, at);
    WaitPastClickCheck();
    QCOMPARE(states.count(), 0);
}

void TestPlayerWidgets::videoMinimalStyleNeverSlidesTheBarIn()
{
    THost<TVideoPlayerWidget> host(2);
    TToolBar* bar = host.widget->GetToolBar();
    QVERIFY(bar->isHidden());
    host.widget->SetControlsEnabled(true);
    host.widget->SetPlayingState(true);
    // Two different points, so that the second event is a real movement and not a repeat of the
    // first.
    QTest::mouseMove(host.widget->GetRenderWidget(), QPoint(50, 50));
    QTest::mouseMove(host.widget->GetRenderWidget(), QPoint(60, 60));
    QVERIFY(bar->isHidden());
    // In the minimal style there is no timer at all under the widget, so nothing can bring the bar
    // in later.
    QVERIFY(!host.widget->findChild<QTimer*>());
}

void TestPlayerWidgets::videoResizeWhileHiddenParksTheBar()
{
    THost<TVideoPlayerWidget> host(0);
    TToolBar* bar = host.widget->GetToolBar();
    bar->hide();
    host.window.resize(500, 300);
    QTRY_COMPARE(host.widget->GetFrame()->size(), QSize(500, 300));
    // The frame covers rows 0 to 299, so a top of 300 puts the bar just below its visible edge,
    // ready to slide in from there. The layout may reach the new size with a delay, hence the
    // polling.
    QTRY_COMPARE(bar->geometry().top(), 300);
    QCOMPARE(bar->geometry().left(), 0);
    QCOMPARE(bar->geometry().width(), 500);
    QVERIFY(bar->isHidden());
}

void TestPlayerWidgets::videoToolBarHidesAfterItsDelay()
{
    THost<TVideoPlayerWidget> host(0);
    host.widget->SetControlsEnabled(true);
    host.widget->SetPlayingState(true);
    TToolBar* bar = host.widget->GetToolBar();
    QVERIFY(!bar->isHidden());
    // The bar counts as hidden only after the delay and the slide have both ended; three more
    // seconds allow for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), TVideoPlayerWidget::kHideDelayMs + TVideoPlayerWidget::kSlideMs + 3000);
    QTest::mouseMove(host.widget->GetRenderWidget(), QPoint(50, 50));
    // Checked straight after the movement: the bar has to be shown at the start of its slide in,
    // not at the end.
    QVERIFY(!bar->isHidden());
}

// Widgets need an application object and an event loop, which this macro sets up.
QTEST_MAIN(TestPlayerWidgets)
#include "TestPlayerWidgets.moc"
