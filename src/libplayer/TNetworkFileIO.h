#pragma once

#include "libplayer/TMediaIO.h"

#include <memory>
#include <mutex>

namespace libplayer {

class TDownloadManager;

// The media input over an HTTP URL, played while it downloads: the blocks a read needs are
// fetched into the cache file by ranged tasks (three attempts of at most 2 s each) and read back
// from it. Prepared on the network player's worker thread; read and seek come from the engine's
// reading thread, Stop from the GUI thread, download results from the download manager's
// thread. A waiting read ends at once on a result, on Stop and on the engine's cancel. Once the
// input stopped or gave up, reads fail (-1) rather than report the end of the media.
class TNetworkFileIO : public TMediaIO
{
    Q_OBJECT
public:
    static constexpr qint64 kHeadLength = 10240;
    static constexpr qint64 kWholeFileLimit = 20480;
    static constexpr qint64 kTypeCheckLength = 1024;
    static constexpr int kAttempts = 3;
    static constexpr int kWaitSeconds = 2;

    TNetworkFileIO();
    ~TNetworkFileIO() override;

    // Not owned.
    void SetDownloadManager(TDownloadManager* manager) { m_downloads = manager; }

    void PrepareData(QString filePath, QString key, QString strSavePath = QString(), qlonglong qFileSize = 0) override;
    void Stop() override;
    bool IsOpen() override { return true; }
    qint64 read(char* data, qint64 maxSize) override;
    bool seek(qint64 offset, int from = SEEK_SET) override;
    void cancelRead() override;

    // Makes sure media bytes start ... end - 1 are in the cache; false when the input stopped,
    // was cancelled or gave up.
    bool DownloadData(qint64 start, qint64 end);
    // The closing step of the preparation: the first bytes go to the signature table.
    void verifyFileType();

signals:
    void sigDownloadFinished();
    void sigStop();

private:
    struct TFetch;

    bool FetchRun(qint64 first, qint64 last);
    bool Ended() const;

    std::shared_ptr<TFetch> m_fetch;
    std::mutex m_downloadLock;
    TDownloadManager* m_downloads = nullptr;
    QString m_savePath;
};

} // namespace libplayer
