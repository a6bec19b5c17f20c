/*
 * Checks two widget base classes. The painting test puts a TQssWidget and a plain QWidget subclass
 * under the same style rule and compares one pixel of each, so the plain one serves as the
 * counterexample. The page tests pin down what TStackedChildWidget does before anything is loaded,
 * and that each Load call is signalled.
 */
#include "widgets/TQssWidget.h"
#include "widgets/TStackedChildWidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A widget subclass without its own paintEvent: the style sheet's background does not apply.
class TBareWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Grabs the whole window, so a child is drawn as it is on screen, not as a window of its own.
QColor CentreColour(QWidget* widget)
{
    const QImage shot = widget->window()->grab().toImage();
    // The geometry is relative to the parent, so this fits the window's picture only for direct
    // children of the window. A child at (50, 0) sized 40 by 30 is sampled at (69, 14).
    const QPoint centre = widget->geometry().center();
    return shot.pixelColor(centre);
}
}

class TestWidgetBases : public QObject
{
    Q_OBJECT
private slots:
    void styleSheetBackgroundIsPainted_data();
    void styleSheetBackgroundIsPainted();
    void pageBaseDefaults();
    void everyLoadSignalsItsUrl();
};

void TestWidgetBases::styleSheetBackgroundIsPainted_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("background colour") << QStringLiteral("background-color: rgb(10, 200, 30);") << QColor(10, 200, 30);
    QTest::newRow("background image") << QStringLiteral("background-image: url(%1);") << QColor(200, 20, 90);
    QTest::newRow("border image") << QStringLiteral("border-image: url(%1);") << QColor(200, 20, 90);
}

void TestWidgetBases::styleSheetBackgroundIsPainted()
{
    QFETCH(QString, rule);
    QFETCH(QColor, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("fill.png"));
    // The picture is larger than the 40 by 30 widgets and of one colour, so neither tiling nor
    // scaling can change the sampled pixel.
    QImage fill(64, 64, QImage::Format_RGB32);
    fill.fill(QColor(200, 20, 90));
    QVERIFY(fill.save(picture));
    // The plain colour rule has no place marker, and calling arg on it would only print a warning.
    if (rule.contains(QLatin1String("%1")))
        rule = rule.arg(picture);

    QWidget host;
    host.resize(100, 40);
    host.setStyleSheet(QStringLiteral("QWidget#Styled { %1 }").arg(rule));
    auto* styled = new TQssWidget(&host);
    auto* bare = new TBareWidget(&host);
    styled->setGeometry(0, 0, 40, 30);
    bare->setGeometry(50, 0, 40, 30);
    // Both widgets get the name the selector asks for, and get it before the grab, since the style
    // sheet is matched when a widget is polished.
    for (QWidget* widget : {static_cast<QWidget*>(styled), static_cast<QWidget*>(bare)})
        widget->setObjectName(QStringLiteral("Styled"));
    QCOMPARE(CentreColour(styled), expected);
    QVERIFY(CentreColour(bare) != expected);
}

void TestWidgetBases::pageBaseDefaults()
{
    TStackedChildWidget page;
    QVERIFY(!page.CanGoBack());
    QVERIFY(!page.CanGoForward());
    QVERIFY(page.GetUrl().isEmpty());
    // The base operations leave the page as it is.
    page.GoBack();
    page.GoForward();
    page.Stop();
    page.Enter();
    page.Leave();
    page.Close();
    QVERIFY(page.GetUrl().isEmpty());
    // Casting through the meta object shows that a page is a TQssWidget at run time, and so shares
    // its background painting.
    QVERIFY(qobject_cast<TQssWidget*>(&page));
}

void TestWidgetBases::everyLoadSignalsItsUrl()
{
    TStackedChildWidget page;
    QSignalSpy spy(&page, &TStackedChildWidget::UrlChanged);
    const QUrl first(QStringLiteral("tavelo://device?tab=1"));
    const QUrl second(QStringLiteral("https://shop.example/list"));
    page.Load(first);
    // The repeated address is deliberate: loading the current URL again must still emit the
    // signal, hence three signals for two different addresses.
    page.Load(first);
    page.Load(second);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toUrl(), first);
    QCOMPARE(spy.at(1).at(0).toUrl(), first);
    QCOMPARE(spy.at(2).at(0).toUrl(), second);
    QCOMPARE(page.GetUrl(), second);
}

QTEST_MAIN(TestWidgetBases)
#include "TestWidgetBases.moc"
