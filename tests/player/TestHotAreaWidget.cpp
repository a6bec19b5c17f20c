/*
 * Checks the hot-area highlight from its settings file to the drawn pixels. The tests write the
 * settings to the one file the widget reads, so those that depend on them write their own first.
 * Starting a flash loads the settings again, and the tests then call onTimer themselves; as no
 * event loop runs meanwhile, the alpha moves only by those calls and tick counts are exact. Pixels
 * are compared at the peak with full alpha, where the highlight hides the page completely.
 */
#include "app/TCommonApp.h"
#include "platform/FileIdentity.h"
#include "player/THotAreaWidget.h"

#include <QPainter>
#include <QSettings>
#include <QtTest>

namespace {

void WriteSettings(std::initializer_list<std::pair<const char*, const char*>> values)
{
    const QString path = TCommonApp::Instance()->GetHotAreaIniFile();
    // Without this, keys left by an earlier test would survive next to the new ones.
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    for (const auto& value : values)
        ini.setValue(QString::fromLatin1(value.first), QString::fromLatin1(value.second));
    // Forces the values to disk before the widget or a file check looks at them.
    ini.sync();
}

QMap<QString, QString> ReadSettings()
{
    QSettings ini(TCommonApp::Instance()->GetHotAreaIniFile(), QSettings::IniFormat);
    // A QMap sorts its keys, so the test of the five names can compare with a fixed alphabetical
    // list.
    QMap<QString, QString> values;
    for (const QString& key : ini.allKeys())
        values.insert(key, ini.value(key).toString());
    return values;
}

THotAreaCurvePoint Corner(int x, int y)
{
    // Both control points lie on the point itself, which makes the sides between such corners
    // straight.
    return THotAreaCurvePoint{QPoint(x, y), QPoint(x, y), QPoint(x, y)};
}

THotArea Rectangle(int left, int top, int right, int bottom)
{
    THotArea area;
    area.code = 12;
    // The side from the last corner back to the first is not listed; the widget closes the path.
    area.paths.append({Corner(left, top), Corner(right, top), Corner(right, bottom), Corner(left, bottom)});
    return area;
}

QImage Page(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// Ticks until the flash stands at its peak.
void TickToPeak(THotAreaWidget& widget)
{
    // The limit of 1000 ends the loop if the alpha never reaches its maximum.
    for (int i = 0; i < 1000 && widget.CurrentAlpha() < widget.MaxAlpha(); ++i)
        widget.onTimer();
}

} // namespace

// The hot-area highlight: its settings file, the flash and the fitted page.
class TestHotAreaWidget : public QObject
{
    Q_OBJECT
private slots:
    void settingsAreNormalisedAndWrittenBack_data();
    void settingsAreNormalisedAndWrittenBack();
    void normalSettingsAreNotRewritten();
    void stepAndInterval_data();
    void stepAndInterval();
    void oneFlashRisesAndFalls();
    void durationZeroAndEndless();
    void clearStopsTheFlash();
    void pageIsFittedAndCentred();
    void fittedRects_data();
    void fittedRects();
    void curveFollowsItsControlPoints();
};

void TestHotAreaWidget::settingsAreNormalisedAndWrittenBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    // A value out of range is replaced by the default, not moved to the nearest limit: 150 becomes
    // 50, not 100, and green 256 becomes 0, not 255.
    QTest::newRow("alpha above 100") << QStringLiteral("alpha") << QStringLiteral("150") << QStringLiteral("50");
    QTest::newRow("red below 0") << QStringLiteral("red") << QStringLiteral("-1") << QStringLiteral("0");
    QTest::newRow("duration not a number")
        << QStringLiteral("duration") << QStringLiteral("abc") << QStringLiteral("3");
    QTest::newRow("duration above 20") << QStringLiteral("duration") << QStringLiteral("21") << QStringLiteral("3");
    QTest::newRow("blue in range") << QStringLiteral("blue") << QStringLiteral("255") << QStringLiteral("255");
    QTest::newRow("green above 255") << QStringLiteral("green") << QStringLiteral("256") << QStringLiteral("0");
}

void TestHotAreaWidget::settingsAreNormalisedAndWrittenBack()
{
    QFETCH(QString, key);
    QFETCH(QString, written);
    QFETCH(QString, read);
    const QByteArray keyText = key.toLatin1();
    const QByteArray writtenText = written.toLatin1();
    WriteSettings({{keyText.constData(), writtenText.constData()}});
    THotAreaWidget widget;
    widget.LoadSettings();
    const QMap<QString, QString> values = ReadSettings();
    QCOMPARE(values.value(key), read);
    // The file always holds all five keys.
    QCOMPARE(values.keys(), (QStringList{QStringLiteral("alpha"), QStringLiteral("blue"), QStringLiteral("duration"),
                                         QStringLiteral("green"), QStringLiteral("red")}));
}

