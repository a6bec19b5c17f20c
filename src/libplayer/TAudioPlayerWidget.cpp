/*
 * Joins the audio player's animation, tool bar and loading widget into one screen and carries
 * messages both ways. User actions come from the tool bar, change the animation and leave as
 * signals; a change of play state is also sent to the host's receivers. Playback reports arrive
 * through the setters and are shown on the same widgets. Both create steps must run before the
 * layout and connect steps, which use the widgets at once. The duration kept here turns positions
 * into fractions and fractions back into seek times.
 */
#include "libplayer/TAudioPlayerWidget.h"

#include "libplayer/EPlayerMode.h"
#include "libplayer/IMediaPlayer.h"
#include "libplayer/TAudioTrackWidget.h"
#include "libplayer/TCallbackMsgManage.h"
#include "libplayer/TLoadingWidget.h"
#include "libplayer/TPlayerProgress.h"
#include "libplayer/TToolBar.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace libplayer {

TAudioPlayerWidget::TAudioPlayerWidget(QWidget* parent, int uiStyle) : TBasePlayerInterface(parent, uiStyle, EPM_Audio)
{
}

void TAudioPlayerWidget::CreateWidgets()
{
    m_track = new TAudioTrackWidget(GetFrame(), GetUiStyle());
    m_loading = new TLoadingWidget(GetFrame());
    m_loading->ShowState(QString(), false);
}

void TAudioPlayerWidget::CreateToolBar()
{
    m_toolBar = new TToolBar(GetFrame(), GetUiStyle(), 0);
    m_toolBar->ShowFullScreenButton(false);
    // The bar is only hidden, not left out, because the other methods call it whatever the style.
    if (GetUiStyle() == 2)
        m_toolBar->hide();
}

void TAudioPlayerWidget::LayoutWidgets()
{
    GetFrameLayout()->addWidget(m_track);
    GetFrameLayout()->addWidget(m_toolBar);
    // Both widgets are watched so that a key press on either one reaches the tool bar's key
    // handling.
    m_track->installEventFilter(this);
    m_toolBar->installEventFilter(this);
}

void TAudioPlayerWidget::ConnectSignals()
{
    connect(m_toolBar, &TToolBar::PlayStateChanged, this, &TAudioPlayerWidget::OnToolBarPlayState);
    connect(m_toolBar, &TToolBar::MuteStateChanged, this, &TBasePlayerInterface::muteStateChaged);
    connect(m_toolBar, &TToolBar::VolumeChanged, this, &TBasePlayerInterface::volumeChanged);
    connect(m_toolBar, &TToolBar::CurrentProgressChanged, this, &TAudioPlayerWidget::OnCurrentProgressChanged);
    EnablePrevNext(true);
    connect(m_track, &TAudioTrackWidget::sigPlayMedia, this, &TBasePlayerInterface::sigPlayMedia);
}

// A user's pause freezes the animation with its bars in place, unlike SetPlayingState, which
// blanks it when the media ends or fails.
void TAudioPlayerWidget::OnToolBarPlayState(bool playing)
{
    m_track->SetState(playing ? 1 : 0);
    TCallbackMsgManage::Instance()->Notify(ENT_Play_State_Change, playing ? 1 : 0, EPM_Audio);
    emit playStateChanged(playing);
}

void TAudioPlayerWidget::SetPosition(qint64 positionMs)
{
    m_toolBar->SetCurrentProgress(TPlayerProgress::Fraction(positionMs, m_duration));
}

void TAudioPlayerWidget::SetDuration(qint64 durationSeconds)
{
    // The shown duration is kept, in seconds, rather than the reported one, so that the slider and
    // later seeks use the same length as the label.
    m_duration = double(TPlayerProgress::ShownDuration(durationSeconds));
    m_toolBar->SetDuration(qint64(m_duration));
}

void TAudioPlayerWidget::SetPlayingState(bool started)
{
    m_track->SetState(started ? 1 : 2);
    m_toolBar->SetPlayButtons(started);
}

void TAudioPlayerWidget::SetPrevEnabled(bool enabled)
{
    m_toolBar->SetPrevEnabled(enabled);
}

void TAudioPlayerWidget::SetNextEnabled(bool enabled)
{
    m_toolBar->SetNextEnabled(enabled);
}

void TAudioPlayerWidget::EnablePrevNext(bool enabled)
{
    if (!enabled)
        m_track->SetState(2);
    TPlayerProgress::ConnectPrevNext(m_toolBar, this, enabled);
}

void TAudioPlayerWidget::ShowLoading(bool loading)
{
    m_loading->ShowState(QString(), loading);
    // Centring comes after ShowState because it uses the size the loading widget has at that
    // moment.
    CentreLoading();
}

void TAudioPlayerWidget::ShowError(const QString& text)
{
    m_loading->ShowState(GetUiStyle() == 2 ? tr("Load Failed") : text, false);
    CentreLoading();
}

// Works in the frame's coordinates. For a track of 800 by 600 at 0,0 and a loading widget of 100
// by 40, the corner lands at 350,280.
void TAudioPlayerWidget::CentreLoading()
{
    const QRect track = m_track->geometry();
    m_loading->move(track.left() + track.width() / 2 - m_loading->width() / 2,
                    track.top() + track.height() / 2 - m_loading->height() / 2);
}

void TAudioPlayerWidget::SetControlsEnabled(bool enabled)
{
    m_toolBar->SetControlsEnabled(enabled);
    m_seekAllowed = enabled;
}

void TAudioPlayerWidget::TogglePlay()
{
    m_toolBar->TogglePlay();
}

void TAudioPlayerWidget::SetPlaying(bool play)
{
    m_toolBar->SetPlaying(play);
}

// Progress is a fraction of the duration, and the seek goes out in milliseconds: 0.25 of 200
// seconds gives 50000. It is ignored while the controls are disabled.
void TAudioPlayerWidget::OnCurrentProgressChanged(double Progress)
{
    if (!m_seekAllowed)
        return;
    if (m_toolBar->IsPlayingShown()) {
        // State 2 throws the old bars away and state 1 starts the timer again, so the animation
        // begins afresh at the new place. When paused, state 3 draws one new still picture
        // instead.
        m_track->SetState(2);
        m_track->SetState(1);
    } else {
        m_track->SetState(3);
    }
    emit playerSeekTo(qlonglong(m_duration * Progress * 1000));
}

bool TAudioPlayerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        m_toolBar->HandleKeyPress(static_cast<QKeyEvent*>(event));
    // The key is not consumed: the base filter returns false, so the watched widget still receives
    // it.
    return TBasePlayerInterface::eventFilter(watched, event);
}

} // namespace libplayer
