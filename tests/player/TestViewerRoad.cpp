// The image and Flash viewers on the road from a printed code, in one process under Xvfb: the
// real player manager, libmediavault over a generated ".zozu" whose page holds a picture and a
// movie, and the player page with the image and Flash plug-ins. Both items come over HTTP from
// the media server and through the download manager.
#include "app/TCommonApp.h"
#include "app/THttpCommon.h"
#include "content/MediaServerLibrary.h"
#include "library/TDownloadManager.h"
#include "library/TUserRecordManager.h"
#include "platform/qt/FlashControl.h"
#include "player/TFlashPlayer.h"
#include "player/TImageView.h"
#include "player/TImageViewManager.h"
#include "player/TZavFlashPlayerWidget.h"
#include "player/TZavImageFrame.h"
#include "player/TZavImageViewerWidget.h"
#include "tests/content/TContentFixtures.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/player/TPlayerRoad.h"
#include "tests/player/TViewerPictures.h"
#include "tests/support/THttpTestConfig.h"

#include <QApplication>
#include <QJsonArray>
#include <QtTest>

namespace {

const quint64 kPrefix = 3333344444;
const QColor kPictureColour(30, 160, 60);

QJsonObject Resource(const QString& id, const QString& format, const QString& path, const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("UUID"), id},     {QStringLiteral("Description"), QStringLiteral("d")},
                       {QStringLiteral("type"), format}, {QStringLiteral("Format"), format},
                       {QStringLiteral("Path"), path},   {QStringLiteral("data"), data}};
}

QJsonObject Link(const char* code, const char* resource)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("Normal")},
                       {QStringLiteral("code"), QLatin1String(code)},
                       {QStringLiteral("refs"), QJsonArray{QLatin1String(resource)}}};
}

// Page 1: the picture under 101, the movie under 102; the page's code 100 plays both in turn.
QJsonObject ZozuDescription(const QString& moviePath)
{
    const QJsonObject info{{QStringLiteral("Version"), QStringLiteral("2.0")},
                           {QStringLiteral("ContentVersion"), QStringLiteral("4")},
                           {QStringLiteral("PrefixCode"), QString::number(kPrefix)},
                           {QStringLiteral("PublicationName"), QStringLiteral("Picture Book")},
                           {QStringLiteral("UUID"), QStringLiteral("viewer-road-uuid")}};
    const QJsonObject isli{{QStringLiteral("ServiceCode"), QStringLiteral("0")},
                           {QStringLiteral("SuffixCodeLength"), QStringLiteral("5")},
                           {QStringLiteral("ranges"), QJsonArray{QJsonArray{QStringLiteral("333334444400000"),
                                                                            QStringLiteral("333334444499999")}}}};
    const QJsonObject png{
        {QStringLiteral("width"), 320},
        {QStringLiteral("height"), 240},
        {QStringLiteral("rgb"), QJsonArray{kPictureColour.red(), kPictureColour.green(), kPictureColour.blue()}}};
    const QJsonArray resources{Resource(QStringLiteral("res-png"), QStringLiteral("png"),
                                        QStringLiteral("img/picture.png"), QJsonObject{{QStringLiteral("png"), png}}),
                               Resource(QStringLiteral("res-swf"), QStringLiteral("swf"),
                                        QStringLiteral("flash/movie.swf"),
                                        QJsonObject{{QStringLiteral("file"), moviePath}})};
    return QJsonObject{
        {QStringLiteral("info"), info},
        {QStringLiteral("isli"), isli},
        {QStringLiteral("links"), QJsonArray{Link("333334444400101", "res-png"), Link("333334444400102", "res-swf")}},
        {QStringLiteral("resources"), resources},
        {QStringLiteral("pad_to"), 8192}}; // the program refuses archives under 2048 bytes
}

QColor CentreOf(QWidget* widget)
{
    return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
}

bool Near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 36;
}

} // namespace

class TestViewerRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsThePictureThenPlaysTheMovie();

private:
    QTemporaryDir m_dir;
    TFakeServices m_fake;
    std::unique_ptr<MediaServerLibrary> m_library;
};

void TestViewerRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program folder of the build, where Ruffle was unpacked.
    qputenv("TAVELO_TEST_PROGRAM_DIR", qgetenv("TAVELO_BIN_DIR"));
    if (!QFile::exists(qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/resources/flash/ruffle/ruffle.js")))
        QSKIP("Ruffle is not unpacked (run scripts/install-deps.sh, then build)");
    m_library = std::make_unique<MediaServerLibrary>(qEnvironmentVariable("TAVELO_BIN_DIR")
                                                     + QStringLiteral("/libmediavault.so"));
    QVERIFY(m_library->Loaded());
    QVERIFY(m_fake.Start({}));
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
}

void TestViewerRoad::cleanupTestCase()
{
    TDownloadManager::Shutdown();
    TUserRecordManager::Shutdown();
    THttpCommon::Shutdown();
}

void TestViewerRoad::pageShowsThePictureThenPlaysTheMovie()
{
    const QString movie = m_dir.filePath(QStringLiteral("red.swf"));
    QVERIFY(TViewerPictures::MakeMovie(movie, {QStringLiteral("--colour"), QStringLiteral("ff0000")}));
    const QString zozu = TContentFixtures::ZozuIn(m_dir, QStringLiteral("pictures.zozu"), ZozuDescription(movie));
    QVERIFY(!zozu.isEmpty());
    TPlayerRoad road(zozu, kPrefix, 4, m_library.get(), [](PlayerPluginCategory category, QStackedWidget* stack) {
        return category == PPC_Image || category == PPC_Flash ? TPlayerWidget::DefaultPlugIn(category, stack) : nullptr;
    });
    TPlayerWidget& page = road.Page();
    page.resize(900, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* viewer = page.findChild<TZavImageViewerWidget*>();
    auto* flash = page.findChild<TZavFlashPlayerWidget*>();
    QVERIFY(viewer && flash);
    road.Play(TZavCode(0, kPrefix, 100));

    // The picture, downloaded from the media server into Temp, fills the viewer's centre.
    QTRY_VERIFY_WITH_TIMEOUT(page.CurrentPlugIn() == viewer, 20000);
    TImageViewManager* images = TImageViewManager::Instance();
    QTRY_VERIFY_WITH_TIMEOUT(images->IsLoaded() || images->IsFailed(), 20000);
    QVERIFY(images->IsLoaded());
    QCOMPARE(QFileInfo(images->DownloadPath()).absolutePath(),
             QFileInfo(TCommonApp::Instance()->GetTempDir()).absoluteFilePath());
    QVERIFY(images->DownloadPath().endsWith(QLatin1String(".png")));
    QVERIFY2(Near(CentreOf(viewer->Frame()->View()), kPictureColour),
             qPrintable(CentreOf(viewer->Frame()->View()).name()));
    QVERIFY(page.IsExchangeTimerActive());

    // The timer slot moves on to the movie, which Ruffle plays red in the player: the 4:3 stage
    // letterboxed into the wider place (about 0.77 of it).
    QTRY_VERIFY_WITH_TIMEOUT(page.CurrentPlugIn() == flash, 20000);
    TFlashPlayer* player = flash->Player();
    QCOMPARE(flash->DownloadList().size(), 1);
    QVERIFY(flash->DownloadList().first().startsWith(QLatin1String("http://")));
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(player->grab().toImage(), Qt::red) > 0.7, 30000);
    QVERIFY(Near(CentreOf(player), Qt::red));
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 10000);
    QVERIFY(player->Message().isEmpty());
    // The list ends with the movie's slot; the movie stays and plays on.
    QTRY_VERIFY_WITH_TIMEOUT(!page.IsExchangeTimerActive(), 10000);
    QCOMPARE(page.CurrentPlugIn(), flash);
    QVERIFY(player->IsPlaying());

    // Close-all stops the movie and hides its player.
    emit road.Manager().SigCloseAll();
    QTRY_VERIFY(!player->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 10000);
}

int main(int argc, char** argv)
{
    platform::RegisterFlashScheme();
    QApplication app(argc, argv);
    TestViewerRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestViewerRoad.moc"
