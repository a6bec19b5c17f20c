/*
 * Wraps a play-list request whose body the base class collects; ParseResult belongs after the
 * finished signal.
 */
#include "app/TGetPlayListReply.h"

#include <QJsonDocument>

TGetPlayListReply* TGetPlayListReply::Create(QNetworkReply* reply)
{
    return reply ? new TGetPlayListReply(reply) : nullptr;
}

TGetPlayListReply::TGetPlayListReply(QNetworkReply* reply) : THttpReply(reply) {}

bool TGetPlayListReply::ParseResult()
{
    StopTimer();
    // The time-out answer is an object too, so true does not prove that the service replied.
    if (!QJsonDocument::fromJson(m_body).isObject())
        return false;
    m_text.clear();
    m_resultCode.clear();
    return true;
}
