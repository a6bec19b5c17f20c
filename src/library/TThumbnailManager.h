#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The cover file name of a URL: the text behind its last "/", slashes and backslashes removed;
// empty for a URL without "/". A query stays in the name.
QString ThumbnailFileName(const QString& url);

// Keeps goods covers as small files (fitted to 150 x 150) in the thumbnail folder. Only a 2xx
// answer that decodes as an image is stored, written aside and renamed, and only a stored
// cover is announced. GUI thread only.
class TThumbnailManager : public QObject
{
    Q_OBJECT
public:
    static TThumbnailManager* Instance();
    // Aborts the cover downloads under way.
    static void Shutdown();
    ~TThumbnailManager() override;

    QString GetThumbnailPath(const QString& url) const;
    bool DownloadThumbnail(const QString& url);

signals:
    void DownloadFinished(QString url);

private slots:
    void OnGetFinished(QNetworkReply* reply);

private:
    TThumbnailManager() = default;
    static QString LocalPath(const QString& url);
    bool StoreCover(const QByteArray& body, const QString& path) const;

    // The access manager of each download, with its local path and cover URL.
    QMap<QNetworkAccessManager*, QPair<QString, QString>> m_pending;
};
