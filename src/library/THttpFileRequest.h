#pragma once

#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

// The rules every file request of the downloads follows: TLS as for the maker's services, the
// bytes as stored (no compression: a range of a compressed body is not the file's bytes),
// redirects only to http or https and never from https to http.
namespace THttpFileRequest {

// Redirects are followed by the caller (manual policy).
void Prepare(QNetworkRequest& request);
// Qt follows up to five redirects under the rules above.
void PrepareFollowingRedirects(QNetworkRequest& request);
bool IsHttpUrl(const QUrl& url);
// The reply's redirect target resolved against its URL; empty when there is none or it breaks
// the rules.
QUrl RedirectTarget(const QNetworkReply* reply);
// The body is the bytes as stored (no Content-Encoding other than identity).
bool IsIdentityBody(const QNetworkReply* reply);
// The HTTP status of the reply, 0 when there is none.
int StatusCode(const QNetworkReply* reply);

} // namespace THttpFileRequest
