// The text viewer's render program runs once: each picture it writes decodes and is not uniform.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestRenderTextViewer : public QObject
{
    Q_OBJECT
private slots:
    void rendersEveryPicture();
};

void TestRenderTextViewer::rendersEveryPicture()
{
    QTemporaryDir out;
    QProcess tool;
    tool.start(QStringLiteral(RENDER_TEXT_VIEWER), {QStringLiteral("--out"), out.path()});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    for (const char* name : {"defaults.png", "search.png", "colour_popup.png", "limit_box.png", "size24_colour.png"}) {
        const QImage image(out.filePath(QLatin1String(name)));
        QVERIFY2(!image.isNull(), name);
        const QRgb first = image.pixel(0, 0);
        bool uniform = true;
        for (int y = 0; y < image.height() && uniform; y += 3) {
            for (int x = 0; x < image.width() && uniform; x += 3)
                uniform = image.pixel(x, y) == first;
        }
        QVERIFY2(!uniform, name);
    }
}

QTEST_MAIN(TestRenderTextViewer)
#include "TestRenderTextViewer.moc"
