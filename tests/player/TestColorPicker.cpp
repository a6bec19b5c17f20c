// The text viewer's colour buttons and their palette, in a real widget tree (offscreen).
#include "player/TColorPicker.h"
#include "player/TColorPickerPopup.h"

#include <QLabel>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <ctime>

// Data-driven tests are fed by the slot of the same name ending in _data; the points they click
// come from the geometry that cellLayout pins down, so a change of cell size or spacing moves them
// all.
class TestColorPicker : public QObject
{
    Q_OBJECT
private slots:
    void cellLayout();
    void click_data();
    void click();
    void hoverShowsName();
    void initialSwatches_data();
    void initialSwatches();
    void showPopupReturnsChoice_data();
    void showPopupReturnsChoice();
    void showPopupSleeps();
    void showPopupEndsWithDeletedPopup();
};

void TestColorPicker::cellLayout()
{
    // Cells are 16 pixels wide on a pitch of 20, ten to a row. Cells 0 to 59 are the theme
    // colours, so cell 59 is column 9, row 5: 8 + 9 * 20 = 188 and 28 + 5 * 20 = 128. Cells 60 to
    // 69 are the single standard row at 171.
    TColorPickerPopup popup(nullptr);
    QCOMPARE(popup.Cells().size(), 70);
    QCOMPARE(popup.StandardTop(), 148);
    QCOMPARE(popup.size(), QSize(212, 199));
    QCOMPARE(popup.Cells().first().rect, QRectF(8, 28, 16, 16));
    QCOMPARE(popup.Cells().at(59).rect, QRectF(188, 128, 16, 16));
    QCOMPARE(popup.Cells().at(60).rect, QRectF(8, 171, 16, 16));
    QCOMPARE(popup.Cells().last().rect, QRectF(188, 171, 16, 16));
    QVERIFY(popup.windowFlags() & Qt::Popup);
    QVERIFY(popup.hasMouseTracking());
}

void TestColorPicker::click_data()
{
    // An empty "chosen" means that no colour may be reported. Whether the popup closes is a
    // separate matter: a click in a gap or on the heading leaves it open, while one outside its
    // 212 by 199 pixels closes it without a choice.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("closes");
    QTest::newRow("first theme cell") << QPoint(10, 30) << "#ffffff" << true;
    // The cell covers x 8 to 23 and y 28 to 43, so this is its last pixel that still counts.
    QTest::newRow("first theme cell, far corner") << QPoint(23, 43) << "#ffffff" << true;
    QTest::newRow("row 0 column 4") << QPoint(8 + 4 * 20 + 8, 36) << "#4f81bd" << true;
    QTest::newRow("last standard cell") << QPoint(200, 180) << "#7030a0" << true;
    QTest::newRow("between two cells") << QPoint(26, 36) << "" << false;
    QTest::newRow("heading band") << QPoint(50, 10) << "" << false;
    QTest::newRow("outside") << QPoint(300, 300) << "" << true;
}

void TestColorPicker::click()
{
    QFETCH(QPoint, point);
    QFETCH(QString, chosen);
    QFETCH(bool, closes);
    TColorPickerPopup popup(nullptr);
    QSignalSpy selected(&popup, &TColorPickerPopup::sigSelected);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QTest::mouseClick(&popup, Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(popup.isVisible(), !closes);
    QCOMPARE(selected.size(), chosen.isEmpty() ? 0 : 1);
    if (!chosen.isEmpty())
        QCOMPARE(selected.first().first().value<QColor>().name(), chosen);
}

void TestColorPicker::hoverShowsName()
{
    TColorPickerPopup popup(nullptr);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // Moves with no button pressed, which reaches the popup only because it has mouse tracking on.
    QTest::mouseMove(&popup, QPoint(8 + 4 * 20 + 8, 36));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("#4f81bd"));
    QTest::mouseMove(&popup, QPoint(200, 180));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("#7030a0"));
}

void TestColorPicker::initialSwatches_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QSize>("swatch");
    QTest::newRow("text colour") << 0 << "textColorBtn"
                                 << "#000000" << QSize(14, 3);
    QTest::newRow("background") << 1 << "bgColorBtn"
                                << "#ffffff" << QSize(20, 20);
}

void TestColorPicker::initialSwatches()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, color);
    QFETCH(QSize, swatch);
    TColorPicker button(nullptr, kind);
    button.resize(26, 26);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.objectName(), name);
    QCOMPARE(button.Color().name(), color);
    // The two kinds differ in shape: a thin bar for the text colour, a square for the background.
    QCOMPARE(button.ColorLabel()->size(), swatch);
    QTRY_VERIFY(button.ColorLabel()->styleSheet().contains(color));
    QCOMPARE(button.Popup()->objectName(), QStringLiteral("TColorPickerPopup"));
    // The swatch is drawn in its colour.
    const QImage image = button.ColorLabel()->grab().toImage();
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 1).name(), color);
}

void TestColorPicker::showPopupReturnsChoice_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("result");
    QTest::newRow("a cell") << QPoint(200, 180) << "#7030a0";
    QTest::newRow("outside: the colour passed in") << QPoint(-20, -20) << "#123456";
}

void TestColorPicker::showPopupReturnsChoice()
{
    QFETCH(QPoint, point);
    QFETCH(QString, result);
    TColorPicker button(nullptr, 0);
    button.show();
    // ShowPopup does not return until the palette closes, so the click must be queued beforehand;
    // the loop inside ShowPopup then delivers it.
    QTimer::singleShot(0, &button, [&] { QTest::mouseClick(button.Popup(), Qt::LeftButton, Qt::NoModifier, point); });
    // The colour passed in differs from the button's initial black, so the "outside" row proves
    // that the argument comes back, not the button's former colour. Either way the result also
    // becomes the button's colour.
    QCOMPARE(button.ShowPopup(QColor("#123456"), QPoint(40, 40)).name(), result);
    QVERIFY(!button.Popup()->isVisible());
    QCOMPARE(button.Color().name(), result);
}

// The loop sleeps while the palette is open rather than spinning a core.
void TestColorPicker::showPopupSleeps()
{
    TColorPicker button(nullptr, 1);
    button.show();
    QTimer::singleShot(300, &button, [&] { button.Popup()->hide(); });
    QElapsedTimer wall;
    wall.start();
    const std::clock_t before = std::clock();
    const QColor color = button.ShowPopup(Qt::white, QPoint(10, 10));
    const double cpuMs = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    // The timer was armed shortly before this clock started, so slightly less than 300 ms may be
    // measured.
    QVERIFY(wall.elapsed() >= 290);
    QCOMPARE(color, QColor(Qt::white));
    // std::clock counts processor time, not waiting time: a loop that spun for the 300 ms would
    // use about 300 here.
    QVERIFY2(cpuMs < 100, qPrintable(QString::number(cpuMs)));
}

void TestColorPicker::showPopupEndsWithDeletedPopup()
{
    // On the heap, because the timer deletes the button while its own ShowPopup is still running.
    // ShowPopup must then notice this and return the colour passed in without touching its
    // members.
    auto* button = new TColorPicker(nullptr, 0);
    QPointer<TColorPicker> guard(button);
    QTimer::singleShot(20, [button] { delete button; });
    QCOMPARE(button->ShowPopup(QColor("#abcdef"), QPoint(0, 0)).name(), QStringLiteral("#abcdef"));
    QVERIFY(!guard);
}

QTEST_MAIN(TestColorPicker)
#include "TestColorPicker.moc"
