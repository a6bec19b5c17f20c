// The review program of the download and feedback pages writes every picture it names.
#include "tests/ui/TReviewProgram.h"

#include <QtTest>

// Asks RunReviewProgram for six named pictures and turns the string it returns into the test
// result, where only an empty string passes.
class TestRenderDownloadsFeedback : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryPicture();
};

void TestRenderDownloadsFeedback::writesEveryPicture()
{
    const QStringList pictures = {QStringLiteral("feedback_empty"),        QStringLiteral("feedback_errors"),
                                  QStringLiteral("feedback_picture"),      QStringLiteral("downloads_awaiting"),
                                  QStringLiteral("downloads_downloading"), QStringLiteral("downloads_downloaded")};
    const QString failure = RunReviewProgram("TAVELO_RENDER_DOWNLOADS_FEEDBACK", pictures, 60000);
    // qPrintable's buffer lives until the end of the full expression, long enough for the message
    // to be reported.
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(TestRenderDownloadsFeedback)
#include "TestRenderDownloadsFeedback.moc"
