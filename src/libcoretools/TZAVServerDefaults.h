#pragma once

#include <QString>

// Built-in base addresses of the maker's services, used when the settings hold none. The hosts
// are configuration of the build (empty unless configured); scheme and port are fixed. Without a
// host the default is empty, so nothing is stored and the service is simply not configured.
class TZAVServerDefaults
{
public:
    static QString MonitorServerUrl();
    static QString FeedbackServerUrl();
    static QString UpgradeServerUrl();
    static QString CollectServerUrl();

    // "scheme://host:port"; empty when host is empty.
    static QString Compose(const char* scheme, const QString& host, int port);
};
