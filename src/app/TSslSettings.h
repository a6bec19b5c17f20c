#pragma once

#include <QStringList>

class QNetworkRequest;

// TLS of every request to the maker's services: the peer is verified (host name included)
// against the platform's certificate authorities plus the extra CA file named in server.ini
// ("config/caFile") and any further files given; the platform's secure protocol versions.
class TSslSettings
{
public:
    static void Apply(QNetworkRequest& request, const QStringList& moreCaFiles = QStringList());
};
