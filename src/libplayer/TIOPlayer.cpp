/*
 * Relays the engine's reports as this object's own signals and turns the widget's requests into
 * engine calls. A derived class records the requested URL in m_url and prepares the input;
 * StartPlaying then gives that input to the engine. The engine may be serving another TIOPlayer,
 * so ReleaseInput stops it only while it holds this object's input.
 */
#include "libplayer/TIOPlayer.h"

#include "libplayer/TMediaIO.h"
#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/AudioOutput.h"

#include <QDebug>

namespace libplayer {

TIOPlayer::TIOPlayer(TMediaIO* input, AV::AVPlayer* player) : m_player(player), m_input(input)
{
    // Queued connections can carry the status between threads only when its type is registered.
    qRegisterMetaType<AV::MediaStatus>("AV::MediaStatus");
    if (m_player) {
        m_player->setBufferMode(2);
        if (m_player->audio()) {
            m_player->audio()->setMute(false);
            m_player->audio()->setVolume(-4.0);
        }
        connect(m_player, &AV::AVPlayer::started, this, &TIOPlayer::sigStarted);
        connect(m_player, &AV::AVPlayer::positionChanged, this, &TIOPlayer::sigPositionChanged);
        connect(m_player, &AV::AVPlayer::durationChanged, this, &TIOPlayer::sigDurationChanged);
        connect(m_player, &AV::AVPlayer::mediaStatusChanged, this, &TIOPlayer::sigMediaStatusChanged);
    }
    if (m_input)
        connect(m_input, &TMediaIO::sigShowErrorInfo, this, &TIOPlayer::sigShowErrorInfo);
}

TIOPlayer::~TIOPlayer()
{
    // Does nothing when the input has already been released, since ReleaseInput leaves m_input
    // null.
    ReleaseInput();
}

void TIOPlayer::ReleaseInput()
{
    if (!m_input)
        return;
    // The engine may still read from the input: wake its waits, let the engine close it, and only
    // then delete it.
    disconnect(m_input, nullptr, this, nullptr);
    m_input->Stop();
    if (m_player && m_player->input() == m_input)
        m_player->stop();
    delete m_input;
    m_input = nullptr;
}

void TIOPlayer::OnPlayStateChanged(bool bPlay)
{
    if (!m_player)
        return;
    if (!bPlay) {
        if (m_player->isPlaying())
            m_player->pause(true);
        return;
    }
    // An engine that is already playing is at most resumed, not started again.
    if (m_player->isPlaying()) {
        if (m_player->isPaused())
            m_player->pause(false);
        return;
    }
    if (m_player->duration() <= 0 || !m_input)
        return;
    // A media that has ended plays again from its start.
    m_input->seek(0, 0);
    m_player->play();
    emit sigMediaIsLoading();
}

void TIOPlayer::OnPlayerSeekTo(qlonglong qSeekPos)
{
    if (m_player)
        m_player->seek(qSeekPos);
}

void TIOPlayer::OnSetMediaMuteState(bool bMute)
{
    if (m_player && m_player->audio())
        m_player->audio()->setMute(bMute);
}

void TIOPlayer::OnSetMediaVolume(double value)
{
    // The requested value is scaled: 0.5 reaches the engine as 2.0.
    if (m_player && m_player->audio())
        m_player->audio()->setVolume(value * 4.0);
}

void TIOPlayer::StartPlaying(const QString& strUrl, const char* where)
{
    // Preparation can finish after a newer request: once B is asked for, a late report for A is
    // dropped here.
    if (strUrl != m_url) {
        qDebug() << where << "error : the url path is not match !";
        return;
    }
    m_player->setInput(m_input);
    m_player->play();
    emit sigLoadingFinished();
}

} // namespace libplayer
