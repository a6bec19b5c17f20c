#include "app/TCommonApp.h"
#include "library/TDownloadManager.h"
#include "player/TControlWidget.h"
#include "player/TImageScene.h"
#include "player/TImageView.h"
#include "player/TImageViewManager.h"
#include "player/TZavImageFrame.h"
#include "player/TZavImageViewerWidget.h"
#include "widgets/TMainFrame.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestImageViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void zoomBounds_data();
    void zoomBounds();
    void rotation();
    void dragMode_data();
    void dragMode();
    void hitTest_data();
    void hitTest();
    void sizeButtons();
    void showsFormats_data();
    void showsFormats();
    void fitOrActualSize_data();
    void fitOrActualSize();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void nextImageRemovesReducedCopy();
    void dropOnScene();
    void remoteImage_data();
    void remoteImage();
    void cleanupTestCase();

private:
    QStackedWidget* MakeViewer(TZavImageViewerWidget** viewer);
    QTemporaryDir m_dir;
};

void TestImageViewer::initTestCase()
{
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_dir.path().toUtf8());
    QVERIFY(QDir().mkpath(TCommonApp::Instance()->GetTempDir()));
}

// A view of the given size over a scene of the given size, as the manager would leave it.
struct TViewFixture {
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
    for (int i = 0; i < 1000; ++i)
        f.view.ZoomBy(5);
    QCOMPARE(f.view.Scale(), 3200);
    QVERIFY(!f.view.AutoFit());
    for (int i = 0; i < 1000; ++i)
        f.view.ZoomBy(-5);
    QCOMPARE(f.view.Scale(), lower);
}

void TestImageViewer::rotation()
{
    TViewFixture f(QSize(1000, 950), QSize(800, 600));
    f.view.RotateBy(-90);
    QCOMPARE(f.view.Rotation(), 270);
    f.view.RotateBy(90);
    for (int i = 0; i < 4; ++i)
        f.view.RotateBy(90);
    QCOMPARE(f.view.Rotation(), 0);
    QVERIFY(f.view.transform().isIdentity() || qFuzzyIsNull(f.view.transform().m12()));
}

void TestImageViewer::dragMode_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mode");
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
    if (rotation)
        f.view.RotateBy(rotation);
    QCOMPARE(int(f.view.dragMode()), mode);
}

void TestImageViewer::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("edges");
    QTest::newRow("left") << QPoint(2, 50) << int(Qt::LeftEdge);
    QTest::newRow("right") << QPoint(998, 50) << int(Qt::RightEdge);
    QTest::newRow("top") << QPoint(50, 2) << int(Qt::TopEdge);
    QTest::newRow("bottom") << QPoint(50, 498) << int(Qt::BottomEdge);
    QTest::newRow("top left") << QPoint(2, 2) << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top right") << QPoint(998, 2) << int(Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("bottom left") << QPoint(2, 498) << int(Qt::BottomEdge | Qt::LeftEdge);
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
    QVERIFY(!original->isHidden() && fit->isHidden());
    original->click();
    QVERIFY(original->isHidden() && !fit->isHidden());
    fit->click();
    QVERIFY(!original->isHidden() && fit->isHidden());
    QCOMPARE(toOriginal.count(), 1);
    QCOMPARE(toFit.count(), 1);
    QVERIFY(bar.findChild<QPushButton*>(QStringLiteral("PreBtn"))->isHidden());
}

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
    bytes[12] = char(image.width() & 0xff);
    bytes[13] = char(image.width() >> 8);
    bytes[14] = char(image.height() & 0xff);
    bytes[15] = char(image.height() >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20; // rows from the top
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            bytes.append(char(qBlue(rgb))).append(char(qGreen(rgb))).append(char(qRed(rgb)));
        }
    }
    bytes += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Content decides the reader, so a suffix the readers don't know still shows.
void TestImageViewer::showsFormats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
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
    QVERIFY2(qAbs(centre.red() - 200) < 12 && qAbs(centre.green() - 30) < 12 && qAbs(centre.blue() - 40) < 12,
             qPrintable(centre.name()));
}

