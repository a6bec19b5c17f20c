#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class THttpRequestManager;

// Reports what the user does to the maker's data-collection service, one JSON record per event,
// and uploads the pen's offline click history. Lives on the GUI thread; calls from another
// thread are queued to it in call order and keep their call time.
class TUserRecordManager : public QObject
{
    Q_OBJECT
public:
    static TUserRecordManager* Instance();
    static void Shutdown();
    ~TUserRecordManager() override;

    void SetStartupTime();
    void RecordStartup();
    void RecordShutdown();
    void RecordDeviceConnect(QString deviceBrand, QString deviceId, QString deviceModel, QString consumerId);
    void RecordDeviceDisconnect(QString deviceBrand, QString deviceId, QString deviceModel, QString consumerId);
    void BeginDownloadRecord(QString shopId, QString goodsId, QString deviceId, QString consumerId);
    void EndDownloadRecord(QString goodsId, QString status);
    void BeginPlayRecord(QString key, QString prefixCode, QString suffixCode, QString serviceCode, QString versionCode,
                         QString deviceId, QString consumerId);
    void EndPlayRecord(QString key, QString result);
    // The file is deleted once the server has accepted it.
    void UploadOfflinePlayRecord(QString filePath, QString name);

    // The system's name and width, e.g. "Debian GNU/Linux 12 (bookworm) 64 bit".
    static QString GetOsName();
    // The name of a QSysInfo::WinVersion value, for a Windows build.
    static QString WindowsVersionName(int winVersion);

signals:
    void SigDataCollectHandled();

public slots:
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    struct TPendingPlayRecord {
        QDateTime start;
        QString key, prefix_code, suffix_code, service_code, version_code, device_id, consumer_id;
    };
    struct TPendingDownloadRecord {
        QDateTime start;
        QString shop_id, goods_id, device_id, consumer_id;
    };

    TUserRecordManager();
    void Run(std::function<void()> call);
    void RecordDevice(const char* type, const QDateTime& now, const QString& deviceBrand, const QString& deviceId,
                      const QString& deviceModel, const QString& consumerId);
    void PostRecord(const QString& type, const QJsonObject& data);
    void StartUpload(const QString& filePath, const QString& name);
    void UploadFinished(QObject* requester, const QByteArray& data);

    QPointer<THttpRequestManager> m_requests;
    QMap<QObject*, QString> m_uploads;
    QDateTime m_startupTime;
    QMap<QString, TPendingPlayRecord> m_plays;
    QMap<QString, TPendingDownloadRecord> m_downloads;
};
