/*
 * Drives the image viewer's real widgets through Qt Test: view geometry, control bar, styling,
 * decoding, size reduction, drag and drop, and downloads from a loopback server. The tests that
 * show images put a viewer in a visible stack, hand a path or address to Play or to the shared
 * TImageViewManager, and then poll that manager, because loading finishes through the event loop.
 * The manager, the Temp folder and the program folder variable outlive a single test, so Temp is
 * emptied before each run and the variable is put back after a change. Downloads end with one
 * shutdown after the last test.
 */
#include "app/TCommonApp.h"
#include "library/TDownloadManager.h"
#include "player/PlayerResources.h"
#include "player/TControlWidget.h"
#include "player/TImageScaleThread.h"
#include "player/TImageScene.h"
#include "player/TImageView.h"
#include "player/TImageViewManager.h"
#include "player/TZavImageFrame.h"
#include "player/TZavImageViewerWidget.h"
#include "widgets/TLoadingWidget.h"
#include "widgets/TMainFrame.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneDragDropEvent>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

// Qt Test calls the private slots in declaration order, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the table for the slot of the same name,
// which then runs once per row, and init runs before each of those rows too.
class TestImageViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void zoomBounds_data();
    void zoomBounds();
    void rotation();
    void dragMode_data();
    void dragMode();
    void hitTest_data();
    void hitTest();
    void sizeButtons();
    void stylePack();
    void spinnerTurns();
    void animatedGifMoves();
    void showsFormats_data();
    void showsFormats();
    void fitOrActualSize_data();
    void fitOrActualSize();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void nextImageRemovesReducedCopy();
    void reducedOnlyAboveTheLimit_data();
    void reducedOnlyAboveTheLimit();
    void heldScaleThreadIsLeftBehind();
    void dropOnScene();
    void remoteImage_data();
    void remoteImage();
    void remoteImageShowsProgress();
    void replacedDownloadIsIgnored();
    void remoteHugeJpegIsReduced();
    void cleanupTestCase();

private:
    QStackedWidget* MakeViewer(TZavImageViewerWidget** viewer);
    bool MakeGif(const QString& path, const QStringList& options) const;
    // Holds the images the tests write and also serves as the program folder. It is kept for the
    // whole run and deleted with the object, so files from earlier functions are still there when
    // later ones run.
    QTemporaryDir m_dir;
};

void TestImageViewer::initTestCase()
{
    // The variable has to be in place before TCommonApp is first asked for its Temp folder on the
    // next line. Otherwise the run could work in a folder other than the temporary one.
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_dir.path().toUtf8());
    QVERIFY(QDir().mkpath(TCommonApp::Instance()->GetTempDir()));
}

// Each function finds Temp empty (a shown download stays there until the next image).
void TestImageViewer::init()
{
    // A failed removal fails the function before it starts, since Qt Test does not run a test
    // whose init has failed. Later checks that Temp is empty or holds exactly one file rely on
    // this clean start.
    QDir temp(TCommonApp::Instance()->GetTempDir());
    for (const QString& name : temp.entryList(QDir::Files))
        QVERIFY(temp.remove(name));
}

// A view of the given size over a scene of the given size, as the manager would leave it.
struct TViewFixture {
    // The parameters hide the members of the same name, hence the explicit this->. The scene
    // rectangle is set before ResetState so that the view starts from its final geometry. A view
    // does not own its scene, so the fixture keeps both.
    TViewFixture(QSize view, QSize scene)
    {
        this->view.resize(view);
        this->scene.setSceneRect(QRectF(QPointF(), scene));
        this->view.setScene(&this->scene);
        this->view.ResetState();
    }
    TImageView view;
    TImageScene scene;
};

void TestImageViewer::zoomBounds_data()
{
    QTest::addColumn<QSize>("sceneSize");
    QTest::addColumn<int>("lower");
    // The view is 1000 x 950. A scene of 2000 x 1900 fits at 50 percent, and zooming out is
    // expected to go on below that, down to 25. A scene of 10000 x 9500 fits only at 10, already
    // under 25, so there the fit itself is the floor.
    QTest::newRow("fit 50") << QSize(2000, 1900) << 25;
    QTest::newRow("fit 10") << QSize(10000, 9500) << 10;
}

void TestImageViewer::zoomBounds()
{
    QFETCH(QSize, sceneSize);
    QFETCH(int, lower);
    TViewFixture f(QSize(1000, 950), sceneSize);
    f.view.FitToView();
    f.view.ShowActualSize();
    // A thousand steps are far more than the range needs: even from 3200 down to 10, steps of 5
    // points take 638. The values compared are therefore the limits where zooming stops, not the
    // sums of the steps.
    for (int i = 0; i < 1000; ++i)
        f.view.ZoomBy(5);
    QCOMPARE(f.view.Scale(), 3200);
    // Zooming by hand has to end automatic fitting, which FitToView was asked for at the start.
    QVERIFY(!f.view.AutoFit());
    for (int i = 0; i < 1000; ++i)
        f.view.ZoomBy(-5);
    QCOMPARE(f.view.Scale(), lower);
}

