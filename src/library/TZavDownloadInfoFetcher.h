#pragma once

#include "app/TJsonObject.h"
#include "content/records/TZavGoodsInfo.h"

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

// Asks the download service which file fits the pen for a goods: first the goods record (for
// its shop), then the download request, posted again while the service refuses and retries are
// left. Each request ends in one SigFinished; an empty URL means failure, GetErrorString says why.
class TZavDownloadInfoFetcher : public QObject
{
    Q_OBJECT
public:
    explicit TZavDownloadInfoFetcher(QObject* parent = nullptr);

    void Fetch(const QString& goodsId, const QString& deviceId, const QString& mediaFormat, const QString& userId);
    QString GetErrorString() const { return m_errorString; }
    // Only http(s) addresses are files to download; anything else would copy a local file.
    static bool IsDownloadUrl(const QString& url);

signals:
    void SigFinished(QString zavFileUrl, TZavGoodsInfo goodsInfo);

public slots:
    void OnFetchGoodsInfoFinished(QMap<QString, TZavGoodsInfo> mapGoodsInfo);
    void OnReqeustFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    struct TRequest {
        QString goodsId, deviceId, mediaFormat, userId;
        TZavGoodsInfo goodsInfo;
    };

    void Send(QObject* requester);
    void Fail(const QString& code);
    QString FileUrlOf(const QJsonObject& data) const;

    QMap<QObject*, TRequest> m_requests;
    QString m_errorString;
    int m_retryCount = 0;
    TJsonObject m_body;
};
