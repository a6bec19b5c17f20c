/*
 * Looks up goods ids for a list of codes with one HTTP post and reports them by signal. Search
 * builds the JSON body and posts it; the shared request manager later announces the reply to
 * OnRequestFinished, which parses it and emits SearchFinished. m_busy spans that time, so one
 * searcher has at most one request running.
 */
#include "content/TZavCodeSearcher.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TJsonObject.h"

#include <QJsonObject>

TZavCodeSearcher::TZavCodeSearcher(const QList<TZavCode>& codes, QObject* parent) : QObject(parent), m_codes(codes)
{
    // Finished comes from the shared manager, so replies to other requesters arrive here too and
    // the slot has to filter them.
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TZavCodeSearcher::OnRequestFinished);
}

TZavCodeSearcher::TZavCodeSearcher(const TZavCode& code, QObject* parent)
    : TZavCodeSearcher(QList<TZavCode>{code}, parent)
{
}

TJsonArray TZavCodeSearcher::requestBody(bool withSuffix, bool withVersion) const
{
    TJsonArray body;
    for (const TZavCode& code : m_codes) {
        const QString suffix = code.SuffixString();
        // A suffix of zeros only, such as "00000", counts as none and is sent as an empty string.
        const bool suffixCounts = withSuffix && suffix.toUInt() != 0;
        body.m_jsonArray.append(QJsonObject{
            {QStringLiteral("service"), code.ServiceString()},
            {QStringLiteral("prefix"), code.PrefixString()},
            {QStringLiteral("suffix"), suffixCounts ? suffix : QString()},
            {QStringLiteral("version"), withVersion ? QString::number(code.Version()) : QStringLiteral("0")}});
    }
    return body;
}

void TZavCodeSearcher::Search(bool withSuffix, bool withVersion)
{
    if (m_busy)
        return;
    TJsonArray body = requestBody(withSuffix, withVersion);
    m_busy = THttpRequestManager::Instance()->Post(this, TCommonApp::Instance()->GetSuffixSearchUrl(), body);
    // A refused post brings no reply, so the failure is reported at once, before Search returns;
    // connect to SearchFinished first.
    if (!m_busy)
        emit SearchFinished(false, QStringList());
}

void TZavCodeSearcher::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                         QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(error)
    Q_UNUSED(errorString)
    Q_UNUSED(statusCode)
    if (requester != this || !url.contains(TCommonApp::Instance()->GetSuffixSearchUrl()))
        return;
    // A failed request fails here too: its body is no success reply.
    const QStringList ids = goodsIds(data);
    // Cleared before the signal, so a connected slot can start the next search directly.
    m_busy = false;
    emit SearchFinished(!ids.isEmpty(), ids);
}

QStringList TZavCodeSearcher::goodsIds(const QByteArray& data)
{
    TJsonObject reply;
    if (!reply.FromJson(data))
        return QStringList();
    const QJsonObject& o = reply.m_jsonObject;
    // Success needs both the all-zero result code and an array in data; otherwise the list is
    // empty, which the caller reports as not ok.
    if (o.value(QStringLiteral("resultCode")).toString().compare(QLatin1String("00000000"), Qt::CaseInsensitive) != 0
        || !o.value(QStringLiteral("data")).isArray())
        return QStringList();
    QStringList ids;
    for (const QJsonValue& id : o.value(QStringLiteral("data")).toArray())
        ids.append(id.toString());
    return ids;
}
