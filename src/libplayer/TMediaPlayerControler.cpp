/*
 * Chooses the local or the network player for a media and links it to the widget. Widget requests
 * go straight to the wired player's slots, and that player's reports come back here to update the
 * widget. Durations are summed across reports, so that a media reported in several parts shows one
 * running position. Ends, failures, screen changes and previous or next requests go to the host
 * through the callback table.
 */
#include "libplayer/TMediaPlayerControler.h"

#include "libplayer/IMediaPlayer.h"
#include "libplayer/TBasePlayerInterface.h"
#include "libplayer/TCallbackMsgManage.h"
#include "libplayer/TLocalFileIO.h"
#include "libplayer/TLocalPlayer.h"
#include "libplayer/TNetworkFileIO.h"
#include "libplayer/TNetworkPlayer.h"

#include <QDebug>

namespace libplayer {

TMediaPlayerControler::TMediaPlayerControler(TBasePlayerInterface* widget, AV::AVPlayer* player)
    : TMediaPlayerControler(widget, new TLocalPlayer(new TLocalFileIO, player),
                            new TNetworkPlayer(new TNetworkFileIO, player))
{
}

// Takes ownership of both players: the destructor deletes them.
TMediaPlayerControler::TMediaPlayerControler(TBasePlayerInterface* widget, TIOPlayer* localPlayer,
                                             TIOPlayer* networkPlayer)
    : m_widget(widget), m_network(networkPlayer), m_local(localPlayer)
{
    ConnectWidget();
}

TMediaPlayerControler::~TMediaPlayerControler()
{
    delete m_local;
    delete m_network;
}

void TMediaPlayerControler::ConnectWidget()
{
    // These connections lead to this object, not to a player, so the disconnects in Wire leave
    // them in place.
    connect(m_widget, &TBasePlayerInterface::fullScreen, this, &TMediaPlayerControler::OnFullScreen);
    connect(m_widget, &TBasePlayerInterface::normal, this, &TMediaPlayerControler::OnShowNormal);
    connect(m_widget, &TBasePlayerInterface::prev, this, &TMediaPlayerControler::OnPrev);
    connect(m_widget, &TBasePlayerInterface::next, this, &TMediaPlayerControler::OnNext);
    connect(m_widget, &TBasePlayerInterface::sigPlayMedia, this, &TMediaPlayerControler::OnPlayDragMedia);
}

// Both players relay the reports of one engine, so with both connected a duration of 60000 would
// be added to m_durationSum twice. Connections are not checked for repeats, so pass true only for
// a player that is not connected at the time.
void TMediaPlayerControler::Wire(TIOPlayer* player, bool connected)
{
    if (!connected) {
        disconnect(m_widget, nullptr, player, nullptr);
        disconnect(player, nullptr, this, nullptr);
        return;
    }
    connect(m_widget, &TBasePlayerInterface::playStateChanged, player, &TIOPlayer::OnPlayStateChanged);
    connect(m_widget, &TBasePlayerInterface::muteStateChaged, player, &TIOPlayer::OnSetMediaMuteState);
    connect(m_widget, &TBasePlayerInterface::volumeChanged, player, &TIOPlayer::OnSetMediaVolume);
    connect(m_widget, &TBasePlayerInterface::playerSeekTo, player, &TIOPlayer::OnPlayerSeekTo);
    connect(player, &TIOPlayer::sigPositionChanged, this, &TMediaPlayerControler::OnMediaPositionChanged);
    connect(player, &TIOPlayer::sigDurationChanged, this, &TMediaPlayerControler::OnMediaDurationChanged);
    connect(player, &TIOPlayer::sigMediaStatusChanged, this, &TMediaPlayerControler::OnMediaStatusChanged);
    connect(player, &TIOPlayer::sigMediaIsLoading, this, &TMediaPlayerControler::OnMediaLoading);
    connect(player, &TIOPlayer::sigLoadingFinished, this, &TMediaPlayerControler::OnStarted);
    connect(player, &TIOPlayer::sigStarted, this, &TMediaPlayerControler::OnStarted);
    connect(player, &TIOPlayer::sigShowErrorInfo, this, &TMediaPlayerControler::OnShowErrorInfo);
}

void TMediaPlayerControler::UseLocalPlayer()
{
    Wire(m_network, false);
    Wire(m_local, true);
}

void TMediaPlayerControler::UseNetworkPlayer()
{
    Wire(m_network, true);
    Wire(m_local, false);
}

void TMediaPlayerControler::ResetShown()
{
    m_widget->SetPosition(0);
    m_widget->SetDuration(0);
}

bool TMediaPlayerControler::Play(const QString& filePath, const QString& strSavePath, const QString& key,
                                 const qint64& durationMs, const qint64& qFileSize)
{
    // The old player is stopped while m_current still points to it. m_playing stays true after an
    // end or an error, so this runs before the next item too.
    if (m_playing)
        Stop();
    qDebug() << "TMediaPlayerControler::Play"
             << "########:" << filePath << strSavePath << durationMs << qFileSize;
    m_durationOverride = durationMs;
    m_errorShown = false;
    m_lastDuration = 0;
    m_durationSum = 0;
    // Case is ignored, so a path starting with HTTPS goes to the network player. Rewiring happens
    // only on a change of player, since Wire would otherwise connect the same one twice.
    if (filePath.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        if (m_current != m_network) {
            m_current = m_network;
            UseNetworkPlayer();
        }
    } else if (m_current != m_local) {
        m_current = m_local;
        UseLocalPlayer();
        // Done only on the change to local playback; from one local file to the next the buttons
        // are left as they are.
        m_widget->SetNextEnabled(false);
        m_widget->SetPrevEnabled(false);
    }
    m_playing = true;
    // Comes last, because a local file is prepared within this call and its signals need the
    // wiring and the cleared counters.
    m_current->Play(filePath, strSavePath, key, qFileSize);
    return true;
}

void TMediaPlayerControler::Stop()
{
    m_playing = false;
    ResetShown();
    if (m_current)
        m_current->Stop();
    m_lastDuration = 0;
    m_durationSum = 0;
}

void TMediaPlayerControler::Pause()
{
    if (m_current)
        m_current->Pause();
}

void TMediaPlayerControler::OnMediaLoading()
{
    m_widget->EnablePrevNext(false);
    m_widget->SetControlsEnabled(false);
    m_widget->ShowLoading(true);
}

// Both sigLoadingFinished and sigStarted lead here, so each step must bear being repeated.
void TMediaPlayerControler::OnStarted()
{
    ResetShown();
    m_widget->EnablePrevNext(true);
    m_widget->SetControlsEnabled(true);
    m_widget->SetPlayingState(true);
    m_widget->ShowLoading(false);
}

void TMediaPlayerControler::OnMediaDurationChanged(qlonglong duration)
{
    // A positive length from the caller replaces the engine's on display only: 90500 is shown as
    // 90, the division dropping the rest. The counters below keep the engine's value.
    const qint64 shown = m_durationOverride > 0 ? m_durationOverride : duration;
    m_widget->SetDuration(shown / 1000);
    m_durationSum += duration;
    m_lastDuration = duration;
}

void TMediaPlayerControler::OnMediaPositionChanged(qlonglong position)
{
    // Adds the length of the earlier parts: after durations of 60000 and 30000 the sum is 90000
    // and the last is 30000, so position 5000 becomes 65000. After a single report the offset is
    // 0.
    m_widget->SetPosition(position + m_durationSum - m_lastDuration);
}

void TMediaPlayerControler::OnMediaStatusChanged(AV::MediaStatus status)
{
    if (status == AV::InvalidMedia) {
        // The engine gave up on the media: the host hears of it and goes on with its next item.
        if (!m_errorShown)
            OnShowErrorInfo(
                tr("This media file cannot be played: it is damaged or of a kind the player does not know."));
        m_lastDuration = 0;
        m_durationSum = 0;
        // Sent last, so that a host starting its next item from the callback does not have the new
        // state overwritten.
        Notify(ENT_Play_State_Change, kPlayStateFailed);
        return;
    }
    if (status != AV::EndOfMedia)
        return;
    m_widget->SetPosition(0);
    m_widget->SetPlayingState(false);
    // Cleared because the same media can be played again: 60000 left here plus a new report of
    // 60000 would shift the positions by 60000.
    m_lastDuration = 0;
    m_durationSum = 0;
    Notify(ENT_Play_State_Change, 2);
}

void TMediaPlayerControler::OnShowErrorInfo(QString errorInfo)
{
    // Keeps a following InvalidMedia status from replacing this text with the general one.
    m_errorShown = true;
    m_widget->EnablePrevNext(true);
    m_widget->SetPlayingState(false);
    m_widget->SetControlsEnabled(false);
    m_widget->ShowLoading(false);
    m_widget->ShowError(errorInfo);
}

void TMediaPlayerControler::OnFullScreen()
{
    Notify(ENT_Screen_Mode_Change, 1);
}

void TMediaPlayerControler::OnShowNormal()
{
    Notify(ENT_Screen_Mode_Change, 0);
}

void TMediaPlayerControler::OnPrev()
{
    // The choice of the item to play is left to the host, so the event carries no data.
    Notify(ENT_Play_Prev, QVariant());
}

void TMediaPlayerControler::OnNext()
{
    Notify(ENT_Play_Next, QVariant());
}

void TMediaPlayerControler::OnPlayDragMedia(QString filePath, QString /*fileName*/)
{
    // A duration of 0 leaves the engine's own length on display.
    Play(filePath, QString(), QString(), 0, 0);
}

void TMediaPlayerControler::Notify(int type, const QVariant& data)
{
    TCallbackMsgManage::Instance()->Notify(type, data, m_widget->GetMode());
}

} // namespace libplayer
