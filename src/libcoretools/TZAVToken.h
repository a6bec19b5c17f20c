#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QJsonObject>
#include <QString>

// Reads a protocol link "scheme://method?ip=…&port=…&token=…" and the claims of its token
// (a JSON Web Token's payload). The claims are decoded, never verified: no access decision may
// rest on them, and a client checks GetServerAddr against its own configured servers before it
// sends the token anywhere. Links come from outside, so a malformed one is refused whole.
// One process-wide record; all calls are meant for one thread.
class CORETOOLS_EXPORT TZAVToken
{
public:
    // False, with every field as after Reset, for a refused link or a token without claims.
    static bool ParseProtocol(QString link);
    static bool ParseToken(QString token);
    static bool Reset();
    // Forgets the token and its claims (user id and issued-at -1); the link fields stay.
    static bool ResetToken();

    static QString GetServerIP();
    static QString GetServerPort();
    static QString GetToken();
    // "https://<ip>:<port>" from a valid ip and port; empty otherwise.
    static QString GetServerAddr();
    static QString GetProtocol();
    static QString GetWebMethod();
    static int GetUserID();
    static QString GetUserNameW();
    static QString GetRealName();
    static QJsonObject GetPermission();
    static QString GetPublisherID();
    static QString GetPublisherName();
    static QString GetActionType();
    static int GetIAT();
    static QString GetISS();
    static QString GetJTI();
    static QString GetPortraitsUrl();

    TZAVToken& operator=(const TZAVToken& other);
};
