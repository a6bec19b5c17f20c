/*
 * Asks the shop for goods records through the shared request manager and turns the JSON reply into
 * a map keyed by goods id. The manager reports every finished request to all its listeners, so a
 * reply is accepted only when it names this object as requester and its URL is the goods URL.
 * Failure and an empty reply look alike to the caller: an empty map.
 */
#include "library/TZavGoodsInfoFetcher.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TJsonObject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

TZavGoodsInfoFetcher::TZavGoodsInfoFetcher(QObject* parent) : QObject(parent)
{
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TZavGoodsInfoFetcher::OnRequestFinished);
}

void TZavGoodsInfoFetcher::Fetch(const QString& goodsId)
{
    Fetch(QStringList{goodsId});
}

void TZavGoodsInfoFetcher::Fetch(const QStringList& goodsIds)
{
    // An empty list ends here without any SigFinished, so a caller must not wait for one.
    if (goodsIds.isEmpty())
        return;
    // Nothing sent (no usable server address, no ticket): the failure still ends the fetch, after
    // the caller's connections are made.
    if (!THttpRequestManager::Instance()->Get(this, UrlFor(goodsIds)))
        QTimer::singleShot(0, this, [this] { emit SigFinished(QMap<QString, TZavGoodsInfo>()); });
}

QString TZavGoodsInfoFetcher::UrlFor(const QStringList& goodsIds)
{
    // Ids may come from web links: encoded, so none can add a query item of its own.
    QString url = TCommonApp::Instance()->GetClientGoodsUrl() + QStringLiteral("?idList=");
    // Ids 12 and 34 give "?idList=12%2c34%2c"; the separator after the last id stays.
    for (const QString& goodsId : goodsIds) {
        if (!goodsId.isEmpty())
            url += QString::fromLatin1(QUrl::toPercentEncoding(goodsId)) + QStringLiteral("%2c");
    }
    return url;
}

void TZavGoodsInfoFetcher::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                             QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(errorString)
    Q_UNUSED(statusCode)
    if (requester != this || !url.contains(TCommonApp::Instance()->GetClientGoodsUrl(), Qt::CaseInsensitive))
        return;
    emit SigFinished(error == QNetworkReply::NoError ? ReadReply(data) : QMap<QString, TZavGoodsInfo>());
}

QMap<QString, TZavGoodsInfo> TZavGoodsInfoFetcher::ReadReply(const QByteArray& data)
{
    QMap<QString, TZavGoodsInfo> records;
    TJsonObject answer;
    // An unreadable reply gives the same empty map as a network error.
    if (!answer.FromJson(data))
        return records;
    const QJsonArray items = answer.m_jsonObject.value(QStringLiteral("data")).toArray();
    for (const QJsonValue& item : items) {
        TZavGoodsInfo info;
        // Items that cannot be read are skipped without losing the rest; of two with the same id
        // the later one stays.
        if (TZavGoodsInfo::FromReplyItem(item.toObject(), &info))
            records.insert(info.goodsId, info);
    }
    return records;
}
