// The review program of the device and settings pages writes every picture it names.
#include "tests/ui/TReviewProgram.h"

#include <QtTest>

// Hands a fixed list of picture names to RunReviewProgram and takes the string it returns as the
// verdict: empty passes, anything else fails the test and is printed as the reason.
class TestRenderDeviceSettings : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryPicture();
};

void TestRenderDeviceSettings::writesEveryPicture()
{
    const QStringList pictures = {QStringLiteral("device_icons"),    QStringLiteral("device_list"),
                                  QStringLiteral("device_no_pen"),   QStringLiteral("delete_question"),
                                  QStringLiteral("setting_general"), QStringLiteral("setting_play"),
                                  QStringLiteral("setting_about"),   QStringLiteral("setting_page")};
    const QString failure = RunReviewProgram("TAVELO_RENDER_DEVICE_SETTINGS", pictures, 60000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The guiless main creates a QCoreApplication only, so no widget can be made here.
QTEST_GUILESS_MAIN(TestRenderDeviceSettings)
#include "TestRenderDeviceSettings.moc"
