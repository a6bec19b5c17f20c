#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVDownloadStatus.h"
#include "libcoretools/EZAVVersionStatus.h"

#include <QObject>
#include <QString>

class TZAVVersionImpl;

// The check for a newer release of the client program and its download into the version
// folder. Check waits for the reply in a nested event loop on the caller's thread. The download
// ends with one SigStateChanged: 11 means the file is on disk and matches GetDownloadMd5.
class CORETOOLS_EXPORT TZAVVersion : public QObject
{
    Q_OBJECT

public:
    static TZAVVersion& Instance();
    ~TZAVVersion() override;

    EZAVVersionStatus Check();
    bool IsHasNewVersion();
    bool IsForceUpgrde();
    EZAVVersionStatus Download();
    void Cancel();
    QString GetDownloadPath();
    // The MD5 the download is checked against: "-" removed, as the service gave it.
    QString GetDownloadMd5();
    QString GetServerAddress();
    QString GetVersionNum();
    QString GetVersionDesc();
    // Checks the file against GetDownloadMd5 again and runs it through the "UpdateLauncher"
    // setting, waiting for the launcher to end.
    EZAVVersionStatus Install();
    void Release();
    void SetServerAddrDebug(QString address);

signals:
    void SigStateChanged(EZAVDownloadStatus eState);
    void SigProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal);

private:
    TZAVVersion();

    TZAVVersionImpl* m_impl;
};
