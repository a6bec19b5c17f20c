#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

// Watches one folder for goods files on a thread of its own: lists it every 100 ms, reports a
// matching file once it is complete (size above zero, size and modification time unchanged over
// three further passes and held by no other process each time; where that cannot be told, as for
// a file this process has open itself, size and time decide) and reports a reported file that is
// no longer listed.
// Polling, not notifications, so files still being copied in are not parsed half-written.
class TDirMonitor : public QThread
{
    Q_OBJECT
public:
    // dirPath is absolute and clean.
    TDirMonitor(const QString& dirPath, const QStringList& nameFilters, bool recursive, QObject* parent = nullptr);

    QString GetDirPath() const { return m_dirPath; }
    // Ends the loop at once, also in its pause; the owner then waits for the thread.
    void Stop();

signals:
    void SigFileAdded(QString filePath);
    void SigFileDeleted(QString filePath);

protected:
    void run() override;

private:
    struct TPending {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        int stableCount = 0;
    };

    QStringList ListFiles() const;
    void Pass();
    bool IsFileStable(const QString& filePath);
    bool HeldByOther(const QString& filePath);

    const QString m_dirPath;
    const QStringList m_nameFilters;
    const bool m_recursive;
    std::atomic<bool> m_quitFlag{false};
    // Stop wakes the pause through these.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    // Both maps belong to the monitor thread alone.
    QMap<QString, QString> m_knownFiles;
    QMap<QString, TPending> m_pendingFiles;
    bool m_leaseWarned = false;
};