void TestImageViewer::rotation()
{
    TViewFixture f(QSize(1000, 950), QSize(800, 600));
    // A quarter turn to the left must be reported as 270 and not as -90. The turn back then gives
    // 0, and four more quarter turns must come round to 0 again instead of reaching 360.
    f.view.RotateBy(-90);
    QCOMPARE(f.view.Rotation(), 270);
    f.view.RotateBy(90);
    for (int i = 0; i < 4; ++i)
        f.view.RotateBy(90);
    QCOMPARE(f.view.Rotation(), 0);
    // Four turns multiply matrices in floating point, so the result may miss the exact identity.
    // It is enough that m12, the sine term, is practically zero.
    QVERIFY(f.view.transform().isIdentity() || qFuzzyIsNull(f.view.transform().m12()));
}

void TestImageViewer::dragMode_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mode");
    // The hand is expected when the scaled image is larger than the 1000 x 950 view in some
    // direction. The 800 x 600 scene at 150 percent is 1200 x 900, too wide; turned it is 900 x
    // 1200, too high. At 110 percent it is 880 x 660, fits both ways, and the rubber band is
    // expected.
    QTest::newRow("150") << 150 << 0 << int(QGraphicsView::ScrollHandDrag);
    QTest::newRow("150 turned") << 150 << 90 << int(QGraphicsView::ScrollHandDrag);
    QTest::newRow("110") << 110 << 0 << int(QGraphicsView::RubberBandDrag);
}

void TestImageViewer::dragMode()
{
    QFETCH(int, scale);
    QFETCH(int, rotation);
    QFETCH(int, mode);
    TViewFixture f(QSize(1000, 950), QSize(800, 600));
    f.view.SetScale(scale);
    // Rows without a rotation never call RotateBy, so they check that SetScale alone chooses the
    // drag mode. The turned row checks that a rotation after scaling leaves the right one.
    if (rotation)
        f.view.RotateBy(rotation);
    QCOMPARE(int(f.view.dragMode()), mode);
}

void TestImageViewer::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("edges");
    // Points are judged against a window of 1000 x 500. The side rows lie 2 pixels from their edge
    // and 50 from the nearest corner, so that exactly one edge answers.
    QTest::newRow("left") << QPoint(2, 50) << int(Qt::LeftEdge);
    QTest::newRow("right") << QPoint(998, 50) << int(Qt::RightEdge);
    QTest::newRow("top") << QPoint(50, 2) << int(Qt::TopEdge);
    QTest::newRow("bottom") << QPoint(50, 498) << int(Qt::BottomEdge);
    QTest::newRow("top left") << QPoint(2, 2) << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top right") << QPoint(998, 2) << int(Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("bottom left") << QPoint(2, 498) << int(Qt::BottomEdge | Qt::LeftEdge);
    // This point is 8 pixels from both edges, where the other edge rows are only 2 away. It pins
    // down that the bottom right corner can be grabbed from further inside.
    QTest::newRow("bottom right corner") << QPoint(992, 492) << int(Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("inside") << QPoint(50, 50) << 0;
}

void TestImageViewer::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, edges);
    QCOMPARE(int(TMainFrame::HitTest(point, QSize(1000, 500))), edges);
}

void TestImageViewer::sizeButtons()
{
    TControlWidget bar;
    auto* original = bar.findChild<QPushButton*>(QStringLiteral("OrginalSizeBtn"));
    auto* fit = bar.findChild<QPushButton*>(QStringLiteral("FitSizeBtn"));
    QSignalSpy toOriginal(&bar, &TControlWidget::orginalSize);
    QSignalSpy toFit(&bar, &TControlWidget::fitSize);
    // The bar is never shown, so isVisible would be false for both buttons whatever their state.
    // isHidden tells whether a button itself was hidden, which is what changes as the two take
    // turns.
    QVERIFY(!original->isHidden() && fit->isHidden());
    original->click();
    QVERIFY(original->isHidden() && !fit->isHidden());
    fit->click();
    QVERIFY(!original->isHidden() && fit->isHidden());
    // Each click must send its own signal once and not the other's, even though it also swaps the
    // buttons.
    QCOMPARE(toOriginal.count(), 1);
    QCOMPARE(toFit.count(), 1);
    QVERIFY(bar.findChild<QPushButton*>(QStringLiteral("PreBtn"))->isHidden());
}

