#pragma once

#include <QObject>
#include <QString>

class TGetPreviewFileReply;

// Builds the image viewer's preview-list requests: a form post with an empty body to the
// list's URL, its page chosen by the query item "id", carrying the session cookie
// "JSESSIONID". Each returns a new reply object that the caller owns, or null when nothing
// was sent. GUI thread only.
class TRequestManager : public QObject
{
    Q_OBJECT
public:
    static TRequestManager* Instance();
    static void Shutdown();

    // The URL with its "id" item replaced by id and moved to the end; empty when it has none.
    QString ChangeReqUrlId(const QString& url, const QString& id);
    TGetPreviewFileReply* GetPreviewFile(const QString& url, const QString& cookieValue);
    // The page named by id; spare is not used.
    TGetPreviewFileReply* GetNextPreviewFile(const QString& id, const QString& spare, const QString& url,
                                             const QString& cookieValue);
    TGetPreviewFileReply* GetPrevPreviewFile(const QString& id, const QString& spare, const QString& url,
                                             const QString& cookieValue);
    TGetPreviewFileReply* PostPreviewRequest(const QString& url, const QString& cookieValue);

private:
    TRequestManager() = default;
};
