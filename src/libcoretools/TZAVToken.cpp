/*
 * Gives clients static access to the one TZAVTokenImpl record. The parse calls fill that record
 * and the getters read single fields of it, so what they return depends on the last parse or
 * reset. Both parse calls go through TZAVGuard::Run, while resets and getters reach the record
 * directly.
 */
#include "libcoretools/TZAVToken.h"

#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVTokenImpl.h"

bool TZAVToken::ParseProtocol(QString link)
{
    return TZAVGuard::Run("TZAVToken::ParseProtocol", false,
                          [&] { return TZAVTokenImpl::Instance().ParseProtocol(link); });
}

// Leaves the link fields alone. A token that cannot be parsed returns false and keeps the earlier
// token and claims.
bool TZAVToken::ParseToken(QString token)
{
    return TZAVGuard::Run("TZAVToken::ParseToken", false, [&] { return TZAVTokenImpl::Instance().ParseToken(token); });
}

bool TZAVToken::Reset()
{
    TZAVTokenImpl::Instance().Reset();
    return true;
}

bool TZAVToken::ResetToken()
{
    TZAVTokenImpl::Instance().ResetToken();
    return true;
}

QString TZAVToken::GetServerIP()
{
    return TZAVTokenImpl::Instance().serverIp;
}

QString TZAVToken::GetServerPort()
{
    return TZAVTokenImpl::Instance().serverPort;
}

QString TZAVToken::GetToken()
{
    return TZAVTokenImpl::Instance().token;
}

QString TZAVToken::GetServerAddr()
{
    return TZAVTokenImpl::Instance().serverAddr;
}

QString TZAVToken::GetProtocol()
{
    return TZAVTokenImpl::Instance().protocol;
}

QString TZAVToken::GetWebMethod()
{
    return TZAVTokenImpl::Instance().webMethod;
}

// After a parsed token, 0 means that the claim is 0, missing or not a usable number; -1 comes from
// ResetToken.
int TZAVToken::GetUserID()
{
    return TZAVTokenImpl::Instance().userId;
}

QString TZAVToken::GetUserNameW()
{
    return TZAVTokenImpl::Instance().userName;
}

QString TZAVToken::GetRealName()
{
    return TZAVTokenImpl::Instance().realName;
}

QJsonObject TZAVToken::GetPermission()
{
    return TZAVTokenImpl::Instance().permissions;
}

QString TZAVToken::GetPublisherID()
{
    return TZAVTokenImpl::Instance().publisherId;
}

QString TZAVToken::GetPublisherName()
{
    return TZAVTokenImpl::Instance().publisherName;
}

QString TZAVToken::GetActionType()
{
    return TZAVTokenImpl::Instance().actionType;
}

// Unlike the user id, a number written as text is not accepted here and gives 0.
int TZAVToken::GetIAT()
{
    return TZAVTokenImpl::Instance().issuedAt;
}

QString TZAVToken::GetISS()
{
    return TZAVTokenImpl::Instance().issuer;
}

QString TZAVToken::GetJTI()
{
    return TZAVTokenImpl::Instance().tokenId;
}

QString TZAVToken::GetPortraitsUrl()
{
    return TZAVTokenImpl::Instance().portraitsUrl;
}

TZAVToken& TZAVToken::operator=(const TZAVToken&)
{
    return *this;
}
