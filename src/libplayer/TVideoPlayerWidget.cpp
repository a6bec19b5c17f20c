/*
 * Runs the video player's screen: the picture, a tool bar that slides over it, a large pause
 * button and a loading display. LayoutWidgets needs the widgets made by CreateWidgets and
 * CreateToolBar, and ConnectSignals needs the animations made by LayoutWidgets, so the setup has
 * to keep that order. Afterwards eventFilter turns mouse, key and resize events into sliding,
 * pausing and full-screen changes, and the tool bar's signals leave as signals of the base class.
 * Progress passes between the bar and this class as a fraction of the duration.
 */
#include "libplayer/TVideoPlayerWidget.h"

#include "libplayer/EPlayerMode.h"
#include "libplayer/TLoadingWidget.h"
#include "libplayer/TPlayerProgress.h"
#include "libplayer/TRenderWidget.h"
#include "libplayer/TToolBar.h"
#include "libplayer/av/VideoRenderer.h"

#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace libplayer {

TVideoPlayerWidget::TVideoPlayerWidget(QWidget* parent, int uiStyle) : TBasePlayerInterface(parent, uiStyle, EPM_Video)
{
}

void TVideoPlayerWidget::CreateWidgets()
{
    m_render = new TRenderWidget(GetFrame());
    m_pauseButton = new QPushButton(GetFrame());
    m_loading = new TLoadingWidget(GetFrame());
}

void TVideoPlayerWidget::CreateToolBar()
{
    m_toolBar = new TToolBar(GetFrame(), GetUiStyle(), 1);
    // Style 2 keeps the bar hidden for good: ShowToolBar returns early for it, and the mouse move
    // branch of eventFilter skips it too.
    if (GetUiStyle() == 2)
        m_toolBar->hide();
}

void TVideoPlayerWidget::LayoutWidgets()
{
    QWidget* surface = m_render->GetRenderer()->widget();
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setSpacing(0);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the free height and so pushes the bar to the bottom of the picture. Adding
    // the bar to this layout also makes the surface its parent, which is why eventFilter maps its
    // position to the frame.
    surfaceLayout->addStretch();
    surfaceLayout->addWidget(m_toolBar);
    GetFrameLayout()->addWidget(m_render);
    m_loading->ShowState(QString(), false);
    m_pauseButton->hide();
    m_pauseButton->setObjectName(QStringLiteral("PauseBtn"));
    // Without a focus policy a click on the button leaves the keyboard focus where it was.
    m_pauseButton->setFocusPolicy(Qt::NoFocus);
    m_pauseButton->setFixedSize(102, 102);
    m_pauseButton->setCursor(Qt::PointingHandCursor);
    for (QWidget* w : {static_cast<QWidget*>(m_render), static_cast<QWidget*>(m_toolBar), surface}) {
        w->installEventFilter(this);
        // Without tracking, Qt sends move events only while a button is held, and the bar would
        // not appear on plain movement.
        w->setMouseTracking(true);
    }
    m_hideAnimation = new QPropertyAnimation(m_toolBar, "geometry", this);
    m_hideAnimation->setDuration(kSlideMs);
    m_showAnimation = new QPropertyAnimation(m_toolBar, "geometry", this);
    m_showAnimation->setDuration(kSlideMs);
}

void TVideoPlayerWidget::ConnectSignals()
{
    connect(m_toolBar, &TToolBar::PlayStateChanged, this, &TVideoPlayerWidget::SetPlayState);
    connect(m_toolBar, &TToolBar::MuteStateChanged, this, &TBasePlayerInterface::muteStateChaged);
    connect(m_toolBar, &TToolBar::VolumeChanged, this, &TBasePlayerInterface::volumeChanged);
    connect(m_toolBar, &TToolBar::FullScreenChanged, this, &TVideoPlayerWidget::OnFullScreenChanged);
    connect(m_toolBar, &TToolBar::CurrentProgressChanged, this, &TVideoPlayerWidget::OnCurrentProgressChanged);
    // The signal comes only when a slide reaches its end, so a hide slide stopped early by
    // HandleResize leaves the bar visible.
    connect(m_hideAnimation, &QPropertyAnimation::finished, m_toolBar, &QWidget::hide);
    connect(m_pauseButton, &QPushButton::clicked, this, &TVideoPlayerWidget::OnChangePlayState);
    EnablePrevNext(true);
    connect(m_render, &TRenderWidget::sigPlayMedia, this, &TBasePlayerInterface::sigPlayMedia);
}

