#pragma once

#include <QJsonObject>
#include <QString>

// The record behind TZAVToken and the checks a link must pass.
class TZAVTokenImpl
{
public:
    static TZAVTokenImpl& Instance();

    bool ParseProtocol(const QString& link);
    bool ParseToken(const QString& token);
    void Reset() { *this = TZAVTokenImpl(); }
    void ResetToken();

    QString serverIp;
    QString serverPort;
    QString token;
    QString serverAddr;
    QString protocol;
    QString webMethod;
    int userId = 0;
    QString userName;
    QString realName;
    QJsonObject permissions;
    QString publisherId;
    QString publisherName;
    QString actionType;
    int issuedAt = 0;
    QString issuer;
    QString tokenId;
    QString portraitsUrl;

private:
    // Why the link is refused; empty when it may be read.
    QString Refusal(const QString& link);
    void ReadClaims(const QJsonObject& claims);
};
