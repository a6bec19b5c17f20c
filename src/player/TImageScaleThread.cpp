/*
 * Decides from an image's estimated decoded size whether it can be shown as it is, needs a reduced
 * copy or is refused. run() reads the size and pixel format without decoding, works out the bytes,
 * and only above kScaleLimit decodes a smaller image and saves it as PNG. Each way through run()
 * emits scaleFinished exactly once, with the success flag, the source and the path to use.
 */
#include "player/TImageScaleThread.h"

#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <cmath>

namespace {
// Readers that decode whole images (no reduced read) are refused above this size.
constexpr qint64 kWholeDecodeLimit = qint64(512) * 1024 * 1024;
// Applies to every format, including those with a reduced read. An image of 32768 x 32768 is
// exactly at the limit and still passes.
constexpr qint64 kPixelLimit = qint64(1) << 30;

// One hook serves all instances. It has no lock, so it must be set while no run() is under way.
std::function<void(const QString&)>& StartHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
} // namespace

void TImageScaleThread::SetStartHookForTest(std::function<void(const QString& source)> hook)
{
    StartHook() = std::move(hook);
}

TImageScaleThread::TImageScaleThread(const QString& source, const QString& targetPath)
    : m_source(source), m_targetPath(targetPath)
{
}

int TImageScaleThread::BitsPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
        return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB4444_Premultiplied:
        return 16;
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_RGB666:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_RGB888:
        return 24;
    default:
        return 32;
    }
}

// Debian's PCX and TGA readers report no size: read it from the header (PCX: the window xmin,
// ymin, xmax, ymax at bytes 4-11; TGA: width and height at bytes 12-15).
QSize TImageScaleThread::HeaderSize(const QByteArray& format) const
{
    QFile file(m_source);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    const QByteArray header = file.read(16);
    // Both layouts need bytes up to 15, so a shorter file yields an invalid size, which Acceptable
    // refuses.
    if (header.size() < 16)
        return QSize();
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    int width = 0;
    int height = 0;
    if (format == "pcx") {
        // The window's corners are inclusive, hence the + 1: xmin 0 and xmax 639 make 640. Swapped
        // corners give zero or less and end as an invalid size.
        width = qFromLittleEndian<quint16>(bytes + 8) - qFromLittleEndian<quint16>(bytes + 4) + 1;
        height = qFromLittleEndian<quint16>(bytes + 10) - qFromLittleEndian<quint16>(bytes + 6) + 1;
    } else {
        width = qFromLittleEndian<quint16>(bytes + 12);
        height = qFromLittleEndian<quint16>(bytes + 14);
    }
    return width > 0 && height > 0 ? QSize(width, height) : QSize();
}

bool TImageScaleThread::Acceptable(const QSize& size, const QByteArray& format, qint64 estimate) const
{
    if (!size.isValid() || size.isEmpty())
        return false;
    if (qint64(size.width()) * size.height() > kPixelLimit)
        return false;
    // PNG and JPEG may exceed the byte limit, as they are read straight into the reduced size.
    const bool reducedRead = format == "png" || format == "jpeg" || format == "jpg";
    return reducedRead || estimate <= kWholeDecodeLimit;
}

void TImageScaleThread::run()
{
    if (StartHook())
        StartHook()(m_source);
    QImageReader reader(m_source);
    if (!reader.canRead()) {
        emit scaleFinished(false, m_source, m_source);
        return;
    }
    const QByteArray format = reader.format().toLower();
    QSize size = reader.size();
    if (!size.isValid() && (format == "pcx" || format == "tga"))
        size = HeaderSize(format);
    QImage::Format pixelFormat = reader.imageFormat();
    // Where the reader cannot name the pixel format, 32 bits are assumed.
    const int bits = pixelFormat == QImage::Format_Invalid ? 32 : BitsPerPixel(pixelFormat);
    // Rows are padded to whole 32-bit words, as in QImage: 101 pixels of 24 bits are 2424 bits,
    // rounded up to 76 words or 304 bytes. An invalid size does no harm here, since Acceptable
    // comes next.
    const qint64 bytesPerLine = ((qint64(size.width()) * bits + 31) / 32) * 4;
    const qint64 estimate = qint64(size.height()) * bytesPerLine;
    if (!Acceptable(size, format, estimate)) {
        qDebug() << "TImageScaleThread::run"
                 << "refused size" << size << format;
        emit scaleFinished(false, m_source, m_source);
        return;
    }
    if (estimate <= kScaleLimit) {
        // The source is returned as the path to use, so no copy is written.
        emit scaleFinished(true, m_source, m_source);
        return;
    }
    // Bytes grow with the area, so each side shrinks by the square root: four times the limit
    // gives a factor of 0.5. The scaled size must be set before read() to take effect.
    const double factor = std::sqrt(double(kScaleLimit) / double(estimate));
    reader.setScaledSize(QSize(int(size.width() * factor), int(size.height() * factor)));
    const QImage image = reader.read();
    if (image.isNull()) {
        qDebug() << "TImageScaleThread::run" << reader.error() << reader.errorString();
        emit scaleFinished(false, m_source, m_targetPath);
        return;
    }
    // The copy is read back at once: light compression keeps the write short.
    const bool saved = !m_targetPath.isEmpty() && image.save(m_targetPath, "PNG", 90);
    // An empty target path or a failed save is reported as a failure, even though the image was
    // decoded.
    emit scaleFinished(saved, m_source, m_targetPath);
}