// The program folder's pack styles the frame: its rules, the bar's colour, the buttons' icons.
void TestImageViewer::stylePack()
{
    QTemporaryDir program;
    QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("resources/ui"))));
    // Only the resource pack is copied, from the folder named by TAVELO_BIN_DIR, so the styling
    // checked below comes from a program folder holding nothing else. QFile::copy does not create
    // folders, so mkpath has to come first.
    QVERIFY(QFile::copy(qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/resources/ui/imageviewer.rcc"),
                        program.filePath(QStringLiteral("resources/ui/imageviewer.rcc"))));
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(program.path()));
    // A failing QVERIFY returns from the function at once, and the guard restores the shared
    // program folder on that path as well. Locals are destroyed in reverse order: the viewer goes
    // first, then the variable is restored, and the temporary folder is deleted last.
    const auto restore = qScopeGuard([this] { qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(m_dir.path())); });
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    QVERIFY(viewer->Frame()->styleSheet().contains(QStringLiteral("TZavImageFrame#TMainWindow")));
    TControlWidget* bar = viewer->Frame()->ControlBar();
    // The pixel is taken 5 in from the left edge at half height, where the bar's plain background
    // is expected to show rather than a button.
    QCOMPARE(bar->grab().toImage().pixelColor(5, bar->height() / 2), QColor(0xf7, 0xf9, 0xfc));
    QVERIFY(!QImage(QStringLiteral(":/ImageViewer/ui/imageviewer/images/zoom_in.svg")).isNull());
    // The icon's strokes are drawn on the button.
    const QImage button = bar->findChild<QPushButton*>(QStringLiteral("ZoomInBtn"))->grab().toImage();
    // Lightness runs from 0 to 255, and pixels under 120 count as part of a stroke. Asking for
    // more than 20 of them keeps a few stray dark pixels from passing as an icon.
    int stroke = 0;
    for (int y = 0; y < button.height(); ++y) {
        for (int x = 0; x < button.width(); ++x)
            stroke += button.pixelColor(x, y).lightness() < 120 ? 1 : 0;
    }
    QVERIFY2(stroke > 20, qPrintable(QString::number(stroke)));
}

// Runs the fixture script with the target path first and the options after it. The result is false
// if Python cannot start, takes more than 20 seconds, crashes or returns a nonzero code; the exit
// code means something only after a normal exit, so that is tested before it.
bool TestImageViewer::MakeGif(const QString& path, const QStringList& options) const
{
    QProcess make;
    make.start(
        qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3")),
        QStringList{qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/make_gif.py"), path}
            + options);
    return make.waitForFinished(20000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

// The loading widget's spinner is our own animation, built into the program.
void TestImageViewer::spinnerTurns()
{
    // Created without a parent, so nothing else would delete the widget and the unique_ptr has to
    // own it.
    std::unique_ptr<TLoadingWidget> owned(NewLoadingWidget(nullptr));
    TLoadingWidget& loading = *owned;
    auto* spinner = loading.findChild<QLabel*>(QStringLiteral("ProgressGifLbl"));
    QCOMPARE(spinner->size(), QSize(32, 32));
    QVERIFY(spinner && spinner->movie());
    QVERIFY(spinner->movie()->isValid());
    QVERIFY(spinner->movie()->frameCount() > 1);
    QCOMPARE(spinner->movie()->state(), QMovie::Running);
    // The second argument says whether work is still going on. False stops the movie and hides its
    // label while the text stays readable; true must bring both back, so one widget can serve
    // message after message.
    loading.ShowMessage(QStringLiteral("done"), false);
    QCOMPARE(spinner->movie()->state(), QMovie::NotRunning);
    QVERIFY(spinner->isHidden());
    QCOMPARE(loading.Text(), QStringLiteral("done"));
    loading.ShowMessage(QStringLiteral("again"), true);
    QCOMPARE(spinner->movie()->state(), QMovie::Running);
    QVERIFY(!spinner->isHidden());
}

// A GIF (its name's suffix in any case) plays as a movie: its frames' colours take turns.
void TestImageViewer::animatedGifMoves()
{
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("moving.GIF"));
    // The two frame colours in hex are 200, 30, 40 and 30, 40, 200, the values looked for in the
    // grabbed pixels below.
    QVERIFY(MakeGif(path, {QStringLiteral("--size"), QStringLiteral("200x150"), QStringLiteral("--colours"),
                           QStringLiteral("c81e28,1e28c8"), QStringLiteral("--delay"), QStringLiteral("10")}));
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    QVERIFY(viewer->Play(path, 0));
    QTRY_VERIFY(TImageViewManager::Instance()->IsLoaded());
    TImageView* view = viewer->Frame()->View();
    QSet<QRgb> seen;
    // The macro evaluates the lambda again and again while events run, which lets the movie
    // advance between grabs. The set outlives the single calls, so the colours may turn up in
    // different polls. Only those two values are ever inserted, so a size of 2 means both frames
    // were seen; a still picture would stay at 1 and time out.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QColor centre = view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
            // Green is left out because 30 and 40 are too close to tell the frames apart within a
            // tolerance of 12. Red and blue differ by 160 or more.
            if (qAbs(centre.red() - 200) < 12 && qAbs(centre.blue() - 40) < 12)
                seen.insert(qRgb(200, 30, 40));
            if (qAbs(centre.red() - 30) < 12 && qAbs(centre.blue() - 200) < 12)
                seen.insert(qRgb(30, 40, 200));
            return seen.size() == 2;
        }(),
        10000);
}

