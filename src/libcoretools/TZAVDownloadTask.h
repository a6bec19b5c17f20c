#pragma once

#include "libcoretools/EZAVDownloadStatus.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkRequest;
class QTimer;

// One URL into one file with plain GETs: resumes with a byte range guarded by the first
// response's validators, follows a few redirects, gives up after a quiet minute and checks an
// expected MD5 at the end. Lives on the download manager's worker thread. Bytes are appended
// only where the answer says they belong, so a resumed file is never spliced from two versions.
class TZAVDownloadTask : public QObject
{
    Q_OBJECT

public:
    // offset: bytes already in the file; used only when the file's resume record names url.
    TZAVDownloadTask(QNetworkAccessManager* manager, const QString& url, const QString& savePath, const QString& md5,
                     quint64 offset);
    ~TZAVDownloadTask() override;

    bool IsRunning() const { return m_running.load(); }
    // From any thread: the task sends nothing more and reports nothing; its file stays.
    void End() { m_ended.store(true); }

    // Free bytes for a save path; tests replace it. Empty: TZAVDir::GetDiskFreeSpaceW.
    using TFreeSpace = std::function<quint64(const QString&)>;
    static void SetFreeSpaceProbe(TFreeSpace probe);

public slots:
    void StartTask();
    void PauseTask();
    void StopTask();
    void OnReadyRead();
    void OnFinished();
    void OnError(QNetworkReply::NetworkError code);
    void OnTimeOut();

signals:
    void SigStateChanged(EZAVDownloadStatus eState);
    void SigProgress(qulonglong nBytesReceived, qulonglong nBytesTotal);

private:
    // What the current answer is good for, decided from its status line and headers.
    enum class EUse {
        Undecided,
        Write,
        Complete,
        Refuse,
        Redirect,
    };

    bool Done() const { return m_ended.load() || m_terminal; }
    void Report(EZAVDownloadStatus state);
    void End(EZAVDownloadStatus state);
    QNetworkRequest BuildRequest();
    void Decide();
    bool TakeResponse(int status);
    bool OpenFile();
    void WriteStep();
    bool FollowRedirect();
    void Conclude();
    void Fail();
    void Verify();
    void SaveRecord() const;
    bool EnoughSpace() const;
    void ReleaseReply(bool abort);
    void CloseFile();
    void RestartTimer();

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    QString m_url;
    QString m_savePath;
    QString m_md5;
    QFile* m_file = nullptr;
    quint64 m_total = 0;
    quint64 m_received = 0;
    std::atomic<bool> m_running{false};
    bool m_paused = false;
    bool m_firstData = true;
    QString m_etag;
    QString m_lastModified;
    QTimer* m_timer = nullptr;
    int m_redirects = 0;
    int m_restarts = 0;
    EUse m_use = EUse::Undecided;
    bool m_truncate = false;
    bool m_terminal = false;
    std::atomic<bool> m_ended{false};
};
