/*
 * Ties a size limit to a network reply and records a breach as a property on the reply itself, so
 * no separate table has to be kept or cleaned up.
 */
#include "platform/qt/TReplyLimit.h"

#include <QDebug>
#include <QNetworkReply>
#include <QVariant>

namespace TReplyLimit {

namespace {
const char kExceededProperty[] = "tavelo_reply_too_large";
}

void Watch(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // total is the announced length (-1 unknown); received counts what has arrived so far.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        // With a limit of 100, an announced 500 aborts at the first report, while an unknown
        // length of -1 passes until received reaches 101.
        if ((received <= maxBytes && total <= maxBytes) || reply->property(kExceededProperty).toBool())
            return;
        qWarning() << "TReplyLimit::Watch"
                   << "reply from" << reply->url().host() << "exceeds" << maxBytes << "bytes, aborted";
        // Set before abort(), which emits finished(), so handlers of that signal already see
        // Exceeded() as true.
        reply->setProperty(kExceededProperty, true);
        reply->abort();
    });
}

bool Exceeded(const QNetworkReply* reply)
{
    return reply && reply->property(kExceededProperty).toBool();
}

QString ErrorText(qint64 maxBytes)
{
    return QStringLiteral("reply larger than %1 bytes").arg(maxBytes);
}

} // namespace TReplyLimit
