#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

// JSON and text replies are read whole into memory, so a faulty server must not be able to
// exhaust it: a reply whose body is announced or received beyond the limit is aborted. Downloads
// stream to disk and are not watched.
namespace TReplyLimit {

constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// Aborts the reply once its body passes maxBytes; Exceeded() tells afterwards.
void Watch(QNetworkReply* reply, qint64 maxBytes = kMaxBytes);
bool Exceeded(const QNetworkReply* reply);
// The error text reported for such a reply.
QString ErrorText(qint64 maxBytes = kMaxBytes);

} // namespace TReplyLimit
