/*
 * Turns an item's URL into a cache path inside Temp and deletes that file together with its block
 * record.
 */
#include "player/TMediaCacheFile.h"

#include "app/TCommonApp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace TMediaCacheFile {

QString PathFor(const QString& url)
{
    const QString temp = TCommonApp::Instance()->GetTempDir();
    if (temp.isEmpty())
        return QString();
    // The name is checked after decoding, so an encoded ".." is caught as well.
    QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        name = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString path = QDir(temp).filePath(name);
    if (!QFileInfo(path).isDir())
        QDir().mkdir(QFileInfo(path).absolutePath());
    return path;
}

void Remove(const QString& cachePath)
{
    // Without this check an empty path would make the second removal aim at a file named "_rec" in
    // the working directory.
    if (cachePath.isEmpty())
        return;
    QFile::remove(cachePath);
    QFile::remove(cachePath + QStringLiteral("_rec"));
}

} // namespace TMediaCacheFile