// Returns a shown stack that the caller must delete; the viewer is its child and goes with it, so
// the pointer handed back through the parameter must not be deleted. At 1000 x 747 the image view
// itself gets 1000 x 700, the size fitOrActualSize checks and from which the expected scales
// follow.
QStackedWidget* TestImageViewer::MakeViewer(TZavImageViewerWidget** viewer)
{
    auto* stack = new QStackedWidget;
    *viewer = new TZavImageViewerWidget(stack);
    stack->addWidget(*viewer);
    stack->resize(1000, 747);
    stack->show();
    return stack;
}

void TestImageViewer::showsFormats_data()
{
    // The second column names the encoder and is independent of the suffix. The icon and exif rows
    // pair an unusual suffix with ICO and JPEG content.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "a.png" << QByteArray("png");
    QTest::newRow("jpg") << "a.jpg" << QByteArray("jpeg");
    QTest::newRow("jpeg") << "a.jpeg" << QByteArray("jpeg");
    QTest::newRow("bmp") << "a.bmp" << QByteArray("bmp");
    QTest::newRow("icon") << "a.icon" << QByteArray("ico");
    QTest::newRow("exif") << "a.exif" << QByteArray("jpeg");
    QTest::newRow("tif") << "a.tif" << QByteArray("tiff");
    QTest::newRow("tga") << "a.tga" << QByteArray("tga");
    QTest::newRow("pcx") << "a.pcx" << QByteArray("pcx");
}

// Uncompressed true-colour TGA with the TrueVision 2.0 footer, by which Qt's reader knows it.
static bool WriteTga(const QString& path, const QImage& image)
{
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    // Sizes are stored low byte first: a width of 200 becomes c8 00 and a height of 150 becomes 96
    // 00. Two bytes limit each side to 65535.
    bytes[12] = char(image.width() & 0xff);
    bytes[13] = char(image.width() >> 8);
    bytes[14] = char(image.height() & 0xff);
    bytes[15] = char(image.height() >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20; // rows from the top
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            // TGA keeps each 24-bit pixel as blue, green, red.
            bytes.append(char(qBlue(rgb))).append(char(qGreen(rgb))).append(char(qRed(rgb)));
        }
    }
    // The footer is 26 bytes: two empty 4-byte offsets, then the signature. The text has 17
    // characters, and the length of 18 deliberately takes in the literal's closing zero, which is
    // part of the signature.
    bytes += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Content decides the reader, so a suffix the readers don't know still shows.
void TestImageViewer::showsFormats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    // Which writers exist depends on the installed image plugins, so a missing one skips the row
    // instead of failing it. TGA is exempt because WriteTga produces it without a plugin.
    if (format != "tga" && !QImageWriter::supportedImageFormats().contains(format))
        QSKIP("no writer for this format here");
    const QString path = QDir(m_dir.path()).filePath(name);
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    if (format == "ico")
        image = image.scaled(64, 64);
    if (format == "tga")
        QVERIFY(WriteTga(path, image));
    else
        QVERIFY(QImageWriter(path, format).write(image));
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    QVERIFY(viewer->Play(path, 0));
    TImageViewManager* manager = TImageViewManager::Instance();
    QTRY_VERIFY(manager->IsLoaded());
    TImageView* view = viewer->Frame()->View();
    const QColor centre = view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
    // JPEG is lossy and shifts a flat colour slightly, so each channel may be off by up to 11. On
    // failure the message names the colour found.
    QVERIFY2(qAbs(centre.red() - 200) < 12 && qAbs(centre.green() - 30) < 12 && qAbs(centre.blue() - 40) < 12,
             qPrintable(centre.name()));
}

void TestImageViewer::fitOrActualSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("offered");
    // In the 1000 x 700 view an 800 x 600 image fits whole, so it is shown at 100 and the bar
    // offers fitting. An 800 x 750 image is too high: 700 / 750 is 93.3 percent, cut to 93, and
    // the bar offers the original size.
    QTest::newRow("small") << QSize(800, 600) << 100 << "FitSizeBtn";
    QTest::newRow("tall") << QSize(800, 750) << 93 << "OrginalSizeBtn";
}

void TestImageViewer::fitOrActualSize()
{
    QFETCH(QSize, size);
    QFETCH(int, scale);
    QFETCH(QString, offered);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("fit.png"));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(path));
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    // The expected scales hold only for this view size, so a change in the frame's layout fails
    // here with a clear cause instead of as a wrong scale.
    QCOMPARE(viewer->Frame()->View()->size(), QSize(1000, 700));
    viewer->Play(path, 0);
    QTRY_VERIFY(TImageViewManager::Instance()->IsLoaded());
    QCOMPARE(viewer->Frame()->View()->Scale(), scale);
    QVERIFY(!viewer->Frame()->ControlBar()->findChild<QPushButton*>(offered)->isHidden());
}

