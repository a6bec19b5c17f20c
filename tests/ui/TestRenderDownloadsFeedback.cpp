// The review program of the download and feedback pages writes every picture it names.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestRenderDownloadsFeedback : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryPicture();
};

void TestRenderDownloadsFeedback::writesEveryPicture()
{
    const QString program = qEnvironmentVariable("TAVELO_RENDER_DOWNLOADS_FEEDBACK");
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
    for (const char* name : {"feedback_empty", "feedback_errors", "feedback_picture", "downloads_awaiting",
                             "downloads_downloading", "downloads_downloaded"}) {
        const QImage image(out.filePath(QLatin1String(name) + QStringLiteral(".png")));
        QVERIFY2(!image.isNull() && image.width() > 100, name);
    }
}

QTEST_GUILESS_MAIN(TestRenderDownloadsFeedback)
#include "TestRenderDownloadsFeedback.moc"
