/*
 * Turns usage records into a JSON array and posts it. The base class drives the request: its
 * StartTask calls Send, which builds the array through Body, and its OnFinished calls Judge for a
 * reply without a network error. The records are copied on construction, so the caller's list may
 * change before the upload starts.
 */
#include "libcoretools/TZAVUploadTaskCollect.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace {
// Starts an object with two text fields; the caller may insert more into the result.
QJsonObject Pair(const char* first, const QString& a, const char* second, const QString& b)
{
    return QJsonObject{{QLatin1String(first), a}, {QLatin1String(second), b}};
}

QJsonObject RecordObject(const TZAVCollectParam& r)
{
    QJsonObject data;
    data.insert(QStringLiteral("publisher_id"), r.publisherId);
    data.insert(QStringLiteral("system_id"), r.sysId);
    data.insert(QStringLiteral("uuid"), r.uuid);
    data.insert(QStringLiteral("business_point"), r.businessPoint);
    data.insert(QStringLiteral("production_type"), r.productionType);
    data.insert(QStringLiteral("create_at"), r.createAt);
    data.insert(QStringLiteral("operate_at"), r.operateAt);
    data.insert(QStringLiteral("operator"), Pair("name", r.operatorName, "role", r.operatorRole));
    // insert() stores the object as it is at that moment, so target, event and node must be
    // complete before they go into data.
    QJsonObject target = Pair("type", r.targetType, "name", r.targetName);
    target.insert(QStringLiteral("isli_code"), r.targetIsliCode);
    target.insert(QStringLiteral("isbn"), r.targetIsbn);
    data.insert(QStringLiteral("target"), target);
    QJsonObject event = Pair("type", r.eventType, "name", r.eventName);
    event.insert(QStringLiteral("description"), r.eventDescription);
    data.insert(QStringLiteral("event"), event);
    QJsonObject node = Pair("name", r.nodeName, "ip", r.nodeIp);
    node.insert(QStringLiteral("description"), r.nodeDescription);
    data.insert(QStringLiteral("node"), node);
    // The record's type stands beside data, not inside it.
    return QJsonObject{{QStringLiteral("type"), r.type}, {QStringLiteral("data"), data}};
}
} // namespace

TZAVUploadTaskCollect::TZAVUploadTaskCollect(const QString& url, const QList<TZAVCollectParam>& records,
                                             QObject* parent)
    : TZAVUploadTask(url, parent), m_records(records)
{
}

QJsonArray TZAVUploadTaskCollect::Body() const
{
    // No records give an empty array, which is still posted.
    QJsonArray body;
    for (const TZAVCollectParam& record : m_records)
        body.append(RecordObject(record));
    return body;
}

QNetworkReply* TZAVUploadTaskCollect::Send(QNetworkAccessManager& manager, QNetworkRequest& request)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return manager.post(request, QJsonDocument(Body()).toJson(QJsonDocument::Indented));
}

EZAVUploadStatus TZAVUploadTaskCollect::Judge(QNetworkReply& reply)
{
    // Only 200 counts; 201 or 204 is not accepted. Without a status the attribute is invalid and
    // toInt() gives 0, which is refused too. The answer's body is not read.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 ? EZAVUploadStatus::Finished
                                                                                    : EZAVUploadStatus::NotAccepted;
}