void TestImageViewer::refusesBadFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    png += QByteArray::fromHex("0001117000011170080600000000000000");
    QByteArray bmp("BM");
    bmp += QByteArray::fromHex(
        "000000000000000036000000280000002e4e00002e4e000001002000000000000000000000000000000000000000000000000000");
    QByteArray pcx = QByteArray::fromHex("0a0501080000000000000000000000");
    // Low byte first, 3f 9c is 0x9c3f, or 39999. Columns are counted from 0, so the 40 9c written
    // further down, 0x9c40 or 40000, is the matching row length.
    pcx[8] = char(0x3f);
    pcx[9] = char(0x9c); // xmax 39999
    pcx[10] = char(0x3f);
    pcx[11] = char(0x9c);
    // A PCX header is 128 bytes long. The array is padded to that length before bytes 65 to 67 are
    // set, and no pixel data follows, so the claimed size is backed by nothing.
    pcx.append(128 - pcx.size(), '\0');
    pcx[65] = 3;
    pcx[66] = char(0x40);
    pcx[67] = char(0x9c);
    QTest::newRow("text named png") << "text.png" << QByteArray("not an image at all");
    QTest::newRow("forged png") << "big.png" << png;
    QTest::newRow("forged bmp") << "big.bmp" << bmp;
    QTest::newRow("forged pcx") << "big.pcx" << pcx;
    // An empty name tells refusesBadFiles to write no file and to play a path that does not exist.
    QTest::newRow("missing") << "" << QByteArray();
}

void TestImageViewer::refusesBadFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString path = QDir(m_dir.path()).filePath(name.isEmpty() ? QStringLiteral("missing.png") : name);
    if (!name.isEmpty()) {
        // The block closes the file, and so flushes its few bytes to disk, before the viewer reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    viewer->Play(path, 0);
    QTRY_VERIFY(TImageViewManager::Instance()->IsFailed());
    QVERIFY(!TImageViewManager::Instance()->IsLoaded());
    // A refused file must not leave a partly made copy behind. The check means something because
    // init emptied Temp just before.
    QVERIFY(QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files).isEmpty());
}

// A local image too large to decode whole is shown from a reduced copy in Temp, gone with the next.
void TestImageViewer::nextImageRemovesReducedCopy()
{
    const QString big = QDir(m_dir.path()).filePath(QStringLiteral("big.jpg"));
    // At 32 bits a pixel this is 6000 x 5000 x 4 = 120,000,000 bytes, above the limit of
    // 104,857,600 that reducedOnlyAboveTheLimit pins down.
    QImage image(6000, 5000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(big, "JPEG", 50));
    const QString small = QDir(m_dir.path()).filePath(QStringLiteral("small.png"));
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(small));
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    viewer->Play(big, 0);
    QTRY_VERIFY_WITH_TIMEOUT(TImageViewManager::Instance()->IsLoaded(), 20000);
    const QStringList copies = QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files);
    // The count is checked before first(), which must not be called on an empty list. The macro
    // returns on failure, so the next line is reached only with exactly one name.
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().endsWith(QLatin1String(".png")));
    QVERIFY(TImageViewManager::Instance()->CurrentScene()->width() < 6000);
    viewer->Play(small, 0);
    QTRY_VERIFY(TImageViewManager::Instance()->IsLoaded());
    QVERIFY(QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files).isEmpty());
}

void TestImageViewer::reducedOnlyAboveTheLimit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("reduced");
    // 32 bits a pixel: 5120 x 5120 is exactly 104,857,600 bytes.
    QTest::newRow("at the limit") << QSize(5120, 5120) << false;
    // One more column adds 5120 pixels of 4 bytes: 5121 x 5120 x 4 is 104,878,080, which is 20,480
    // bytes over.
    QTest::newRow("one column over") << QSize(5121, 5120) << true;
}

// A local image is shown from its own file up to the limit, from a reduced copy in Temp above it.
void TestImageViewer::reducedOnlyAboveTheLimit()
{
    QFETCH(QSize, size);
    QFETCH(bool, reduced);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("limit.png"));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 60, 30));
    QVERIFY(image.save(path, "PNG"));
    // Releases about 100 MB before the viewer decodes the same picture, so the two are not in
    // memory together.
    image = QImage();
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    viewer->Play(path, 0);
    QTRY_VERIFY_WITH_TIMEOUT(TImageViewManager::Instance()->IsLoaded(), 30000);
    const QSize shown = TImageViewManager::Instance()->CurrentScene()->sceneRect().size().toSize();
    const QStringList copies = QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files);
    // Both signs must agree: no copy and the full size at the limit, one copy and a changed size
    // above it. The last check adds that the change is a reduction on both sides.
    QCOMPARE(copies.size(), reduced ? 1 : 0);
    QCOMPARE(shown == size, !reduced);
    if (reduced)
        QVERIFY(shown.width() < size.width() && shown.height() < size.height());
}

