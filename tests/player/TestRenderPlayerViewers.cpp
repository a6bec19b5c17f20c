// The player viewers' render program runs once: each picture it writes decodes and is not uniform.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestRenderPlayerViewers : public QObject
{
    Q_OBJECT
private slots:
    void rendersEveryPicture();
};

void TestRenderPlayerViewers::rendersEveryPicture()
{
    QTemporaryDir out;
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(RENDER_PLAYER_VIEWERS), {QStringLiteral("--out"), out.path()});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 0);
    for (const char* name : {"version_strip.png", "image_viewer_fitted.png", "image_viewer_actual.png",
                             "image_viewer_loading.png", "image_viewer_failed.png", "flash_playing.png",
                             "flash_no_player.png", "office_converting.png", "office_failed.png", "office_shown.png"}) {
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

QTEST_MAIN(TestRenderPlayerViewers)
#include "TestRenderPlayerViewers.moc"
