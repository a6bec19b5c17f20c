/*
 * Builds the default service addresses from a fixed scheme and port and a host macro that the
 * build may define; all four go through Compose.
 */
#include "libcoretools/TZAVServerDefaults.h"

#ifndef CORETOOLS_MONITOR_SERVER_HOST
// A build that defines one of these macros must give a quoted string literal, as QStringLiteral
// accepts nothing else.
#define CORETOOLS_MONITOR_SERVER_HOST ""
#endif
#ifndef CORETOOLS_FEEDBACK_SERVER_HOST
#define CORETOOLS_FEEDBACK_SERVER_HOST ""
#endif
#ifndef CORETOOLS_UPGRADE_SERVER_HOST
#define CORETOOLS_UPGRADE_SERVER_HOST ""
#endif
#ifndef CORETOOLS_COLLECT_SERVER_HOST
#define CORETOOLS_COLLECT_SERVER_HOST ""
#endif

QString TZAVServerDefaults::Compose(const char* scheme, const QString& host, int port)
{
    if (host.isEmpty())
        return QString();
    return QString::fromLatin1(scheme) + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port);
}

QString TZAVServerDefaults::MonitorServerUrl()
{
    return Compose("http", QStringLiteral(CORETOOLS_MONITOR_SERVER_HOST), 51118);
}

QString TZAVServerDefaults::FeedbackServerUrl()
{
    return Compose("https", QStringLiteral(CORETOOLS_FEEDBACK_SERVER_HOST), 10010);
}

QString TZAVServerDefaults::UpgradeServerUrl()
{
    return Compose("http", QStringLiteral(CORETOOLS_UPGRADE_SERVER_HOST), 51117);
}

QString TZAVServerDefaults::CollectServerUrl()
{
    return Compose("http", QStringLiteral(CORETOOLS_COLLECT_SERVER_HOST), 18086);
}
