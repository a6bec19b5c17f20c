// The text viewer's render program runs once: each picture it writes decodes and is not uniform.
#include "tests/player/TRenderRun.h"

#include <QtTest>

class TestRenderTextViewer : public QObject
{
    Q_OBJECT
private slots:
    void rendersEveryPicture();
};

void TestRenderTextViewer::rendersEveryPicture()
{
    const QStringList pictures{QStringLiteral("defaults.png"), QStringLiteral("search.png"),
                               QStringLiteral("colour_popup.png"), QStringLiteral("limit_box.png"),
                               QStringLiteral("size24_colour.png")};
    const QString fault = TRenderRun::Check(QStringLiteral(RENDER_TEXT_VIEWER), pictures, 60000);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(TestRenderTextViewer)
#include "TestRenderTextViewer.moc"