// A scale thread that takes long does not hold up the next image; when it ends, its result and
// its reduced copy are dropped.
void TestImageViewer::heldScaleThreadIsLeftBehind()
{
    const QString big = QDir(m_dir.path()).filePath(QStringLiteral("held.jpg"));
    QImage image(6000, 5000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(big, "JPEG", 50));
    image = QImage();
    const QString small = QDir(m_dir.path()).filePath(QStringLiteral("next.png"));
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(small));
    QSemaphore entered;
    QSemaphore release;
    QPointer<QThread> held;
    // The hook runs on the scale thread and stops it there until release is raised. Other sources
    // return at once, so only the big image is held. The pointer is stored before entered is
    // released, so the test's thread can read it once its own acquire succeeds.
    TImageScaleThread::SetStartHookForTest([&](const QString& source) {
        if (source != big)
            return;
        held = QThread::currentThread();
        entered.release();
        release.acquire();
    });
    // If a check fails early, the worker would stay blocked in the hook, so the guard lets it go
    // and then removes the hook. After a normal run the extra release is merely left in the
    // semaphore.
    const auto unhook = qScopeGuard([&release] {
        release.release();
        TImageScaleThread::SetStartHookForTest({});
    });
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    viewer->Play(big, 0);
    // Waits until the worker is really inside the hook; only then does playing the small image
    // test a switch during a running reduction.
    QVERIFY(entered.tryAcquire(1, 20000));
    viewer->Play(small, 0);
    // The worker is still blocked here, so this can only succeed if the new image does not wait
    // for the old thread.
    QTRY_VERIFY(manager->IsLoaded());
    QCOMPARE(manager->CurrentScene()->sceneRect().size().toSize(), QSize(10, 10));
    release.release();
    // Its result is handled before the thread object goes (both queued, in that order).
    QTRY_VERIFY_WITH_TIMEOUT(!held, 60000);
    QVERIFY(manager->IsLoaded());
    QCOMPARE(manager->CurrentScene()->sceneRect().size().toSize(), QSize(10, 10));
    QVERIFY(QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files).isEmpty());
}

void TestImageViewer::dropOnScene()
{
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    // A folder and an empty path must be ignored altogether, not reported as failures. The check
    // also needs a new viewer to start with the manager neither loaded nor failed, although
    // earlier functions used the same manager.
    manager->OnDragFileEnter(m_dir.path());
    manager->OnDragFileEnter(QString());
    QVERIFY(!manager->IsLoaded() && !manager->IsFailed());
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("drop.png"));
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(path));
    manager->OnDragFileEnter(path);
    QTRY_VERIFY(manager->IsLoaded());
    // Onto the shown image's scene: two files are refused as they enter, one is taken and shown.
    QGraphicsScene* scene = viewer->Frame()->View()->scene();
    QMimeData two;
    // Both entries are a valid image that was accepted a moment ago, so only their number can be
    // the reason for the refusal.
    two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    QGraphicsSceneDragDropEvent enterTwo(QEvent::GraphicsSceneDragEnter);
    enterTwo.setMimeData(&two);
    enterTwo.setProposedAction(Qt::CopyAction);
    // sendEvent delivers at once and returns after handling, so the accepted flag can be read on
    // the next line. The event only points to the mime data, which therefore has to stay alive.
    QCoreApplication::sendEvent(scene, &enterTwo);
    QVERIFY(!enterTwo.isAccepted());
    const QString wider = QDir(m_dir.path()).filePath(QStringLiteral("drop_wider.png"));
    QVERIFY(QImage(20, 10, QImage::Format_RGB32).save(wider));
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(wider)});
    QGraphicsSceneDragDropEvent enterOne(QEvent::GraphicsSceneDragEnter);
    enterOne.setMimeData(&one);
    enterOne.setProposedAction(Qt::CopyAction);
    QCoreApplication::sendEvent(scene, &enterOne);
    QVERIFY(enterOne.isAccepted());
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setMimeData(&one);
    drop.setProposedAction(Qt::CopyAction);
    QCoreApplication::sendEvent(scene, &drop);
    // The first image is already loaded, so IsLoaded alone could be true before the drop has any
    // effect. The differing size, 20 x 10 against 10 x 10, shows that the dropped file is the one
    // on display.
    QTRY_VERIFY(manager->IsLoaded() && manager->CurrentScene()->sceneRect().size().toSize() == QSize(20, 10));
}

