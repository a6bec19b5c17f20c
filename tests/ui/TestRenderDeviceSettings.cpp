// The review program of the device and settings pages writes every picture it names.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestRenderDeviceSettings : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryPicture();
};

void TestRenderDeviceSettings::writesEveryPicture()
{
    const QString program = qEnvironmentVariable("TAVELO_RENDER_DEVICE_SETTINGS");
    QVERIFY(QFileInfo(program).isExecutable());
    QTemporaryDir out;
    QProcess render;
    render.start(program, {QStringLiteral("--out"), out.path()});
    QVERIFY(render.waitForStarted());
    if (!render.waitForFinished(60000)) {
        render.kill();
        render.waitForFinished();
        QFAIL("the program did not end");
    }
    QCOMPARE(render.exitCode(), 0);
    for (const char* name : {"device_icons", "device_list", "device_no_pen", "delete_question", "setting_general",
                             "setting_play", "setting_about", "setting_page"}) {
        const QImage image(out.filePath(QLatin1String(name) + QStringLiteral(".png")));
        QVERIFY2(!image.isNull() && image.width() > 100, name);
    }
}

QTEST_GUILESS_MAIN(TestRenderDeviceSettings)
#include "TestRenderDeviceSettings.moc"
