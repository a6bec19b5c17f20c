/*
 * Holds one libplayer player for a receiver: it registers the receiver's callback on creation and
 * unregisters it on destruction. Play chooses the cache file, and Stop deletes it again. Without a
 * player the control calls do nothing.
 */
#include "player/TMediaPlayerHost.h"

#include "libplayer/IMediaPlayer.h"
#include "player/TMediaCacheFile.h"
#include "player/TMediaPlayerFactory.h"

#include <QDebug>

TMediaPlayerHost::TMediaPlayerHost(QObject* receiver, QWidget* parent, int mode, const char* method)
    : m_receiver(receiver), m_player(TMediaPlayerFactory::Create(parent, 0, mode, 0))
{
    if (m_player)
        m_player->RegisterCallback(receiver, method);
    else
        qWarning() << "TMediaPlayerHost"
                   << "libplayer gave no player for mode" << mode;
}

TMediaPlayerHost::~TMediaPlayerHost()
{
    if (!m_player)
        return;
    // No message may reach the plug-in once it is gone.
    m_player->UnregisterCallback(m_receiver);
    TMediaCacheFile::Remove(m_cachePath);
    m_player->Stop();
    TMediaPlayerFactory::Release(m_player);
}

bool TMediaPlayerHost::Play(const QString& url, qint64 size)
{
    m_cachePath = TMediaCacheFile::PathFor(url);
    // Without a player this returns false, though m_cachePath is already set.
    return m_player && m_player->Play(url, m_cachePath, QString(), 0, size);
}

void TMediaPlayerHost::Stop()
{
    // The player is stopped before its cache file is removed.
    StopPlayer();
    TMediaCacheFile::Remove(m_cachePath);
}

// Unlike Stop, this keeps the cache file and its record.
void TMediaPlayerHost::StopPlayer()
{
    if (m_player)
        m_player->Stop();
}

void TMediaPlayerHost::TogglePlay()
{
    if (m_player)
        m_player->TogglePlay();
}

void TMediaPlayerHost::SetPlaying(bool play)
{
    if (m_player)
        m_player->SetPlaying(play);
}

void TMediaPlayerHost::SetButtonState(bool preEnable, bool nextEnable)
{
    if (!m_player)
        return;
    m_player->SetPrevEnabled(preEnable);
    m_player->SetNextEnabled(nextEnable);
}
