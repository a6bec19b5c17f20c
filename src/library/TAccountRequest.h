#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <functional>

// What the account managers' requests share: a transfer time-out (30 s;
// TAVELO_TEST_ACCOUNT_TIMEOUT_MS in tests), so a silent server ends like a refused one, no
// redirect followed, and an answer through the event loop for a send the request layer refused.
class TAccountRequest
{
public:
    static QNetworkRequest For(const QString& url);
    // Runs answer on the next turn of the event loop, unless context is gone by then.
    static void AnswerLater(QObject* context, std::function<void()> answer);
    // The URL with the query items appended, each value percent-encoded.
    static QString WithQuery(const QString& url, const QList<QPair<QString, QString>>& items);
};
