// The image-format plug-ins opened on a thread of their own while the GUI thread reads and writes
// images. Each function must come first in its process: the plug-ins open once per process.
#include "app/TImageFormatLoader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtTest>

class TestImageFormatLoader : public QObject
{
    Q_OBJECT
private slots:
    void imagesWhileThePlugInsOpen();
    void endsWhileTheyOpen();
};

namespace {
const QByteArray kSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='10'>"
                        "<rect width='12' height='10' fill='red'/></svg>";

// Read back without naming the format, as a file from a style sheet is.
QSize ReadBack(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read().size();
}
} // namespace

void TestImageFormatLoader::imagesWhileThePlugInsOpen()
{
    TImageFormatLoader loader;
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Built in, and from three plug-ins of their own.
    for (const char* format : {"png", "bmp", "jpeg", "tiff", "webp"}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY2(QImageWriter(&buffer, format).write(image), format);
        QCOMPARE(ReadBack(buffer.data()), image.size());
    }
    QCOMPARE(ReadBack(kSvg), QSize(12, 10));
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* format : {"png", "jpeg", "tiff", "webp", "svg", "gif"})
        QVERIFY2(formats.contains(format), format);
}

void TestImageFormatLoader::endsWhileTheyOpen()
{
    {
        TImageFormatLoader loader;
    }
    QCOMPARE(ReadBack(kSvg), QSize(12, 10));
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestImageFormatLoader test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestImageFormatLoader.moc"
