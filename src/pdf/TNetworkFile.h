#pragma once

#include "library/DownloadState.h"
#include "pdf/TAbstractFile.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

class TPlayerDownloadTask;

// A book fetched whole over HTTP by a managed, memory-only download. Size waits off the GUI
// thread until the download has ended; a failed, cut or length-less download leaves it empty.
class TNetworkFile : public TAbstractFile
{
    Q_OBJECT

public:
    explicit TNetworkFile(const QString& url, QObject* parent = nullptr);
    ~TNetworkFile() override;

    qint64 Read(char* data, qint64 maxSize) override;
    qint64 Write(const char* data, qint64 size) override;
    bool Seek(qint64 pos) override;
    qint64 Size() override;
    QString FileName() const override { return mUrl; }
    qint64 ReadAt(qint64 pos, char* data, qint64 size) override;
    void Abort() override;
    bool IsComplete() const;

public slots:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);

private:
    void OnStateChanged(DownloadState state);
    // Ends the wait with these bytes (empty on failure).
    void Finish(const QByteArray& data);
    // Off the GUI thread, waits for the end of the download; false when the source is empty.
    bool WaitComplete();

    QString mUrl;
    QByteArray mData;
    bool mComplete = false;
    qint64 mPos = 0;
    QPointer<TPlayerDownloadTask> mTask;
    mutable QMutex mMutex;
    QWaitCondition mDone;
};
