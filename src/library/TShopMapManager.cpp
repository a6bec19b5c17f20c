/*
 * Fetches the shop list and keeps it as a map from shop id to name for GetShopName. An answer is
 * read into a local map, which replaces the shared one only if it holds at least one shop, so a
 * failed fetch leaves the earlier names in use. The outcome goes out as a success signal with the
 * count or a fail signal with a text. The mutex guards just the map.
 */
#include "library/TShopMapManager.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TInstanceHolder.h"
#include "app/TJsonObject.h"
#include "library/TAccountRequest.h"
#include "platform/qt/JsonNumber.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

#include <cmath>

namespace {

TInstanceHolder<TShopMapManager> g_instance;
// Lets Existing return the instance without creating it; null before the first Instance call and
// after Shutdown.
TShopMapManager* g_existing = nullptr;

// A JSON number that is a whole number; 0 for anything else.
qint64 WholeNumber(const QJsonValue& value)
{
    qint64 number = 0;
    // Refuses 12.5 and the string "12". The bounds below stay under 2^53, where a double holds
    // each whole number exactly.
    const bool whole = value.isDouble() && std::floor(value.toDouble()) == value.toDouble();
    return whole && platform::JsonInteger(value, -8999999999999999, 8999999999999999, &number) ? number : 0;
}

} // namespace

TShopMapManager* TShopMapManager::Instance()
{
    return g_instance.Get([] { return g_existing = new TShopMapManager(); });
}

TShopMapManager* TShopMapManager::Existing()
{
    return g_existing;
}

void TShopMapManager::Shutdown()
{
    // Cleared first, so that code running during the destruction gets null from Existing.
    g_existing = nullptr;
    g_instance.Reset();
}

TShopMapManager::TShopMapManager()
{
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this, &TShopMapManager::OnRequestFinished);
}

TShopMapManager::~TShopMapManager() = default;

void TShopMapManager::FetchShopMap()
{
    const QNetworkRequest request = TAccountRequest::For(TCommonApp::Instance()->GetShopListUrl());
    // No answer follows a refused send, so the failure is reported from here, with 0 in place of a
    // status code.
    if (!THttpRequestManager::Instance()->Get(this, request))
        TAccountRequest::AnswerLater(
            this, [this] { emit FetchShopMapFail(QStringLiteral("%1(%2)").arg(tr("Request not sent")).arg(0)); });
}

QString TShopMapManager::GetShopName(const QString& shopId) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown id gives an empty name. Ids are plain decimal text, such as "42".
    return m_shops.value(shopId);
}

void TShopMapManager::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                        QString errorString, int statusCode, QByteArray data)
{
    if (requester != this || !url.contains(TCommonApp::Instance()->GetShopListUrl(), Qt::CaseInsensitive))
        return;
    if (error != QNetworkReply::NoError)
        return emit FetchShopMapFail(QStringLiteral("%1(%2)").arg(errorString).arg(statusCode));
    TJsonObject answer;
    if (!answer.FromJson(data))
        return emit FetchShopMapFail(QStringLiteral("FromJson Fail"));
    const QJsonArray shops = answer.m_jsonObject.value(QStringLiteral("data")).toArray();
    qDebug() << "TShopMapManager::OnRequestFinished" << shops.size();
    QMap<QString, QString> map = ReadShops(shops);
    if (map.isEmpty())
        return emit FetchShopMapFail(QStringLiteral("map isEmpty"));
    // Counted before the swap, after which map holds the old shops. These are freed at the end of
    // the function, outside the lock.
    const int count = map.size();
    {
        QMutexLocker lock(&m_mutex);
        m_shops.swap(map);
    }
    qDebug() << "TShopMapManager::OnRequestFinished"
             << "updated" << count << "shops";
    // The lock is already released, so a slot may call GetShopName.
    emit FetchShopMapSuccess(count);
}

QMap<QString, QString> TShopMapManager::ReadShops(const QJsonArray& shops)
{
    QMap<QString, QString> map;
    for (const QJsonValue& value : shops) {
        if (!value.isObject())
            continue;
        const qint64 id = WholeNumber(value.toObject().value(QStringLiteral("id")));
        const QString name = value.toObject().value(QStringLiteral("name")).toString();
        // An id that could not be read is 0 and is skipped here, as is a shop without a name. Of
        // two entries with the same id, the later one wins.
        if (id > 0 && !name.isEmpty())
            map.insert(QString::number(id), name);
    }
    return map;
}
