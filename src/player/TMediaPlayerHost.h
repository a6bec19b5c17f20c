#pragma once

#include <QString>

class IMediaPlayer;
class QObject;
class QWidget;

// One libplayer player held by a plug-in: made in parent with the plug-in as its message
// receiver, fed items with their cache file in Temp, and at the end unregistered, stopped and
// released with the cache file gone. Without a player (libplayer refused) every call does nothing.
class TMediaPlayerHost
{
public:
    TMediaPlayerHost(QObject* receiver, QWidget* parent, int mode, const char* method);
    ~TMediaPlayerHost();
    TMediaPlayerHost(const TMediaPlayerHost&) = delete;
    TMediaPlayerHost& operator=(const TMediaPlayerHost&) = delete;

    bool Play(const QString& url, qint64 size);
    // The player's Stop, then the cache file and its record are deleted.
    void Stop();
    void StopPlayer();
    void TogglePlay();
    void SetPlaying(bool play);
    void SetButtonState(bool preEnable, bool nextEnable);

    QString CachePath() const { return m_cachePath; }

private:
    QObject* m_receiver = nullptr;
    IMediaPlayer* m_player = nullptr;
    QString m_cachePath;
};
