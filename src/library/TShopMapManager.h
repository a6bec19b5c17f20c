#pragma once

#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>

// Shop names by shop id, from the shop list of the own server. The map is replaced whole by a
// successful fetch and kept by a failed one. Requests and answers on the GUI thread; lookups
// take the mutex, as the replacement does.
class TShopMapManager : public QObject
{
    Q_OBJECT
public:
    static TShopMapManager* Instance();
    // The manager when it has been made, else null; makes nothing.
    static TShopMapManager* Existing();
    static void Shutdown();
    ~TShopMapManager() override;

    void FetchShopMap();
    QString GetShopName(const QString& shopId) const;

signals:
    void FetchShopMapSuccess(int count);
    void FetchShopMapFail(QString err);

public slots:
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    TShopMapManager();
    static QMap<QString, QString> ReadShops(const QJsonArray& shops);

    mutable QMutex m_mutex;
    QMap<QString, QString> m_shops;
};
