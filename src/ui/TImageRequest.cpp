/*
 * Turns a page's JSON request into a size limit and a list of formats, and a chosen file back into
 * JSON. Parse() must succeed first, since Filter() and Accepts() read the list it fills.
 * ContentFormat() gives a name in the form Accepts() compares, so that the bytes can decide and
 * not the file's extension.
 */
#include "ui/TImageRequest.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

bool TImageRequest::Parse(const QByteArray& param, TImageRequest* request)
{
    const QJsonDocument document = QJsonDocument::fromJson(param);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Read as a number first: a huge or fractional value must not become garbage as an int.
    const double size = std::floor(object.value(QStringLiteral("maxSize")).toDouble(0));
    // 2.7 becomes 2 and 5000 becomes 256; 0.5, a negative, a missing or a non-numeric value gives
    // 1.
    request->m_maxMegabytes = size >= 1 ? static_cast<qint64>(std::min(size, double(kMaxMegabytes))) : 1;
    const QJsonValue formats = object.value(QStringLiteral("imageFormat"));
    if (!formats.isArray())
        return false;
    request->m_formats.clear();
    for (const QJsonValue& format : formats.toArray()) {
        if (format.isString())
            request->m_formats.append(format.toString());
    }
    if (request->m_formats.isEmpty())
        return false;
    // Qt's reader reports "jpeg" for such files, so a request for "jpg" alone would otherwise turn
    // them down in Accepts().
    if (request->m_formats.contains(QStringLiteral("jpg"), Qt::CaseInsensitive)
        && !request->m_formats.contains(QStringLiteral("jpeg"), Qt::CaseInsensitive))
        request->m_formats.append(QStringLiteral("jpeg"));
    return true;
}

QString TImageRequest::Filter() const
{
    QString filter = QCoreApplication::translate("TBrowserWidget", "Images (");
    for (const QString& format : m_formats)
        filter += QStringLiteral("*.") + format + QLatin1Char(' ');
    // Drops the blank after the last pattern: "jpg" and "jpeg" give "Images (*.jpg *.jpeg)". The
    // list must not be empty, or the bracket would go instead.
    filter.chop(1);
    return filter + QLatin1Char(')');
}

bool TImageRequest::Accepts(const QByteArray& format) const
{
    return !format.isEmpty() && m_formats.contains(QString::fromLatin1(format), Qt::CaseInsensitive);
}

QByteArray TImageRequest::ContentFormat(const QByteArray& data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

QByteArray TImageRequest::Answer(const QString& fileName, const QByteArray& data, const QImage& image)
{
    // The name's suffix labels the data as written: "a.PNG" gives "data:image/PNG;base64,".
    const QString suffix = QFileInfo(fileName).suffix();
    QJsonObject answer;
    const QString base64 = QStringLiteral("data:image/") + suffix + QStringLiteral(";base64,")
                           + QString::fromLatin1(data.toBase64());
    answer.insert(QStringLiteral("filebase64"), base64);
    answer.insert(QStringLiteral("fileformat"), suffix);
    answer.insert(QStringLiteral("filename"), fileName);
    // Counts the raw bytes, not the Base64 text, which is about a third longer.
    answer.insert(QStringLiteral("filesize"), static_cast<double>(data.size()));
    answer.insert(QStringLiteral("imageheight"), image.height());
    answer.insert(QStringLiteral("imagewidth"), image.width());
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
