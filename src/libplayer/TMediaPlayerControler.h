#pragma once

#include "libplayer/av/MediaStatus.h"

#include <QObject>
#include <QString>

namespace AV {
class AVPlayer;
}

namespace libplayer {

class TBasePlayerInterface;
class TIOPlayer;

// Between the player widget, the local and the network IO player and the callback receivers:
// picks the IO player of a media, wires it to the widget, keeps the position and the length
// shown, and turns screen-mode requests, previous and next and the end of the media into
// callback messages. GUI thread.
class TMediaPlayerControler : public QObject
{
    Q_OBJECT
public:
    TMediaPlayerControler(TBasePlayerInterface* widget, AV::AVPlayer* player);
    // Over IO players of the caller's making, owned from here on.
    TMediaPlayerControler(TBasePlayerInterface* widget, TIOPlayer* localPlayer, TIOPlayer* networkPlayer);
    ~TMediaPlayerControler() override;

    bool Play(const QString& filePath, const QString& strSavePath, const QString& key, const qint64& durationMs,
              const qint64& qFileSize);
    void Stop();
    void Pause();

public slots:
    void OnFullScreen();
    void OnShowNormal();
    void OnMediaPositionChanged(qlonglong position);
    void OnMediaDurationChanged(qlonglong duration);
    void OnMediaStatusChanged(AV::MediaStatus status);
    void OnStarted();
    void OnPrev();
    void OnNext();
    void OnPlayDragMedia(QString filePath, QString fileName);
    void OnShowErrorInfo(QString errorInfo);
    void OnMediaLoading();

private:
    void ConnectWidget();
    void Wire(TIOPlayer* player, bool connected);
    void UseLocalPlayer();
    void UseNetworkPlayer();
    void ResetShown();
    void Notify(int type, const QVariant& data);

    TBasePlayerInterface* m_widget = nullptr;
    TIOPlayer* m_current = nullptr;
    TIOPlayer* m_network = nullptr;
    TIOPlayer* m_local = nullptr;
    bool m_playing = false;
    // An error text of this media is on show; a later failure report keeps it.
    bool m_errorShown = false;
    qint64 m_durationOverride = 0;
    qint64 m_lastDuration = 0;
    qint64 m_durationSum = 0;
};

} // namespace libplayer
