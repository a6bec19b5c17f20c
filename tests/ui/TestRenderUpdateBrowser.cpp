// The review program of the update dialogs, the browser page and the firmware questions writes
// every picture it names.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestRenderUpdateBrowser : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryPicture();
};

void TestRenderUpdateBrowser::writesEveryPicture()
{
    const QString program = qEnvironmentVariable("TAVELO_RENDER_UPDATE_BROWSER");
    QVERIFY(QFileInfo(program).isExecutable());
    QTemporaryDir out;
    QProcess render;
    render.setProcessChannelMode(QProcess::ForwardedChannels);
    render.start(program, {QStringLiteral("--out"), out.path()});
    QVERIFY(render.waitForStarted());
    if (!render.waitForFinished(150000)) {
        render.kill();
        render.waitForFinished();
        QFAIL("the program did not end");
    }
    QCOMPARE(render.exitCode(), 0);
    // Each group of shots adds its pictures here.
    const QStringList pictures = {
        QStringLiteral("update_question"),        QStringLiteral("update_dialog_0"),
        QStringLiteral("update_dialog_42"),       QStringLiteral("update_retry"),
        QStringLiteral("update_install"),         QStringLiteral("update_no_launcher"),
        QStringLiteral("update_question_forced"), QStringLiteral("browser_loading"),
        QStringLiteral("browser_leave_question"), QStringLiteral("firmware_question"),
        QStringLiteral("firmware_success"),       QStringLiteral("firmware_failed"),
    };
    for (const QString& name : pictures) {
        const QImage image(out.filePath(name + QStringLiteral(".png")));
        QVERIFY2(!image.isNull() && image.width() > 100, qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestRenderUpdateBrowser)
#include "TestRenderUpdateBrowser.moc"