// A loopback server answering every request with one fixed reply; a held server sends only the
// reply's first part until Release.
class TOneReplyServer : public QTcpServer
{
public:
    // A negative heldFrom sends the whole reply at once; otherwise it is the number of bytes,
    // headers included, sent before the pause. The server lives in the test's own thread, so it
    // answers only while a QTRY macro or a similar wait runs the event loop.
    explicit TOneReplyServer(const QByteArray& reply, int heldFrom = -1) : m_reply(reply), m_heldFrom(heldFrom)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A blank line ends the request's headers. Data without it gets no answer and is
                // not counted.
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++requests;
                if (m_heldFrom < 0) {
                    socket->write(m_reply);
                    // disconnectFromHost first sends what is still waiting and then closes, so the
                    // client receives the full reply followed by the end of the connection.
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(m_reply.left(m_heldFrom));
                m_held = socket;
            });
        });
    }

    // Sends the rest from the byte where the first part stopped, then closes. Without a held
    // socket it does nothing, so a test must be sure the request has arrived before calling it.
    void Release()
    {
        if (!m_held)
            return;
        m_held->write(m_reply.mid(m_heldFrom));
        m_held->disconnectFromHost();
    }

    int requests = 0;

private:
    QByteArray m_reply;
    int m_heldFrom;
    // Set once the first part has been written. The server owns its sockets; the QPointer only
    // watches and turns null if the socket is deleted.
    QPointer<QTcpSocket> m_held;
};

namespace {

// The buffer need not be opened here, as Qt's image writer opens a closed device itself.
QByteArray PngOf(QSize size, QColor colour)
{
    QByteArray png;
    QBuffer buffer(&png);
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(&buffer, "PNG");
    return png;
}

// The length is passed as text and not taken from the body, so a row can announce more than it
// sends. An empty length leaves the header out, and then only the closing connection marks the
// end.
QByteArray Reply(int status, const QByteArray& body, const QByteArray& length)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    if (!length.isEmpty())
        head += "Content-Length: " + length + "\r\n";
    return head + "Connection: close\r\n\r\n" + body;
}

// Builds the expected name independently of the manager, so comparing it with DownloadPath tests
// the naming rule. The suffix is the address's own, such as .png for /img/a.png.
QString TempFileOf(const QString& url, const char* suffix)
{
    const QByteArray md5 = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return QDir(TCommonApp::Instance()->GetTempDir()).filePath(QString::fromLatin1(md5) + QLatin1String(suffix));
}

} // namespace

void TestImageViewer::remoteImage_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("shown");
    const QByteArray png = PngOf(QSize(300, 200), Qt::red);
    const QByteArray length = QByteArray::number(png.size());
    QTest::newRow("200") << Reply(200, png, length) << true;
    // Here the announced 7 bytes match the body, so the status alone must cause the failure.
    // Likewise the last row is a complete transfer of 19 bytes, which leaves only its content to
    // be refused.
    QTest::newRow("404") << Reply(404, "missing", "7") << false;
    // Without a length the transfer's end cannot be told from a cut one.
    QTest::newRow("no length") << Reply(200, png, QByteArray()) << false;
    // Announces the full length, sends half and closes, as a connection lost midway would.
    QTest::newRow("cut") << Reply(200, png.left(png.size() / 2), length) << false;
    QTest::newRow("text named png") << Reply(200, "not an image at all", "19") << false;
}

// A remote image goes whole into Temp under the MD5 of its address; one request for the same
// address twice while it loads; anything but a whole image leaves the error and no file.
void TestImageViewer::remoteImage()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, shown);
    TOneReplyServer server(reply);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // listen lets the system choose a free port, so the address can be built only afterwards.
    const QString url = QStringLiteral("http://127.0.0.1:%1/img/a.png").arg(server.serverPort());
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    viewer->Play(url, 0);
    // No events have run since the first call, so the download is certainly still under way when
    // the same address is asked for again. The request count at the end proves that the second
    // call joined it.
    viewer->Play(url, 0);
    const QString expected = TempFileOf(url, ".png");
    QCOMPARE(manager->DownloadPath(), expected);
    // Waiting for either outcome lets a wrong one fail at the next line instead of only after the
    // 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(manager->IsLoaded() || manager->IsFailed(), 20000);
    QCOMPARE(manager->IsLoaded(), shown);
    QCOMPARE(QFile::exists(expected), shown);
    QCOMPARE(server.requests, 1);
}

