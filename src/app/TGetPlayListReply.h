#pragma once

#include "app/THttpReply.h"

#include <QString>

// A play-list request. The service's reply carries nothing the program reads yet: ParseResult
// only checks that the body is a JSON object.
class TGetPlayListReply : public THttpReply
{
    Q_OBJECT
public:
    // Null for a null reply; the caller owns the new object.
    static TGetPlayListReply* Create(QNetworkReply* reply);

    bool ParseResult();
    using THttpReply::GetErrorMessage;
    QString GetErrorMessage() const { return THttpReply::GetErrorMessage(m_resultCode); }

private:
    explicit TGetPlayListReply(QNetworkReply* reply);

    QString m_text;
    QString m_resultCode;
};
