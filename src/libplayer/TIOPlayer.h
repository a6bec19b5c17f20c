#pragma once

#include "libplayer/av/MediaStatus.h"

#include <QObject>
#include <QString>

namespace AV {
class AVPlayer;
}

namespace libplayer {

class TMediaIO;

// Drives the shared engine player for one kind of media: relays the player's reports as its own
// signals and carries out the widget's play, pause, seek, volume and mute requests. Owns its
// media input. GUI thread.
class TIOPlayer : public QObject
{
    Q_OBJECT
public:
    // Either may be null (a player that only records what it is asked).
    TIOPlayer(TMediaIO* input, AV::AVPlayer* player);
    ~TIOPlayer() override;

    virtual void Play(const QString& filePath, const QString& strSavePath, const QString& key,
                      const qint64& qFileSize) = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;

signals:
    void sigPositionChanged(qlonglong qPosition);
    void sigDurationChanged(qlonglong qDuration);
    void sigMediaStatusChanged(AV::MediaStatus status);
    void sigMediaIsLoading();
    void sigLoadingFinished();
    void sigStarted();
    void sigShowErrorInfo(QString errorInfo);

public slots:
    void OnSetMediaVolume(double value);
    void OnSetMediaMuteState(bool bMute);
    void OnPlayStateChanged(bool bPlay);
    void OnPlayerSeekTo(qlonglong qSeekPos);

protected:
    // Hands the prepared input to the engine when it is the media asked for last.
    void StartPlaying(const QString& strUrl, const char* where);
    // Ends the engine's use of the input, then deletes it; for the destructors.
    void ReleaseInput();

    AV::AVPlayer* m_player = nullptr;
    QString m_url;
    QString m_strSavePath;
    QString m_key;
    qint64 m_qFileSize = 0;
    TMediaIO* m_input = nullptr;
};

} // namespace libplayer
