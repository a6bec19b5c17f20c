#pragma once

#include "libcoretools/EZAVMD5Status.h"

#include <QObject>
#include <QString>
#include <atomic>

// Hashes one file, once: in 5 MiB chunks with one progress report each, so a stop request is
// seen between chunks. Lives on the manager's worker thread, or on the caller's for one call.
class TFileMD5Parse : public QObject
{
    Q_OBJECT

public:
    TFileMD5Parse(const QString& path, bool flag, QObject* parent = nullptr);

    QString Digest() const { return m_digest; }
    EZAVMD5Status Status() const { return m_status; }
    bool IsRunning() const { return m_running.load(); }
    bool Flag() const { return m_flag; }

public slots:
    void StartTask();
    // Safe from any thread: the run ends after its current chunk.
    void StopTask();

signals:
    void SigProgress(qint64 llSendBytes, qint64 llTotalBytes);
    void SigStateChanged(EZAVMD5Status eMMSStatus);

private:
    void Report(EZAVMD5Status status);

    std::atomic<bool> m_running{false};
    bool m_flag;
    QString m_path;
    QString m_digest;
    qint64 m_totalSize = 0;
    EZAVMD5Status m_status = EZAVMD5Status::EmptyPath;
};
