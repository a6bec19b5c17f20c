#pragma once

#include "libcoretools/EZAVDownloadStatus.h"
#include "libcoretools/EZAVVersionStatus.h"
#include "libcoretools/TVersionInfo.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class TZAVDownloadImpl;

// The update check behind TZAVVersion (the program) and TZAVVersionDevice (a pen's firmware):
// asks the version service, keeps its record, compares versions and downloads the file into
// the version folder with its MD5 checked. Requests wait in a nested event loop, one per kind
// shared by the whole process, so a second request of a kind during the wait answers Busy.
class TZAVVersionImpl : public QObject
{
    Q_OBJECT

public:
    enum class ERequest {
        ProgramCheck,
        FirmwareCheck,
        Query,
    };

    explicit TZAVVersionImpl(QObject* parent = nullptr);
    ~TZAVVersionImpl() override;

    EZAVVersionStatus Check(ERequest kind, const QString& systemName, const QString& localVersion);
    EZAVVersionStatus Query(const QString& product, QList<QString>& systemNames);
    bool IsHasNewVersion();
    bool IsForceUpgrde() const;
    EZAVVersionStatus Download();
    void Cancel();
    EZAVVersionStatus Install();
    QString GetDownloadPath() const { return m_downloadPath; }
    QString GetDownloadMd5() const { return m_downloadMd5; }
    QString GetServerAddress() const;
    QString GetVersionNum() const { return m_record.versionNum; }
    QString GetVersionDesc() const { return m_record.changeContent; }
    void SetServerAddrDebug(const QString& address) { m_debugAddress = address; }

    // Whether server is newer than local; both lose every character but digits and ".".
    static bool IsNewer(QString& server, QString& local);
    // "-" removed; empty unless 32 hexadecimal digits remain.
    static QString NormalizedMd5(const QString& md5);

signals:
    void SigStateChanged(EZAVDownloadStatus eState);
    void SigProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal);

public slots:
    void OnStateChanged(int nTaskID, EZAVDownloadStatus eState);

private:
    // The reply's JSON object, or the failure: 2 for a network error, 3 for a body that is no
    // object, 7 while a request of the kind waits.
    EZAVVersionStatus Fetch(ERequest kind, const QString& path, const char* what, QJsonObject& reply);
    EZAVVersionStatus StartDownload();
    QString DownloadRefusal() const;
    void FillRecord(const QJsonObject& data);
    void ReportNothingStarted();

    QNetworkAccessManager* m_manager;
    TVersionInfo m_record;
    QString m_downloadPath;
    QString m_downloadMd5;
    TZAVDownloadImpl* m_download;
    int m_taskId = -1;
    QString m_localVersion;
    QString m_debugAddress;
};
