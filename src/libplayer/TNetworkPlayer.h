#pragma once

#include "libplayer/DownloadState.h"
#include "libplayer/TIOPlayer.h"

class QThread;

namespace libplayer {

class TDownloadManager;
class TDownloadTask;
class TNetworkFileIO;

// Plays HTTP media: the input prepares on a worker thread of this player, over a download
// manager of its own; without a given size the server is asked for it first.
class TNetworkPlayer : public TIOPlayer
{
    Q_OBJECT
public:
    TNetworkPlayer(TNetworkFileIO* input, AV::AVPlayer* player);
    ~TNetworkPlayer() override;

    void Play(const QString& filePath, const QString& strSavePath, const QString& key,
              const qint64& qFileSize) override;
    void Pause() override {}
    void Stop() override;

public slots:
    void OnGetFileSizeFinished(libplayer::DownloadState state);
    void OnPrepareFinished(QString strUrl);

private:
    void RequestFileSize(const QString& url);
    void StartPrepare();
    bool RoomForCache() const;
    void DropSizeRequest(TDownloadTask* task);

    TDownloadTask* m_sizeRequest = nullptr;
    TDownloadManager* m_downloads = nullptr;
    QThread* m_thread = nullptr;
};

} // namespace libplayer