void TestImageViewer::fitOrActualSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("offered");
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
    pcx[8] = char(0x3f);
    pcx[9] = char(0x9c); // xmax 39999
    pcx[10] = char(0x3f);
    pcx[11] = char(0x9c);
    pcx.append(128 - pcx.size(), '\0');
    pcx[65] = 3;
    pcx[66] = char(0x40);
    pcx[67] = char(0x9c);
    QTest::newRow("text named png") << "text.png" << QByteArray("not an image at all");
    QTest::newRow("forged png") << "big.png" << png;
    QTest::newRow("forged bmp") << "big.bmp" << bmp;
    QTest::newRow("forged pcx") << "big.pcx" << pcx;
    QTest::newRow("missing") << "" << QByteArray();
}

void TestImageViewer::refusesBadFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString path = QDir(m_dir.path()).filePath(name.isEmpty() ? QStringLiteral("missing.png") : name);
    if (!name.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    viewer->Play(path, 0);
    QTRY_VERIFY(TImageViewManager::Instance()->IsFailed());
    QVERIFY(!TImageViewManager::Instance()->IsLoaded());
    QVERIFY(QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files).isEmpty());
}

// A local image too large to decode whole is shown from a reduced copy in Temp, gone with the next.
void TestImageViewer::nextImageRemovesReducedCopy()
{
    const QString big = QDir(m_dir.path()).filePath(QStringLiteral("big.jpg"));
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
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().endsWith(QLatin1String(".png")));
    QVERIFY(TImageViewManager::Instance()->CurrentScene()->width() < 6000);
    viewer->Play(small, 0);
    QTRY_VERIFY(TImageViewManager::Instance()->IsLoaded());
    QVERIFY(QDir(TCommonApp::Instance()->GetTempDir()).entryList(QDir::Files).isEmpty());
}

void TestImageViewer::dropOnScene()
{
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    manager->OnDragFileEnter(m_dir.path());
    manager->OnDragFileEnter(QString());
    QVERIFY(!manager->IsLoaded() && !manager->IsFailed());
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("drop.png"));
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(path));
    manager->OnDragFileEnter(path);
    QTRY_VERIFY(manager->IsLoaded());
}

// A loopback server answering every request with one fixed reply.
class TOneReplyServer : public QTcpServer
{
public:
    explicit TOneReplyServer(const QByteArray& reply) : m_reply(reply)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++requests;
                socket->write(m_reply);
                socket->disconnectFromHost();
            });
        });
    }
    int requests = 0;

private:
    QByteArray m_reply;
};

void TestImageViewer::remoteImage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("shown");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("404") << 404 << false;
}

void TestImageViewer::remoteImage()
{
    QFETCH(int, status);
    QFETCH(bool, shown);
    QByteArray png;
    QBuffer buffer(&png);
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(&buffer, "PNG"));
    const QByteArray body = status == 200 ? png : QByteArray("missing");
    TOneReplyServer server(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\nContent-Length: "
                           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/img/a.png").arg(server.serverPort());
    TZavImageViewerWidget* viewer = nullptr;
    QScopedPointer<QStackedWidget> stack(MakeViewer(&viewer));
    TImageViewManager* manager = TImageViewManager::Instance();
    viewer->Play(url, 0);
    viewer->Play(url, 0);
    const QString expected = QDir(TCommonApp::Instance()->GetTempDir())
                                 .filePath(QString::fromLatin1(
                                               QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex())
                                           + QStringLiteral(".png"));
    QCOMPARE(manager->DownloadPath(), expected);
    QTRY_VERIFY_WITH_TIMEOUT(manager->IsLoaded() || manager->IsFailed(), 20000);
    QCOMPARE(manager->IsLoaded(), shown);
    QCOMPARE(QFile::exists(expected), shown);
    QCOMPARE(server.requests, 1);
}

void TestImageViewer::cleanupTestCase()
{
    TDownloadManager::Shutdown();
}

QTEST_MAIN(TestImageViewer)
#include "TestImageViewer.moc"
