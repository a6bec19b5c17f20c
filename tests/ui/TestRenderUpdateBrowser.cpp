// The review program of the update dialogs, the browser page and the firmware questions writes
// every picture it names.
#include "tests/ui/TReviewProgram.h"

#include <QtTest>

class TestRenderUpdateBrowser : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryPicture();
};

void TestRenderUpdateBrowser::writesEveryPicture()
{
    // Each group of shots adds its pictures here.
    const QStringList pictures = {
        QStringLiteral("update_question"),        QStringLiteral("update_dialog_0"),
        QStringLiteral("update_dialog_42"),       QStringLiteral("update_retry"),
        QStringLiteral("update_install"),         QStringLiteral("update_no_launcher"),
        QStringLiteral("update_question_forced"), QStringLiteral("browser_loading"),
        QStringLiteral("browser_leave_question"), QStringLiteral("firmware_question"),
        QStringLiteral("firmware_success"),       QStringLiteral("firmware_failed"),
    };
    const QString failure = RunReviewProgram("TAVELO_RENDER_UPDATE_BROWSER", pictures, 150000,
                                             QProcess::ForwardedChannels);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(TestRenderUpdateBrowser)
#include "TestRenderUpdateBrowser.moc"
