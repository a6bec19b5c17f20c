#pragma once

#include "content/records/TZavGoodsInfo.h"

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>

// One request for the shop's records of a list of goods ids; every reply addressed to this
// fetcher ends in one SigFinished, empty for a failure.
class TZavGoodsInfoFetcher : public QObject
{
    Q_OBJECT
public:
    explicit TZavGoodsInfoFetcher(QObject* parent = nullptr);

    void Fetch(const QString& goodsId);
    void Fetch(const QStringList& goodsIds);
    // The request URL for the ids: each non-empty id percent-encoded and followed by "%2c".
    static QString UrlFor(const QStringList& goodsIds);

signals:
    void SigFinished(QMap<QString, TZavGoodsInfo> mapGoodsInfo);

public slots:
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    static QMap<QString, TZavGoodsInfo> ReadReply(const QByteArray& data);
};
