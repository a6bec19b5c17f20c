/*
 * Tests the small building blocks of the widget set: a clickable label, a line, a shadow window
 * and a row made of icon, text and icon. TStateRow supplies the names and sizes that the row asks
 * for through virtual methods, and its online flag switches between two sets of them. A change of
 * the flag takes effect only with the next RefreshIcons(). Pictures are written to a temporary
 * directory, so that loading is tested with real files, including a broken and a missing one.
 */
#include "widgets/TClickableLabel.h"
#include "widgets/THLineWidget.h"
#include "widgets/TIconTextIconWidget.h"
#include "widgets/TShadowWidget.h"

#include <QApplication>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A two-state row like the menu's login widget: the state picks names and sizes.
class TStateRow : public TIconTextIconWidget
{
public:
    // RefreshIcons() is called here because virtual calls made in the base constructor would not
    // reach the overrides below. The members with default values are already set when this body
    // runs, so the row starts offline.
    explicit TStateRow(QWidget* parent = nullptr) : TIconTextIconWidget(parent)
    {
        SetText(QStringLiteral("Log in"));
        RefreshIcons();
    }

    QString WidgetName() override { return QString(); }
    QString LeftIconName() override { return online ? QStringLiteral("OnlineIcon") : QStringLiteral("OfflineIcon"); }
    QSize LeftIconSize() override { return leftSize; }
    QString TextName() override { return online ? QStringLiteral("GreenText") : QStringLiteral("RedText"); }
    QString RightIconName() override { return QStringLiteral("ArrowIcon"); }
    // Going online hides the right icon by size alone; its name stays the same.
    QSize RightIconSize() override { return online ? QSize(0, 0) : QSize(8, 6); }

    bool online = false;
    QSize leftSize{40, 40};
};

// The tests index this list: 0 is the left icon, 1 the text and 2 the right icon. That is the
// order in which the row's children were added, so adding them differently shifts the indexes.
QList<TClickableLabel*> Labels(QWidget* row)
{
    return row->findChildren<TClickableLabel*>();
}

// The file suffix picks the image format. A failed save gives a null path, which SetImage() takes
// as "no picture", so the caller's next check fails.
QString SavePicture(const QTemporaryDir& dir, const QString& name, const QSize& size, const QColor& colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    return picture.save(path) ? path : QString();
}
}

class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void labelClicks_data();
    void labelClicks();
    void labelLooksLikeALink();
    void lineAndShadow();
    void rowFollowsItsState();
    void rowForwardsClicks();
    void avatarIsCutToTheEllipse_data();
    void avatarIsCutToTheEllipse();
    void avatarKeptOrDropped();
};

// A click counts on release, for either button, and needs a press before it. Where the release
// happens does not matter.
void TestSmallWidgets::labelClicks_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("clicks");
    QTest::newRow("press and release") << "press,release" << 1;
    QTest::newRow("released outside") << "press,release outside" << 1;
    QTest::newRow("right button") << "right press,right release" << 1;
    QTest::newRow("release only") << "release" << 0;
    QTest::newRow("two clicks") << "press,release,press,release" << 2;
    QTest::newRow("press only") << "press" << 0;
}

void TestSmallWidgets::labelClicks()
{
    QFETCH(QString, gesture);
    QFETCH(int, clicks);
    TClickableLabel label;
    label.resize(60, 20);
    QSignalSpy spy(&label, &TClickableLabel::Clicked);
    const QStringList steps = gesture.split(QLatin1Char(','));
    for (const QString& step : steps) {
        // A step is read from both ends: a leading "right" picks the button, the ending picks the
        // action. "right release" matches neither ending and so falls to the last branch.
        const Qt::MouseButton button = step.startsWith(QLatin1String("right")) ? Qt::RightButton : Qt::LeftButton;
        if (step.endsWith(QLatin1String("press")))
            QTest::mousePress(&label, button, Qt::NoModifier, QPoint(10, 10));
        else if (step.endsWith(QLatin1String("outside")))
            QTest::mouseRelease(&label, button, Qt::NoModifier, QPoint(500, 300));
        else
            QTest::mouseRelease(&label, button, Qt::NoModifier, QPoint(10, 10));
    }
    QCOMPARE(spy.count(), clicks);
}

void TestSmallWidgets::labelLooksLikeALink()
{
    TClickableLabel plain(false);
    TClickableLabel link(true);
    // The hand cursor is there without the link look too; the argument only adds the underline.
    QCOMPARE(plain.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!plain.font().underline());
    QVERIFY(link.font().underline());
    QCOMPARE(link.font().family(), QApplication::font().family());
}

