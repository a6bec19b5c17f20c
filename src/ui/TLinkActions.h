#pragma once

#include <QObject>

#include <memory>

class QWidget;
class TMessageDialog;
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
    // For a link that came from outside the program: the question that names what the action
    // would do and to which host, when it acts with the user's account (a request to a
    // configured server, a goods download); empty when it may run at once.
    static QString OutsideQuestion(const QString& host, const QUrl& link);
    // The question in the program's message box (yes, no, close), and asking it: true on yes.
    static std::unique_ptr<TMessageDialog> OutsideDialog(const QString& question, QWidget* parent);
    static bool AskOutside(const QString& question, QWidget* parent);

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
