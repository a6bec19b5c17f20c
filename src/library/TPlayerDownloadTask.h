#pragma once

#include "library/DownloadState.h"

#include <QByteArray>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;

// One whole file for a viewer: a single GET from byte 0 into memory, written to the save path
// at the end when one is named. Only a 200, or a 206 from byte 0 over the whole length, of at
// most 1 GiB is read; any other answer ends in DownloadStateFailed with no data. Runs on the
// download manager's worker thread.
class TPlayerDownloadTask : public QObject
{
    Q_OBJECT
public:
    TPlayerDownloadTask(QNetworkAccessManager* manager, const QString& url, const QString& savePath, bool memoryOnly);
    ~TPlayerDownloadTask() override;

    // Any thread; complete once the progress has reached the total.
    QByteArray GetData() const;
    QString GetUrl() const { return m_url; }
    QString GetSavePath() const { return m_savePath; }

public slots:
    void Start();
    void Stop();
    void OnReadyRead();
    void OnDownloadFinished();
    void OnNetworkError(QNetworkReply::NetworkError code, QString errorString);

signals:
    void downloadStateChanged(DownloadState state);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);

private slots:
    void OnMetaData();

private:
    void ReadLoop();
    void DropReply();
    void WriteSaveFile();

    QNetworkAccessManager* m_manager;
    QString m_url;
    QString m_savePath;
    QPointer<QNetworkReply> m_reply;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    bool m_firstRead = true;
    bool m_memoryOnly;
    // The answer is the whole file (checked at its headers).
    bool m_accepted = false;
    mutable QMutex m_dataMutex;
    QByteArray m_data;
};