// Every play reads the settings: a file that holds them normalised already stays as it is.
void TestHotAreaWidget::normalSettingsAreNotRewritten()
{
    // One key out of range and four absent: the first load has to rewrite the file, and the second
    // must then find nothing to change.
    WriteSettings({{"alpha", "150"}});
    THotAreaWidget widget;
    widget.LoadSettings();
    const std::string path = TCommonApp::Instance()->GetHotAreaIniFile().toStdString();
    platform::TFileIdentity normalised;
    QVERIFY(platform::FileIdentityOf(path, &normalised));
    widget.LoadSettings();
    platform::TFileIdentity again;
    QVERIFY(platform::FileIdentityOf(path, &again));
    // A rewrite would give the file another identity even if its contents were the same.
    QVERIFY(again == normalised);
    QCOMPARE(ReadSettings().value(QStringLiteral("alpha")), QStringLiteral("50"));
}

void TestHotAreaWidget::stepAndInterval_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("maxAlpha");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("interval");
    // The maximum is the percentage of 255, rounded down: 50 gives 127. A rise takes about the
    // same time at any strength: 25 in steps of 1 is 25 ticks of 20, or 500, and 12 in steps of 3
    // is 4 ticks of 125, again 500.
    QTest::newRow("50") << 50 << 127 << 5 << 20;
    QTest::newRow("100") << 100 << 255 << 10 << 20;
    QTest::newRow("10") << 10 << 25 << 1 << 20;
    QTest::newRow("5") << 5 << 12 << 3 << 125;
    // Full transparency still gives a step and an interval of 1, never 0.
    QTest::newRow("0") << 0 << 0 << 1 << 1;
}

void TestHotAreaWidget::stepAndInterval()
{
    QFETCH(int, alpha);
    QFETCH(int, maxAlpha);
    QFETCH(int, step);
    QFETCH(int, interval);
    const QByteArray written = QByteArray::number(alpha);
    WriteSettings({{"alpha", written.constData()}});
    THotAreaWidget widget;
    widget.LoadSettings();
    QCOMPARE(widget.MaxAlpha(), maxAlpha);
    QCOMPARE(widget.Step(), step);
    QCOMPARE(widget.Interval(), interval);
}

void TestHotAreaWidget::oneFlashRisesAndFalls()
{
    WriteSettings({{"duration", "1"}, {"alpha", "100"}});
    THotAreaWidget widget;
    widget.SetHotAreaPage(Rectangle(10, 10, 50, 50), Page(100, 100));
    widget.StartShowHotArea();
    QVERIFY(widget.IsFlashing());
    QCOMPARE(widget.Interval(), 20);
    int up = 0;
    while (widget.CurrentAlpha() < 255 && up < 100) {
        widget.onTimer();
        ++up;
    }
    // The step is 10, so 25 ticks reach 250 and the 26th is held at 255 instead of overshooting.
    // The way down mirrors this: 25 ticks leave 5, and the 26th ends at 0.
    QCOMPARE(up, 26);
    int down = 0;
    while (widget.IsFlashing() && down < 100) {
        widget.onTimer();
        ++down;
    }
    // A duration of 1 is one rise and one fall, after which the flash ends by itself.
    QCOMPARE(down, 26);
    QCOMPARE(widget.CurrentAlpha(), 0);
}

void TestHotAreaWidget::durationZeroAndEndless()
{
    WriteSettings({{"duration", "0"}});
    THotAreaWidget widget;
    widget.SetHotAreaPage(Rectangle(10, 10, 50, 50), Page(100, 100));
    widget.StartShowHotArea();
    QVERIFY(!widget.IsFlashing());
    QCOMPARE(widget.CurrentAlpha(), 0);

    // Only the file changes here; StartShowHotArea must pick up the new values without a call to
    // LoadSettings.
    WriteSettings({{"duration", "20"}, {"alpha", "100"}});
    widget.StartShowHotArea();
    // One flash takes 26 + 26 = 52 ticks, so this runs through 25 of them. A duration of 20 taken
    // as a count would have ended after 20; it means no end until StopShowHotArea.
    for (int i = 0; i < 52 * 25; ++i)
        widget.onTimer();
    QVERIFY(widget.IsFlashing());
    widget.StopShowHotArea();
    QVERIFY(!widget.IsFlashing());
    QCOMPARE(widget.CurrentAlpha(), 0);
}

