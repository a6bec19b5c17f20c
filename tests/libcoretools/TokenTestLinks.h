#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A token of the JSON Web Token layout around claims; its header and signature are filler.
inline QString TokenWithClaims(const QByteArray& claimsJson)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
           + QString::fromLatin1(claimsJson.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + QStringLiteral(".c2lnbmF0dXJl");
}
