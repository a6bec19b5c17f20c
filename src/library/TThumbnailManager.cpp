/*
 * Fetches cover pictures and keeps a reduced copy of each on disk. DownloadThumbnail derives the
 * local path from the URL, starts one GET on an access manager made for it and files path and URL
 * under that manager in m_pending. OnGetFinished takes the entry back, and StoreCover decodes,
 * scales and writes the body before DownloadFinished goes out. GetThumbnailPath derives the same
 * path again, so the files themselves are the index of what has been stored.
 */
#include "library/TThumbnailManager.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "library/THttpFileRequest.h"
#include "platform/qt/AtomicFile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

TInstanceHolder<TThumbnailManager> g_instance;
// 16 << 20 is 16777216 bytes; a body of exactly that size still passes.
constexpr qint64 kMaxBody = 16 << 20;
constexpr int kMaxSide = 10000;
constexpr int kThumbnailSide = 150;

// LocalPath appends the name to the folder unchanged, so names that mean the folder itself or its
// parent are refused, as are control characters.
bool IsUsableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Ends a cover download whose answer cannot be a cover, before its body is read.
void GuardReply(QNetworkReply* reply)
{
    // Integer division keeps the first digit: 200 and 302 pass, 404 gives 4 and aborts. A 3xx has
    // to pass because redirects are followed. A missing length header reads as 0 and is left to
    // the progress check below.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const int status = THttpFileRequest::StatusCode(reply);
        if ((status / 100 != 2 && status / 100 != 3)
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxBody)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBody)
            reply->abort();
    });
}

} // namespace

QString ThumbnailFileName(const QString& url)
{
    const int slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    QString name = url.mid(slash + 1);
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    return name;
}

TThumbnailManager* TThumbnailManager::Instance()
{
    return g_instance.Get([] { return new TThumbnailManager(); });
}

void TThumbnailManager::Shutdown()
{
    g_instance.Reset();
}

TThumbnailManager::~TThumbnailManager()
{
    // Each access manager takes its reply with it; nothing is stored or announced.
    const QList<QNetworkAccessManager*> managers = m_pending.keys();
    // Emptied before the deletion, so a finished signal raised while a manager goes down finds no
    // entry and OnGetFinished returns.
    m_pending.clear();
    qDeleteAll(managers);
}

QString TThumbnailManager::LocalPath(const QString& url)
{
    const QString name = ThumbnailFileName(url);
    if (!IsUsableName(name))
        return QString();
    const QString folder = TCommonApp::Instance()->GetThumbnailDir();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

QString TThumbnailManager::GetThumbnailPath(const QString& url) const
{
    const QString path = LocalPath(url);
    return !path.isEmpty() && QFile::exists(path) ? path : QString();
}

// True means only that the request was started; a later failure is logged and brings no signal. An
// empty or unusable name, or a URL that is not http, gives false.
bool TThumbnailManager::DownloadThumbnail(const QString& url)
{
    const QString path = LocalPath(url);
    const QUrl parsed(url, QUrl::TolerantMode);
    if (url.isEmpty() || path.isEmpty() || !THttpFileRequest::IsHttpUrl(parsed))
        return false;
    auto* manager = new QNetworkAccessManager;
    connect(manager, &QNetworkAccessManager::finished, this, &TThumbnailManager::OnGetFinished);
    QNetworkRequest request(parsed);
    THttpFileRequest::PrepareFollowingRedirects(request);
    m_pending.insert(manager, qMakePair(path, url));
    GuardReply(manager->get(request));
    return true;
}

void TThumbnailManager::OnGetFinished(QNetworkReply* reply)
{
    QNetworkAccessManager* manager = reply->manager();
    // Deleted later because its own signal is being delivered; the reply belongs to it and stays
    // readable until then.
    manager->deleteLater();
    if (!m_pending.contains(manager))
        return;
    const QPair<QString, QString> entry = m_pending.take(manager);
    const QString& path = entry.first;
    const QString& url = entry.second;
    const int status = THttpFileRequest::StatusCode(reply);
    if (reply->error() != QNetworkReply::NoError || status / 100 != 2) {
        qWarning() << "TThumbnailManager::OnGetFinished"
                   << "failed" << url << reply->error() << status;
        return;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty() || body.size() > kMaxBody || !StoreCover(body, path))
        return;
    emit DownloadFinished(url);
}

// The body as an image fitted to 150 x 150, in the format it came in (PNG where Qt cannot
// write that format), replacing the file at once.
bool TThumbnailManager::StoreCover(const QByteArray& body, const QString& path) const
{
    QBuffer buffer;
    buffer.setData(body);
    QImageReader reader(&buffer);
    // Read from the header where the format allows, so an oversized picture is refused before its
    // pixels are decoded. An unknown size is -1 x -1 and passes, hence the second test after the
    // read.
    const QSize size = reader.size();
    QByteArray format = reader.format(); // before the read, which forgets it
    if (size.width() > kMaxSide || size.height() > kMaxSide) {
        qWarning() << "TThumbnailManager::StoreCover"
                   << "image too large" << size;
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide) {
        qWarning() << "TThumbnailManager::StoreCover"
                   << "not an image" << path << reader.errorString();
        return false;
    }
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = QByteArrayLiteral("png");
    // A 600 x 300 picture becomes 150 x 75; a smaller one is enlarged, 50 x 100 to 75 x 150.
    const QImage scaled = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QBuffer encoded;
    // Encoded in memory first, so a failed encoding never touches a cover already stored.
    if (!encoded.open(QIODevice::WriteOnly) || !scaled.save(&encoded, format.constData())
        || !platform::WriteFileAtomically(path, encoded.data())) {
        qWarning() << "TThumbnailManager::StoreCover"
                   << "cannot write" << path;
        return false;
    }
    return true;
}
