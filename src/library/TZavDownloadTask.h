#pragma once

#include "content/records/TZavGoodsInfo.h"
#include "library/EHttpDownloadStatus.h"
#include "library/EZavDownloadStatus.h"
#include "library/THttpDownloadInfo.h"
#include "library/TZavDownloadTaskInfo.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class THttpDownloadInfoFetcher;

// Carries one goods file onto the pen: goods record, download request, probe, ranged transfer
// into "<target>.down" and the move into place. Each Continue starts the step that follows the
// state; every change of state is announced. GUI thread only.
class TZavDownloadTask : public QObject
{
    Q_OBJECT
public:
    TZavDownloadTask(const TZavDownloadTaskInfo& info, QObject* parent = nullptr);
    // Ends a transfer or probe under way; the partial file stays.
    ~TZavDownloadTask() override;

    void Continue();
    void Start() { Continue(); }
    void Pause();
    void Remove();
    void SetFailed(int code, const QString& text);
    void SetStatus(EZavDownloadStatus status);

    QString GetGoodsId() const { return m_info.goodsId; }
    EZavDownloadStatus GetStatus() const { return m_status; }
    TZavGoodsInfo GetGoodsInfo() const { return m_goodsInfo; }
    TZavDownloadTaskInfo GetTaskInfo() const { return m_info; }
    QString GetFilePath() const { return m_filePath; }
    QString GetDownloadingPath() const { return m_downloadingPath; }
    bool GetAutoContinue() const { return m_info.autoContinue; }
    QDateTime GetCreateTime() const { return m_info.createTime; }
    int GetErrorCode() const { return m_errorCode; }
    QString GetErrorString() const { return m_errorString; }
    qint64 GetBytesDownloaded() const { return m_bytesDownloaded; }
    qint64 GetBytesTotal() const { return m_bytesTotal; }
    qint64 GetSpeed() const;
    // Holds a download slot.
    bool IsActive() const;
    // Restored after a restart and not started yet: it waits for the user, as a paused one.
    bool IsHeld() const;
    // The partial file's bytes on the pen when the goods record came (0 before, or without one),
    // and the goods file's size by the record.
    qint64 GetBytesOnDevice() const { return m_bytesOnDevice; }
    qint64 GetRecordSize() const { return m_goodsInfo.zavFileSize; }
    bool IsStopping() const;

signals:
    void SigStatusChanged(EZavDownloadStatus status);
    void SigProgressChanged(qlonglong bytesDownloaded, qlonglong bytesTotal);

public slots:
    void RequestGoodsInfo();
    void OnGetGoodsInfoDone(QMap<QString, TZavGoodsInfo> mapGoodsInfo);
    void GetDownloadInfo();
    void OnGetDownloadInfoDone(bool ok, THttpDownloadInfo info);
    void Download();
    void OnDownloadProgress(uint id, qlonglong bytesDownloaded, qlonglong bytesTotal);
    void OnDownloadStatusChanged(uint id, EHttpDownloadStatus status);

private slots:
    void OnFileUrlDone(QString zavFileUrl, TZavGoodsInfo goodsInfo);

private:
    void RequestDownload();
    qint64 ResumeOffset() const;
    qint64 PartialBytesOnDevice() const;
    void PutInPlace();
    void DeletePartialFiles();
    void EndHttpTask();
    QString SideFilePath() const;

    TZavDownloadTaskInfo m_info;
    int m_errorCode = 0;
    QString m_errorString;
    double m_restartWeight = 0.0;
    EZavDownloadStatus m_status = ZavDownloadNew;
    TZavGoodsInfo m_goodsInfo;
    THttpDownloadInfo m_httpInfo;
    QString m_filePath;
    QString m_downloadingPath;
    uint m_httpTaskId = 0;
    qint64 m_bytesDownloaded = 0;
    qint64 m_bytesOnDevice = 0;
    qint64 m_bytesTotal = 0;
    QPointer<THttpDownloadInfoFetcher> m_probe;
};