void TestHotAreaWidget::clearStopsTheFlash()
{
    WriteSettings({{"duration", "5"}});
    THotAreaWidget widget;
    widget.SetHotAreaPage(Rectangle(10, 10, 50, 50), Page(100, 100));
    widget.StartShowHotArea();
    // One tick brings the flash under way, so the clear happens in the middle of it.
    widget.onTimer();
    widget.ClearHotArea();
    QVERIFY(!widget.IsFlashing());
    QVERIFY(widget.Outline().isEmpty());
}

void TestHotAreaWidget::pageIsFittedAndCentred()
{
    WriteSettings({{"duration", "1"}, {"alpha", "100"}, {"red", "255"}});
    THotAreaWidget widget;
    // The page of 2000 by 1000 shrinks to a quarter, 500 by 250, and is centred with (400 - 250) /
    // 2 = 75 grey rows above and below. It therefore fills rows 75 to 324, and the loops below
    // test both sides of each edge.
    widget.resize(500, 400);
    // The area reaches 400 pixels below the page: clipped there.
    widget.SetHotAreaPage(Rectangle(400, 400, 1200, 1400), Page(2000, 1000));
    widget.StartShowHotArea();
    TickToPeak(widget);
    QCOMPARE(widget.CurrentAlpha(), 255);
    const QImage shot = widget.grab().toImage();
    const QRgb gray = QColor(Qt::gray).rgb();
    for (int y : {0, 74, 325, 399})
        QCOMPARE(shot.pixel(250, y), gray);
    // Column 10 lies left of the area, which begins at 400 / 4 = 100, so the bare page shows.
    for (int y : {75, 324})
        QCOMPARE(shot.pixel(10, y), QColor(Qt::white).rgb());
    // Page pixel (800, 600) lands at (200, 225); the area ends with the page at row 324.
    QCOMPARE(shot.pixel(200, 225), QColor(255, 0, 0).rgb());
    QCOMPARE(shot.pixel(200, 323), QColor(255, 0, 0).rgb());
    // Unclipped, the area would reach row 1400 / 4 + 75 = 425 and colour this pixel.
    QCOMPARE(shot.pixel(200, 330), gray);
    // The outline is kept in page pixels, not widget pixels: 1000 - 400 leaves a height of 600.
    QCOMPARE(widget.Outline().boundingRect().toAlignedRect(), QRect(400, 400, 800, 600));
}

void TestHotAreaWidget::fittedRects_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("wide") << QSize(2000, 1000) << QRect(0, 75, 500, 250);
    // The height decides here: 400 / 2000 gives a width of 200, and (500 - 200) / 2 = 150 centres
    // it.
    QTest::newRow("tall") << QSize(1000, 2000) << QRect(150, 0, 200, 400);
    // Pages are shrunk but not enlarged; a small one is just centred.
    QTest::newRow("small keeps its size") << QSize(100, 50) << QRect(200, 175, 100, 50);
    QTest::newRow("empty") << QSize(0, 50) << QRect();
}

void TestHotAreaWidget::fittedRects()
{
    QFETCH(QSize, image);
    QFETCH(QRect, fitted);
    QCOMPARE(THotAreaWidget::FittedRect(image, QSize(500, 400)), fitted);
}

void TestHotAreaWidget::curveFollowsItsControlPoints()
{
    WriteSettings({{"duration", "1"}, {"alpha", "100"}, {"blue", "255"}});
    // From (100, 100) to (300, 100) the segment leaves along the first point's outgoing control
    // and arrives along the second's incoming one, both far above: the fill bulges upwards.
    THotArea area;
    area.code = 12;
    area.paths.append({THotAreaCurvePoint{QPoint(100, 100), QPoint(100, 100), QPoint(150, 0)},
                       THotAreaCurvePoint{QPoint(300, 100), QPoint(250, 0), QPoint(300, 100)}, Corner(200, 300)});
    THotAreaWidget widget;
    widget.resize(500, 400);
    // Page and widget have the same size, so page points and screen pixels coincide.
    widget.SetHotAreaPage(area, Page(500, 400));
    widget.StartShowHotArea();
    TickToPeak(widget);
    const QImage shot = widget.grab().toImage();
    // Halfway along, the curve is at x = (100 + 3 * 150 + 3 * 250 + 300) / 8 = 200 and y = (100 +
    // 0 + 0 + 100) / 8 = 25. Row 60 is therefore inside and row 20 outside; with a straight side
    // at row 100, row 60 would stay white.
    QCOMPARE(shot.pixel(200, 60), QColor(0, 0, 255).rgb());
    QCOMPARE(shot.pixel(200, 200), QColor(0, 0, 255).rgb());
    QCOMPARE(shot.pixel(200, 20), QColor(Qt::white).rgb());
}

QTEST_MAIN(TestHotAreaWidget)
#include "TestHotAreaWidget.moc"