void TVideoPlayerWidget::SetPosition(qint64 positionMs)
{
    m_toolBar->SetCurrentProgress(TPlayerProgress::Fraction(positionMs, m_duration));
}

void TVideoPlayerWidget::SetDuration(qint64 durationSeconds)
{
    m_duration = double(TPlayerProgress::ShownDuration(durationSeconds));
    m_toolBar->SetDuration(qint64(m_duration));
}

void TVideoPlayerWidget::SetPlayingState(bool started)
{
    ShowToolBar(true);
    m_toolBar->SetPlayButtons(started);
}

AV::VideoRenderer* TVideoPlayerWidget::GetRenderer()
{
    // The check lets this be called before CreateWidgets has made the render widget.
    return m_render ? m_render->GetRenderer() : nullptr;
}

void TVideoPlayerWidget::SetPrevEnabled(bool enabled)
{
    m_toolBar->SetPrevEnabled(enabled);
}

void TVideoPlayerWidget::SetNextEnabled(bool enabled)
{
    m_toolBar->SetNextEnabled(enabled);
}

void TVideoPlayerWidget::EnablePrevNext(bool enabled)
{
    TPlayerProgress::ConnectPrevNext(m_toolBar, this, enabled);
}

void TVideoPlayerWidget::ShowLoading(bool loading)
{
    m_loading->ShowState(QString(), loading);
    m_pauseButton->hide();
    CenterWidget(m_loading);
}

void TVideoPlayerWidget::ShowError(const QString& text)
{
    m_loading->ShowState(GetUiStyle() == 2 ? tr("Load Failed") : text, false);
    CenterWidget(m_loading);
}

void TVideoPlayerWidget::SetControlsEnabled(bool enabled)
{
    m_toolBar->SetControlsEnabled(enabled);
}

void TVideoPlayerWidget::TogglePlay()
{
    m_toolBar->TogglePlay();
}

void TVideoPlayerWidget::SetPlaying(bool play)
{
    m_toolBar->SetPlaying(play);
}

void TVideoPlayerWidget::OnCurrentProgressChanged(double Progress)
{
    // The duration is in seconds and the signal carries milliseconds: a fraction of 0.25 in a
    // media of 200 s gives 50000.
    emit playerSeekTo(qlonglong(m_duration * Progress * 1000));
}

void TVideoPlayerWidget::SetPlayState(bool playing)
{
    // While the controls are disabled, neither the large button nor the play state signal follows
    // the request.
    if (!m_toolBar->ControlsEnabled())
        return;
    m_pauseButton->setVisible(!playing);
    CenterWidget(m_pauseButton);
    emit playStateChanged(playing);
}

void TVideoPlayerWidget::OnChangePlayState()
{
    if (m_toolBar->ControlsEnabled()) {
        m_pauseButton->hide();
        CenterWidget(m_pauseButton);
        emit playStateChanged(true);
    }
    m_toolBar->SetPlayButtons(true);
}

// Reached from the tool bar's signal and from a double click. Both store the state here, so the
// next double click toggles from the right one.
void TVideoPlayerWidget::OnFullScreenChanged(bool full)
{
    m_fullScreen = full;
    m_toolBar->SetFullScreenButton(full);
    if (full)
        emit fullScreen();
    else
        emit normal();
    // Centred after the signal, so that a size change made by a directly connected receiver is
    // already counted.
    CenterWidget(m_loading);
    CenterWidget(m_pauseButton);
}

void TVideoPlayerWidget::OnTimerTicked()
{
    const QRect from = m_toolBar->geometry();
    m_hideAnimation->setStartValue(from);
    m_hideAnimation->setEndValue(from.translated(0, kSlideDistance));
    m_hideAnimation->start();
}

// Runs kClickCheckMs after a press, so that a double click arriving meanwhile can cancel the
// pause. Only a playing media reacts; a click on a paused one does nothing here.
void TVideoPlayerWidget::OnMouseBtnClicked()
{
    if (m_doubleClickSeen)
        return;
    // The strip of the bar's height at the bottom does not count as picture: in a frame 480 high
    // with a bar of 40, clicks at y 0 to 439 pause.
    const QRect picture(GetFrame()->rect().topLeft(), GetFrame()->size() - QSize(0, m_toolBar->height()));
    if (picture.contains(m_clickPosition) && m_toolBar->IsPlayingShown()) {
        m_toolBar->SetPlayButtons(false);
        SetPlayState(false);
    }
}