void TestSmallWidgets::lineAndShadow()
{
    THLineWidget line;
    QCOMPARE(line.objectName(), QStringLiteral("CommonLineWidget"));
    QCOMPARE(line.minimumHeight(), 1);
    QCOMPARE(line.maximumHeight(), 1);

    TShadowWidget shadow;
    QVERIFY(shadow.isWindow());
    QCOMPARE(shadow.windowType(), Qt::Tool);
    QVERIFY(shadow.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(shadow.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(shadow.size(), QSize(1254, 766));
    auto* inner = shadow.findChild<QWidget*>(QStringLiteral("ShadowWidget"));
    QVERIFY(inner);
    // The window is not shown, so its layout has to be run by hand before the inner widget has its
    // final geometry. It must then fill the window with no margin.
    shadow.layout()->activate();
    QCOMPARE(inner->geometry(), shadow.rect());
}

void TestSmallWidgets::rowFollowsItsState()
{
    QWidget host;
    // The rules select by object name, so the text colour shows whether a renamed label is styled
    // anew.
    host.setStyleSheet(QStringLiteral("QLabel#GreenText { color: rgb(0, 128, 0); }"
                                      " QLabel#RedText { color: rgb(200, 0, 0); }"));
    auto* row = new TStateRow(&host);
    const QList<TClickableLabel*> labels = Labels(row);
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0)->objectName(), QStringLiteral("OfflineIcon"));
    QCOMPARE(labels.at(1)->text(), QStringLiteral("Log in"));
    QCOMPARE(labels.at(2)->size(), QSize(8, 6));
    // Style sheets are normally applied on showing; here the host and its children are polished by
    // request.
    host.ensurePolished();
    QCOMPARE(labels.at(1)->palette().color(QPalette::WindowText), QColor(200, 0, 0));

    row->online = true;
    row->RefreshIcons();
    QCOMPARE(labels.at(0)->objectName(), QStringLiteral("OnlineIcon"));
    QCOMPARE(labels.at(1)->objectName(), QStringLiteral("GreenText"));
    // No polish call stands between the refresh and this check, so RefreshIcons() itself must have
    // the style applied again after the renaming.
    QCOMPARE(labels.at(1)->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    // A 0 x 0 right icon takes no room.
    QCOMPARE(labels.at(2)->size(), QSize(0, 0));
}

void TestSmallWidgets::rowForwardsClicks()
{
    TStateRow row;
    QSignalSpy left(&row, &TIconTextIconWidget::LeftIconClicked);
    QSignalSpy text(&row, &TIconTextIconWidget::TextClicked);
    QSignalSpy right(&row, &TIconTextIconWidget::RightIconClicked);
    const QList<TClickableLabel*> labels = Labels(&row);
    QTest::mouseClick(labels.at(1), Qt::LeftButton);
    QTest::mouseClick(labels.at(1), Qt::LeftButton);
    QTest::mouseClick(labels.at(2), Qt::LeftButton);
    // The left icon was not clicked; a count here would mean that the signals are mixed up.
    QCOMPARE(left.count(), 0);
    QCOMPARE(text.count(), 2);
    QCOMPARE(right.count(), 1);
}

void TestSmallWidgets::avatarIsCutToTheEllipse_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<QSize>("resultSize");
    QTest::addColumn<QPoint>("inside");
    QTest::newRow("square") << QSize(120, 120) << QSize(40, 40) << QSize(40, 40) << QPoint(20, 20);
    QTest::newRow("wide picture") << QSize(100, 50) << QSize(40, 40) << QSize(40, 20) << QPoint(20, 19);
    QTest::newRow("wide icon") << QSize(64, 64) << QSize(60, 30) << QSize(30, 30) << QPoint(25, 15);
}

void TestSmallWidgets::avatarIsCutToTheEllipse()
{
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, iconSize);
    QFETCH(QSize, resultSize);
    QFETCH(QPoint, inside);
    QImage source(pictureSize, QImage::Format_RGB32);
    // The source has no alpha channel, so the transparent corner below can only come from the cut,
    // which needs a result in ARGB32.
    source.fill(QColor(30, 60, 200));
    const QImage rounded = TIconTextIconWidget::RoundedImage(source, iconSize);
    QCOMPARE(rounded.size(), resultSize);
    QCOMPARE(rounded.format(), QImage::Format_ARGB32);
    QCOMPARE(qAlpha(rounded.pixel(0, 0)), 0);
    QCOMPARE(rounded.pixelColor(inside), QColor(30, 60, 200));
}

void TestSmallWidgets::avatarKeptOrDropped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TStateRow row;
    TClickableLabel* icon = Labels(&row).at(0);
    QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());

    row.SetImage(SavePicture(dir, QStringLiteral("me.png"), QSize(80, 80), Qt::red));
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    // The 80 x 80 picture is reduced to the 40 x 40 icon, so this is its centre, away from the cut
    // edge.
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage().pixelColor(20, 20), QColor(Qt::red));

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes out the buffered bytes before the row tries to load the file.
    file.close();
    row.SetImage(broken);
    row.SetImage(dir.filePath(QStringLiteral("missing.png")));
    // Neither the unreadable nor the missing file may replace the picture loaded before; the red
    // centre is still there.
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage().pixelColor(20, 20), QColor(Qt::red));

    // A state change keeps the picture over the style sheet's icon.
    row.online = true;
    row.RefreshIcons();
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());

    // A null path is the way to drop the picture, unlike a path that fails to load.
    row.SetImage(QString());
    QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());
}

QTEST_MAIN(TestSmallWidgets)
#include "TestSmallWidgets.moc"
