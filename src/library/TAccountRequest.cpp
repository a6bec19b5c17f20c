/*
 * Builds network requests with a common time-out and redirect policy, defers answers to the event
 * loop, and appends query items to a URL.
 */
#include "library/TAccountRequest.h"

#include <QMetaObject>
#include <QUrl>

namespace {

constexpr int kTransferTimeoutMs = 30000;

int TransferTimeoutMs()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", &ok);
    // An unset, non-numeric, zero or negative override falls back to 30 seconds; zero would
    // otherwise switch the time-out off.
    return ok && value > 0 ? value : kTransferTimeoutMs;
}

} // namespace

QNetworkRequest TAccountRequest::For(const QString& url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(TransferTimeoutMs());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void TAccountRequest::AnswerLater(QObject* context, std::function<void()> answer)
{
    QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
}

QString TAccountRequest::WithQuery(const QString& url, const QList<QPair<QString, QString>>& items)
{
    // Every reserved character is encoded, "+" too, which a query would otherwise read as a space.
    QString text = url;
    // The URL must not have a query yet, as the first item always follows "?". Names go in
    // unencoded; a value "1+2" for "a" gives "?a=1%2B2".
    QChar separator = QLatin1Char('?');
    for (const auto& item : items) {
        text += separator + item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
        separator = QLatin1Char('&');
    }
    return text;
}