void TVideoPlayerWidget::ShowToolBar(bool autoHide)
{
    if (GetUiStyle() == 2)
        return;
    if (!m_hideTimer) {
        m_hideTimer = new QTimer(this);
        connect(m_hideTimer, &QTimer::timeout, this, &TVideoPlayerWidget::OnTimerTicked);
    }
    // Each call starts the delay afresh, so the bar leaves only after a full delay without
    // movement. With autoHide false the timer stays stopped and the bar remains.
    m_hideTimer->stop();
    if (m_toolBar->isHidden()) {
        // A finished hide slide left the bar kSlideDistance below its place, so moving up by the
        // same distance brings it back.
        const QRect from = m_toolBar->geometry();
        m_showAnimation->setStartValue(from);
        m_showAnimation->setEndValue(from.translated(0, -kSlideDistance));
        m_toolBar->show();
        m_showAnimation->start();
    }
    if (autoHide) {
        m_hideTimer->setSingleShot(true);
        m_hideTimer->start(kHideDelayMs);
    }
}

// The filtered widgets each report positions in their own coordinates, so these are mapped to the
// frame. Events of other types, such as a resize, use the current cursor position.
QPoint TVideoPlayerWidget::FramePoint(QObject* watched, QEvent* event) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress))
        return widget->mapTo(GetFrame(), static_cast<QMouseEvent*>(event)->pos());
    return GetFrame()->mapFromGlobal(QCursor::pos());
}

bool TVideoPlayerWidget::eventFilter(QObject* watched, QEvent* event)
{
    const QPoint point = FramePoint(watched, event);
    const QRect bar(m_toolBar->mapTo(GetFrame(), QPoint(0, 0)), m_toolBar->size());
    const bool inside = bar.contains(point);
    if (event->type() == QEvent::MouseMove) {
        // While the large pause button shows, movement keeps the bar visible and returns before
        // ShowToolBar, so it starts no new hide delay.
        if (!m_pauseButton->isHidden()) {
            m_showAnimation->stop();
            if (GetUiStyle() != 2)
                m_toolBar->setVisible(true);
            return TBasePlayerInterface::eventFilter(watched, event);
        }
        // A pointer resting on the bar must not lose it, so the delay runs only when the pointer
        // is outside.
        ShowToolBar(!inside);
    }
    if (watched == m_render) {
        if (event->type() == QEvent::MouseButtonPress)
            m_clickPosition = point;
        HandleRenderEvent(event);
    }
    if (event->type() == QEvent::Resize)
        HandleResize(inside);
    return TBasePlayerInterface::eventFilter(watched, event);
}

void TVideoPlayerWidget::HandleRenderEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Qt sends this event in place of the second press, so the flag stays set until the next
        // single press clears it.
        m_doubleClickSeen = true;
        OnFullScreenChanged(!m_fullScreen);
        break;
    case QEvent::MouseButtonPress:
        m_doubleClickSeen = false;
        QTimer::singleShot(kClickCheckMs, this, &TVideoPlayerWidget::OnMouseBtnClicked);
        break;
    case QEvent::KeyPress:
        m_toolBar->HandleKeyPress(static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
}

void TVideoPlayerWidget::HandleResize(bool inside)
{
    // A running slide would go on setting a geometry worked out for the old size, so both slides
    // are cut short here.
    if (m_hideAnimation->state() == QAbstractAnimation::Running) {
        m_hideAnimation->stop();
        ShowToolBar(!inside);
    }
    if (m_showAnimation->state() == QAbstractAnimation::Running) {
        m_showAnimation->stop();
        m_toolBar->setVisible(true);
    }
    if (m_toolBar->isHidden()) {
        const QRect frame = GetFrame()->rect();
        // Parks the hidden bar just below the frame, ready for the next show slide: in a frame 480
        // high it waits at y 480 and slides up to 440.
        m_toolBar->setGeometry(frame.left(), frame.bottom() + 1, frame.width(), kSlideDistance);
    }
    CenterWidget(m_pauseButton);
    CenterWidget(m_loading);
}

void TVideoPlayerWidget::CenterWidget(QWidget* widget)
{
    // The centred widgets are in no layout, so this has to be repeated after size changes. A
    // button of 102 by 102 in a frame of 640 by 480 goes to (269, 189).
    const QRect frame = GetFrame()->rect();
    widget->setGeometry(frame.left() + frame.width() / 2 - widget->width() / 2,
                        frame.top() + frame.height() / 2 - widget->height() / 2, widget->width(), widget->height());
}

} // namespace libplayer
