#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/EZAVDownloadStatus.h"
#include "libcoretools/EZAVVersionStatus.h"

#include <QList>
#include <QObject>
#include <QString>

class TZAVVersionImpl;

// The check for a newer firmware of a pen and its download into the version folder; each
// object keeps its own record and downloads. Query and Check wait in a nested event loop.
class CORETOOLS_EXPORT TZAVVersionDevice : public QObject
{
    Q_OBJECT

public:
    explicit TZAVVersionDevice(QObject* parent = nullptr);
    ~TZAVVersionDevice() override;

    EZAVVersionStatus Query(QString product, QList<QString>& systemNames);
    EZAVVersionStatus Check(QString systemName, QString localVersion);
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
    void SetServerAddrDebug(QString address);

signals:
    void SigStateChanged(EZAVDownloadStatus eState);
    void SigProgressChanged(qint64 nBytesReceived, qint64 nBytesTotal);

private:
    TZAVVersionImpl* m_impl;
};
