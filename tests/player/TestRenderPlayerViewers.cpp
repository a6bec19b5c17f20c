// The player viewers' render program runs once: each picture it writes decodes and is not uniform.
#include "tests/player/TRenderRun.h"

#include <QtTest>

// A single slot covers all ten pictures, so the program need not be started again for each one,
// and a reported fault fails the whole set.
class TestRenderPlayerViewers : public QObject
{
    Q_OBJECT
private slots:
    void rendersEveryPicture();
};

void TestRenderPlayerViewers::rendersEveryPicture()
{
    const QStringList pictures{QStringLiteral("version_strip.png"),       QStringLiteral("image_viewer_fitted.png"),
                               QStringLiteral("image_viewer_actual.png"), QStringLiteral("image_viewer_loading.png"),
                               QStringLiteral("image_viewer_failed.png"), QStringLiteral("flash_playing.png"),
                               QStringLiteral("flash_no_player.png"),     QStringLiteral("office_converting.png"),
                               QStringLiteral("office_failed.png"),       QStringLiteral("office_shown.png")};
    // The macro has to expand to a string literal, because QStringLiteral adds its prefix at
    // compile time.
    const QString fault = TRenderRun::Check(QStringLiteral(RENDER_PLAYER_VIEWERS), pictures, 120000,
                                            QProcess::ForwardedChannels);
    // Check answers with a text: empty means success, anything else is printed as the reason for
    // the failure.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(TestRenderPlayerViewers)
#include "TestRenderPlayerViewers.moc"