// While the transfer runs the loading widget tells its progress; the image shows once it is whole.
void TestImageViewer::remoteImageShowsProgress()
{
    const QByteArray png = PngOf(QSize(300, 200), Qt::red);
    const QByteArray reply = Reply(200, png, QByteArray::number(png.size()));
    // Holds back half of the PNG: the headers and the first half of the body go out, so the
    // progress can move but cannot reach 100 percent before Release.
    TOneReplyServer server(reply, reply.size() - png.size() / 2);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/img/slow.png").arg(server.serverPort());
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    viewer->Play(url, 0);
    QTRY_VERIFY_WITH_TIMEOUT(manager->LoadingWidget()->Text().startsWith(QLatin1String("Loading progress:")), 20000);
    QVERIFY(manager->LoadingWidget()->isVisible());
    QVERIFY(!manager->LoadingWidget()->Text().endsWith(QLatin1String("100%")));
    QVERIFY(!manager->IsLoaded());
    server.Release();
    QTRY_VERIFY_WITH_TIMEOUT(manager->IsLoaded() || manager->IsFailed(), 20000);
    QVERIFY(manager->IsLoaded());
    QVERIFY(manager->LoadingWidget()->isHidden());
    QVERIFY(QFile::exists(TempFileOf(url, ".png")));
}

// A local image asked for while a remote one downloads stays; the late download's end changes
// nothing and its file goes.
void TestImageViewer::replacedDownloadIsIgnored()
{
    const QByteArray png = PngOf(QSize(300, 200), Qt::red);
    const QByteArray reply = Reply(200, png, QByteArray::number(png.size()));
    // Only the last 10 bytes are held, so the download is nearly complete yet cannot end before
    // the local image is shown.
    TOneReplyServer server(reply, reply.size() - 10);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/img/late.png").arg(server.serverPort());
    const QString local = QDir(m_dir.path()).filePath(QStringLiteral("local.png"));
    QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(local));
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    viewer->Play(url, 0);
    // The server must hold the connection before Release is called, or Release would do nothing
    // and the download would never finish.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, 20000);
    viewer->Play(local, 0);
    QTRY_VERIFY(manager->IsLoaded());
    // The spy starts after the local image is up and before the rest is sent, so what it records
    // belongs to the download's late end.
    QSignalSpy ended(TDownloadManager::Instance(), &TDownloadManager::downLoadStateChanged);
    server.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
    // The late report reaches the viewer after the download manager's: let it be handled.
    QTRY_VERIFY(!QFile::exists(TempFileOf(url, ".png")));
    QVERIFY(manager->IsLoaded() && !manager->IsFailed());
    QCOMPARE(viewer->Frame()->View()->scene(), manager->CurrentScene());
    QCOMPARE(manager->CurrentScene()->sceneRect().size().toSize(), QSize(40, 30));
}

// A downloaded colour JPEG of 12000 x 10000 is read reduced, written as PNG over its download
// file, and fitted.
void TestImageViewer::remoteHugeJpegIsReduced()
{
    // Three bytes a pixel keep this source at 360 MB, where a 32-bit format would need 480 MB. The
    // image is released once encoded, before the viewer starts decoding.
    QImage image(12000, 10000, QImage::Format_RGB888);
    image.fill(QColor(40, 90, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPEG", 50));
    image = QImage();
    TOneReplyServer server(Reply(200, jpeg, QByteArray::number(jpeg.size())));
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.jpg").arg(server.serverPort());
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    viewer->Play(url, 0);
    QTRY_VERIFY_WITH_TIMEOUT(manager->IsLoaded() || manager->IsFailed(), 60000);
    QVERIFY(manager->IsLoaded());
    QFile written(TempFileOf(url, ".jpg"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // In a PNG the 8-byte signature is followed by the header chunk's length and type, 4 bytes
    // each. Width therefore starts at byte 16 and height at 20, both big-endian, and 24 bytes are
    // enough. The file keeps its .jpg name although it now holds PNG data.
    const QByteArray head = written.read(24);
    QVERIFY(head.startsWith("\x89PNG\r\n\x1a\n"));
    // At 4 bytes a pixel, 5608 x 4673 takes 104,824,736 bytes, just within 104,857,600, while 5609
    // x 4674 would take 104,865,864. The expected size is thus the largest that keeps the 12000 x
    // 10000 proportions below the limit, with fractions cut off.
    QCOMPARE(qFromBigEndian<quint32>(head.constData() + 16), quint32(5608));
    QCOMPARE(qFromBigEndian<quint32>(head.constData() + 20), quint32(4673));
    QCOMPARE(manager->CurrentScene()->sceneRect().size().toSize(), QSize(5608, 4673));
    TImageView* view = viewer->Frame()->View();
    // In a view 700 high, 4673 rows fit at about 15 percent, so the reduced copy must still be
    // scaled down and the bar must offer the original size.
    QCOMPARE(view->Scale(), view->FitScale());
    QVERIFY(view->Scale() > 0 && view->Scale() < 100);
    QVERIFY(!viewer->Frame()->ControlBar()->findChild<QPushButton*>(QStringLiteral("OrginalSizeBtn"))->isHidden());
}

void TestImageViewer::cleanupTestCase()
{
    // Runs once after the last test, while the application object still exists. No function may
    // use the download manager after this.
    TDownloadManager::Shutdown();
}

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestImageViewer)
#include "TestImageViewer.moc"
