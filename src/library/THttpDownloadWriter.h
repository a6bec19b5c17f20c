#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Appends one block to the download's file on the task's writer thread. The file must have
// the size the task expects, else another writer is at work on it and nothing is written.
class THttpDownloadWriter : public QObject
{
    Q_OBJECT
public:
    enum EResult { Written, SizeMismatch, Failed };

    THttpDownloadWriter(const QString& filePath, const QByteArray& data, qint64 expectedSize);

    // Read by the task once WriteFinished has arrived.
    EResult GetResult() const { return m_result; }
    int GetErrorNumber() const { return m_errorNumber; }
    qint64 GetElapsedNs() const { return m_elapsedNs; }
    // The block, for its memory to serve again.
    QByteArray TakeData() { return std::move(m_data); }

public slots:
    void Start();

signals:
    void WriteFinished(bool ok, qlonglong bytesWritten, int msElapsed);

private:
    QString m_filePath;
    QByteArray m_data;
    qint64 m_expectedSize;
    EResult m_result = Failed;
    int m_errorNumber = 0;
    qint64 m_elapsedNs = 0;
};
