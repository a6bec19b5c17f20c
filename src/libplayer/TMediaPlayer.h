#pragma once

#include "libplayer/IMediaPlayer.h"

#include <QObject>

class QWidget;

namespace AV {
class AVPlayer;
}

namespace libplayer {

class TBasePlayerInterface;
class TMediaPlayerControler;

// The player handed to a host: it owns the player widget, whose frame it places into the
// host's widget, the engine player and the playback controller, and registers the host's
// receivers in the process-wide callback table.
class TMediaPlayer : public QObject, public IMediaPlayer
{
    Q_OBJECT
public:
    // Null, with nothing installed on parent, for a null parent or a mode other than 0 or 1.
    static TMediaPlayer* Create(QWidget* parent, int uiStyle, int mode);
    ~TMediaPlayer() override;

    bool Play(const QString& filePath, const QString& strSavePath, const QString& key, const qint64& durationMs,
              const qint64& qFileSize) override;
    void Reserved(int value) override;
    bool RegisterCallback(QObject* receiver, const char* method) override;
    bool UnregisterCallback(QObject* receiver) override;
    void TogglePlay() override;
    void Stop() override;
    void SetPlaying(bool play) override;
    void SetPrevEnabled(bool enabled) override;
    void SetNextEnabled(bool enabled) override;

private:
    explicit TMediaPlayer(TBasePlayerInterface* widget);

    TBasePlayerInterface* m_widget = nullptr;
    AV::AVPlayer* m_player = nullptr;
    TMediaPlayerControler* m_controler = nullptr;
};

} // namespace libplayer
