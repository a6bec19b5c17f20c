#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The action hosts of the "tavelo" link grammar: each does one thing and leaves the pages and
// the history as they are. HTTP requests name the requester given at construction; nobody reads
// their replies.
class TLinkActions : public QObject
{
    Q_OBJECT
public:
    explicit TLinkActions(QObject* requester);

    // Performs the action named by host (lower case); false when host names no action.
    bool Perform(const QString& host, const QUrl& link);

signals:
    void GetFocus();

private:
    void OpenGoods(const QUrl& link);
    void AddDownload(const QUrl& link);
    void OpenLocalDir(const QUrl& link);
    void SendCode(const QUrl& link);
    void HttpGet(const QUrl& link);
    void HttpPost(const QUrl& link);
    void OpenSystemBrowser(const QUrl& link);
    // Hands a URL to the desktop's opener; logs when none could be started.
    static void OpenOutside(const QString& host, const QUrl& url);

    QObject* m_requester;
};
