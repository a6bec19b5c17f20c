/*
 * Checks how two playback widgets react to player messages, and how they handle cache files, hot
 * areas and style sheets, with no real media involved. initTestCase replaces the player factory,
 * so constructing a widget yields a TFakeMediaPlayer that tests look up with OfMode, 0 for audio
 * and 1 for video. A test can push a message in with Send and then read signals and widget state,
 * or call Play and Stop and read back the calls the fake recorded. The widgets are built on
 * m_stack, which init renews for each test and data row, while the replaced factory stays until
 * cleanupTestCase.
 */
#include "app/TCommonApp.h"
#include "player/TAutioControlWidget.h"
#include "player/THotAreaWidget.h"
#include "player/TMediaPlayerFactory.h"
#include "player/TZavAutioPlayerWidget.h"
#include "player/TZavVideoPlayerWidget.h"
#include "tests/player/TFakeMediaPlayer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Builds an area with one path of two curve points, so Area(12, 40) runs from (40, 0) to (45, 5).
// One path per area lets hotAreasMatchTheCode count merged areas through paths.size().
THotArea Area(int code, int x)
{
    THotArea area;
    area.code = code;
    area.paths.append({THotAreaCurvePoint{QPoint(x, 0), QPoint(x, 0), QPoint(x, 0)},
                       THotAreaCurvePoint{QPoint(x + 5, 5), QPoint(x + 5, 5), QPoint(x + 5, 5)}});
    return area;
}

// Resolves links and dots so that the result can be compared with cache paths as text. For a
// folder that doesn't exist, canonicalPath() gives an empty string.
QString TempDir()
{
    return QDir(TCommonApp::Instance()->GetTempDir()).canonicalPath();
}

} // namespace

// The audio and video plug-ins over a fake libplayer player that speaks through libplayer's
// callback table.
class TestPlayerPlugIns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void formatsAndDefaults();
    void receiverTable_data();
    void receiverTable();
    void failedMediaIsReported_data();
    void failedMediaIsReported();
    void screenModeMessages();
    void cacheFilesLiveInTempUntilStop();
    void hostileNamesStayInTemp_data();
    void hostileNamesStayInTemp();
    void playStopsThePreviousItemFirst();
    void destructionUnregistersAndCleans();
    void hotAreasMatchTheCode_data();
    void hotAreasMatchTheCode();
    void stylePacks_data();
    void stylePacks();
    void controlBarHidesOnTheSixthTick();

private:
    // Owned through the raw pointer: init deletes the old stack before making a new one, and
    // cleanupTestCase deletes the last. Widgets local to a test are gone by then, so none is
    // deleted twice.
    QStackedWidget* m_stack = nullptr;
};

void TestPlayerPlugIns::initTestCase()
{
    // Only the parent and the mode reach the fake, and the mode is what OfMode searches by. The
    // second function is the matching deleter.
    TMediaPlayerFactory::Replace([](QWidget* parent, int, int mode, int) { return new TFakeMediaPlayer(parent, mode); },
                                 [](IMediaPlayer* player) { delete player; });
    // Points the plug-ins at a folder for which the "no pack" row of stylePacks expects an empty
    // style sheet, so the other tests run unstyled.
    qputenv("TAVELO_TEST_PROGRAM_DIR", QByteArray(TAVELO_SKIN_DIR "/none"));
}

void TestPlayerPlugIns::init()
{
    delete m_stack;
    m_stack = new QStackedWidget;
}

void TestPlayerPlugIns::cleanupTestCase()
{
    delete m_stack;
    TMediaPlayerFactory::Replace({}, {});
}

void TestPlayerPlugIns::formatsAndDefaults()
{
    TZavAutioPlayerWidget audio(m_stack);
    TZavVideoPlayerWidget video(m_stack);
    QCOMPARE(audio.SupportedFormats().size(), 12);
    QVERIFY(audio.SupportedFormats().contains(QStringLiteral("mpeg")));
    QVERIFY(!video.SupportedFormats().contains(QStringLiteral("mpeg")));
    QCOMPARE(video.SupportedFormats().first(), QStringLiteral("mepg"));
    // The type isn't the player mode: video reports type 2, while its player is found under mode 1
    // below.
    QCOMPARE(audio.GetType(), 0);
    QCOMPARE(video.GetType(), 2);
    QVERIFY(!audio.IsPaused());
    QVERIFY(!video.IsPaused());
    // The audio player lives in the control bar, the video player fills its plug-in.
    QCOMPARE(TFakeMediaPlayer::OfMode(0)->Parent(), audio.ControlBar());
    QCOMPARE(TFakeMediaPlayer::OfMode(1)->Parent(), &video);
    // Stopping an idle player succeeds, also twice in a row. Both calls reach the fake, which is
    // why mid(2) further down skips two entries.
    QVERIFY(audio.Stop());
    QVERIFY(audio.Stop());
    QVERIFY(video.Stop());
    QVERIFY(video.IsPaused());
    video.TogglePlay();
    QVERIFY(!video.IsPaused());
    // Called by name through the meta-object, which yields false if no such invokable method
    // exists. The first flag becomes "Prev 1", the second "Next 0".
    QVERIFY(QMetaObject::invokeMethod(&audio, "OnSetButtonState", Q_ARG(bool, true), Q_ARG(bool, false)));
    QCOMPARE(TFakeMediaPlayer::OfMode(0)->calls.mid(2),
             (QStringList{QStringLiteral("Prev 1"), QStringLiteral("Next 0")}));
}

// ntype is the mode of the fake that sends, type the kind of message and data its value. For kind
// 3 the row names give the meaning: 0 paused, 1 playing, 2 end of media. The other columns are
// expectations, and picture stays empty for video, where it isn't checked.
void TestPlayerPlugIns::receiverTable_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("ntype");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("hotArea");
    QTest::addColumn<int>("finishes");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("picture");
    const QString start = QStringLiteral("mpAudioStartWidget");
    const QString stop = QStringLiteral("mpAudioStopWidget");
    const QString hot = QStringLiteral("hot");
    QTest::newRow("audio end of media") << false << 0 << 3 << QVariant(2) << false << 1 << true << stop;
    QTest::newRow("audio paused") << false << 0 << 3 << QVariant(0) << false << 0 << true << stop;
    QTest::newRow("audio playing") << false << 0 << 3 << QVariant(1) << false << 0 << false << start;
    // Both plug-ins exist in every row, so a message from the other mode shows that each listens
    // to its own player only.
    QTest::newRow("audio hears no video player") << false << 1 << 3 << QVariant(2) << false << 0 << false << start;
    QTest::newRow("audio ignores previous") << false << 0 << 1 << QVariant() << false << 0 << false << start;
    QTest::newRow("audio ignores next") << false << 0 << 2 << QVariant() << false << 0 << false << start;
    // With a hot area on show, the end of media still emits Finish, but the pause state and the
    // picture stay as they were.
    QTest::newRow("audio end under the hot area") << false << 0 << 3 << QVariant(2) << true << 1 << false << hot;
    QTest::newRow("audio pause under the hot area") << false << 0 << 3 << QVariant(0) << true << 0 << false << hot;
    QTest::newRow("video end of media") << true << 1 << 3 << QVariant(2) << false << 1 << true << QString();
    QTest::newRow("video playing") << true << 1 << 3 << QVariant(1) << false << 0 << false << QString();
    QTest::newRow("video hears no audio player") << true << 0 << 3 << QVariant(2) << false << 0 << false << QString();
    QTest::newRow("video ignores next") << true << 1 << 2 << QVariant() << false << 0 << false << QString();
}

void TestPlayerPlugIns::receiverTable()
{
    QFETCH(bool, video);
    QFETCH(int, ntype);
    QFETCH(int, type);
    QFETCH(QVariant, data);
    QFETCH(bool, hotArea);
    QFETCH(int, finishes);
    QFETCH(bool, paused);
    QFETCH(QString, picture);
    TZavAutioPlayerWidget audio(m_stack);
    TZavVideoPlayerWidget videoPlugIn(m_stack);
    // Code 12 matches the last five digits, 00012, so the widget really has an area to show.
    if (hotArea) {
        THotAreaPageNode node;
        node.pageImage = QImage(20, 20, QImage::Format_RGB32);
        node.hotAreas.append(Area(12, 1));
        audio.ShowHotArea(node, QStringLiteral("123456789000012"));
    }
    // The cast gives both branches a common type; without it the conditional operator would have
    // two unrelated pointers.
    TPlayItemWidget* plugIn = video ? static_cast<TPlayItemWidget*>(&videoPlugIn) : &audio;
    QSignalSpy finish(plugIn, &TPlayItemWidget::Finish);
    QSignalSpy stopped(&audio, &TZavAutioPlayerWidget::SigStop);
    // No event loop runs between Send and the checks, so the plug-in has to finish reacting before
    // Send returns.
    TFakeMediaPlayer::OfMode(ntype)->Send(type, data);
    QCOMPARE(finish.count(), finishes);
    QCOMPARE(plugIn->IsPaused(), paused);
    if (!video) {
        QWidget* current = audio.CurrentPicture();
        // The hot area widget is recognised by its pointer, the other pictures by object name.
        QCOMPARE(current == audio.HotAreaWidget() ? QStringLiteral("hot") : current->objectName(), picture);
        // SigStop goes with the switch to the stop picture: one for "audio paused", none for
        // "audio pause under the hot area".
        QCOMPARE(stopped.count(), picture == QLatin1String("mpAudioStopWidget") ? 1 : 0);
        // Reads as an implication: after a kind 3 message from the audio player the bar has to be
        // showing. Other messages demand nothing of it.
        QVERIFY(!audio.ControlBar()->isHidden() || ntype != 0 || type != 3);
    }
}

void TestPlayerPlugIns::failedMediaIsReported_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("ntype");
    QTest::addColumn<int>("failures");
    QTest::newRow("audio") << false << 0 << 1;
    QTest::newRow("video") << true << 1 << 1;
    QTest::newRow("audio hears no video player") << false << 1 << 0;
    QTest::newRow("video hears no audio player") << true << 0 << 0;
}

// A media the player gave up on is no end of media: the page hears of a failure, in words.
void TestPlayerPlugIns::failedMediaIsReported()
{
    QFETCH(bool, video);
    QFETCH(int, ntype);
    QFETCH(int, failures);
    TZavAutioPlayerWidget audio(m_stack);
    TZavVideoPlayerWidget videoPlugIn(m_stack);
    TPlayItemWidget* plugIn = video ? static_cast<TPlayItemWidget*>(&videoPlugIn) : &audio;
    QSignalSpy finish(plugIn, &TPlayItemWidget::Finish);
    QSignalSpy failed(plugIn, &TPlayItemWidget::Failed);
    // The same kind of message as a pause or an end of media, told apart by the value 3 alone.
    TFakeMediaPlayer::OfMode(ntype)->Send(3, QVariant(3));
    QCOMPARE(finish.count(), 0);
    QCOMPARE(failed.count(), failures);
    // In the rows where the other player sends, silence was the whole expectation.
    if (failures == 0)
        return;
    // The spy stores each emission as a list of arguments, so this is the first argument of the
    // first emission.
    QCOMPARE(failed.first().first().toString(), TPlayItemWidget::CannotPlayText());
    QVERIFY(plugIn->IsPaused());
    if (!video)
        QCOMPARE(audio.CurrentPicture()->objectName(), QStringLiteral("mpAudioStopWidget"));
}

// For kind 0 messages, 1 asks for full screen and 0 for normal. The value 7 is neither, so three
// messages leave one signal of each sort, and the audio plug-in stays silent until its own player
// speaks.
void TestPlayerPlugIns::screenModeMessages()
{
    TZavAutioPlayerWidget audio(m_stack);
    TZavVideoPlayerWidget video(m_stack);
    QSignalSpy videoFull(&video, &TPlayItemWidget::FullScreen);
    QSignalSpy videoNormal(&video, &TPlayItemWidget::NormalScreen);
    QSignalSpy audioFull(&audio, &TZavAutioPlayerWidget::FullScreen);
    QSignalSpy audioNormal(&audio, &TZavAutioPlayerWidget::Normal);
    TFakeMediaPlayer::OfMode(1)->Send(0, 1);
    TFakeMediaPlayer::OfMode(1)->Send(0, 0);
    TFakeMediaPlayer::OfMode(1)->Send(0, 7);
    QCOMPARE(videoFull.count(), 1);
    QCOMPARE(videoNormal.count(), 1);
    QCOMPARE(audioFull.count() + audioNormal.count(), 0);
    TFakeMediaPlayer::OfMode(0)->Send(0, 1);
    QCOMPARE(audioFull.count(), 1);
    QCOMPARE(videoFull.count(), 1);
}

void TestPlayerPlugIns::cacheFilesLiveInTempUntilStop()
{
    TZavAutioPlayerWidget audio(m_stack);
    QVERIFY(audio.Play(QStringLiteral("http://localhost:4000/clip%20one.mp3"), 1234));
    TFakeMediaPlayer* player = TFakeMediaPlayer::OfMode(0);
    QCOMPARE(player->calls.last(), QStringLiteral("Play http://localhost:4000/clip%20one.mp3 0 1234"));
    const QString cache = audio.CachePath();
    // The file name is the last URL segment, percent-decoded: clip%20one.mp3 becomes "clip
    // one.mp3", while the player still receives the encoded URL.
    QCOMPARE(cache, TempDir() + QStringLiteral("/clip one.mp3"));
    QCOMPARE(player->savePath, cache);
    QVERIFY(QFileInfo::exists(cache));
    QVERIFY(QFileInfo::exists(cache + QStringLiteral("_rec")));
    QVERIFY(audio.Stop());
    QVERIFY(!QFileInfo::exists(cache));
    QVERIFY(!QFileInfo::exists(cache + QStringLiteral("_rec")));
    // Stop deletes the files but keeps the path, and the video check below relies on that when it
    // asks for CachePath after Stop.
    QCOMPARE(audio.CachePath(), cache);
    // Stop while nothing plays returns at once: no wait for an end of media.
    QElapsedTimer idle;
    idle.start();
    QVERIFY(audio.Stop());
    QVERIFY(idle.elapsed() < 500);

    TZavVideoPlayerWidget video(m_stack);
    QVERIFY(video.Play(QStringLiteral("http://localhost:4000/film.mp4"), 0));
    QVERIFY(!video.IsPaused());
    QVERIFY(QFileInfo::exists(video.CachePath()));
    video.Stop();
    QVERIFY(!QFileInfo::exists(video.CachePath()));
    QVERIFY(video.IsPaused());
}

// hashed marks URLs whose decoded name is empty, is "..", or contains a NUL; these are cached
// under a hash of the URL. For the other rows only the folder is pinned, so "../../escape.mp3" has
// to end up directly in the temp folder under some name.
void TestPlayerPlugIns::hostileNamesStayInTemp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("hashed");
    QTest::newRow("no name") << QStringLiteral("http://localhost:4000/") << true;
    QTest::newRow("dot dot") << QStringLiteral("http://localhost:4000/a/..") << true;
    QTest::newRow("encoded dot dot") << QStringLiteral("http://localhost:4000/a/%2E%2E") << true;
    QTest::newRow("encoded slash") << QStringLiteral("http://localhost:4000/%2E%2E%2F%2E%2E%2Fescape.mp3") << false;
    QTest::newRow("NUL") << QStringLiteral("http://localhost:4000/a%00b.mp3") << true;
    QTest::newRow("backslash") << QStringLiteral("http://localhost:4000/a%5Cb.mp3") << false;
}

void TestPlayerPlugIns::hostileNamesStayInTemp()
{
    QFETCH(QString, url);
    QFETCH(bool, hashed);
    TZavAutioPlayerWidget audio(m_stack);
    audio.Play(url, 0);
    const QFileInfo cache(audio.CachePath());
    // The folder is resolved before comparing, so a ".." left within the path would show up as a
    // different folder.
    QCOMPARE(QDir(cache.absolutePath()).canonicalPath(), TempDir());
    QVERIFY(cache.fileName() != QLatin1String("..") && !cache.fileName().isEmpty());
    if (hashed)
        QCOMPARE(cache.fileName(),
                 QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex()));
    QVERIFY(cache.isFile());
    audio.Stop();
    // Asks the file system anew by path, because a QFileInfo object may answer from what it has
    // cached.
    QVERIFY(!QFileInfo::exists(cache.filePath()));
}

void TestPlayerPlugIns::playStopsThePreviousItemFirst()
{
    TZavAutioPlayerWidget audio(m_stack);
    TFakeMediaPlayer* player = TFakeMediaPlayer::OfMode(0);
    audio.Play(QStringLiteral("http://localhost:4000/one.mp3"), 10);
    const QString first = audio.CachePath();
    audio.Play(QStringLiteral("http://localhost:4000/two.mp3"), 20);
    // Play begins with a Stop even when nothing has played yet, so two plays record four calls.
    // The second one's Stop also removes the first item's file, whose path was saved above because
    // CachePath moves on.
    QCOMPARE(player->calls,
             (QStringList{QStringLiteral("Stop"), QStringLiteral("Play http://localhost:4000/one.mp3 0 10"),
                          QStringLiteral("Stop"), QStringLiteral("Play http://localhost:4000/two.mp3 0 20")}));
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(QFileInfo::exists(audio.CachePath()));
    // The control bar shows with every play.
    QVERIFY(!audio.ControlBar()->isHidden());
    QCOMPARE(audio.CurrentPicture()->objectName(), QStringLiteral("mpAudioStartWidget"));
}

void TestPlayerPlugIns::destructionUnregistersAndCleans()
{
    auto* audio = new TZavAutioPlayerWidget(m_stack);
    audio->Play(QStringLiteral("http://localhost:4000/gone.mp3"), 0);
    // Copied now, since the plug-in is gone when the files are checked.
    const QString cache = audio->CachePath();
    QPointer<TZavAutioPlayerWidget> guard(audio);
    delete audio;
    QVERIFY(!QFileInfo::exists(cache));
    QVERIFY(!QFileInfo::exists(cache + QStringLiteral("_rec")));
    QVERIFY(!TFakeMediaPlayer::OfMode(0));
    // A later message of another player reaches nobody that is gone.
    TZavVideoPlayerWidget video(m_stack);
    // If the deleted audio plug-in were still registered, this message would be delivered to a
    // dead object.
    TFakeMediaPlayer::OfMode(1)->Send(3, 2);
    QVERIFY(guard.isNull());
}

void TestPlayerPlugIns::hotAreasMatchTheCode_data()
{
    QTest::addColumn<QString>("zavcode");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("paths");
    // The last five digits are tried first, then the last three: 012012 ends in 12012, which no
    // area has, so 012 gives 12. In 012345 the five digits win although area 345 exists too. Two
    // areas carry code 12, hence two paths; without a match the result has code 0 and no paths.
    QTest::newRow("five digits 00012") << QStringLiteral("123456789000012") << 12 << 2;
    QTest::newRow("three digits 012") << QStringLiteral("123456789012012") << 12 << 2;
    QTest::newRow("five digits first") << QStringLiteral("123456789012345") << 12345 << 1;
    QTest::newRow("short code whole") << QStringLiteral("12") << 12 << 2;
    QTest::newRow("no area") << QStringLiteral("123456789000077") << 0 << 0;
}

void TestPlayerPlugIns::hotAreasMatchTheCode()
{
    QFETCH(QString, zavcode);
    QFETCH(int, code);
    QFETCH(int, paths);
    THotAreaPageNode node;
    node.pageImage = QImage(100, 100, QImage::Format_RGB32);
    node.hotAreas = {Area(12, 1), Area(99, 20), Area(12, 40), Area(12345, 60), Area(345, 80)};
    const THotArea matched = TZavAutioPlayerWidget::MatchHotAreas(node, zavcode);
    QCOMPARE(matched.code, code);
    QCOMPARE(matched.paths.size(), paths);
    QCOMPARE(matched.reserved, 0);

    TZavAutioPlayerWidget audio(m_stack);
    audio.ShowHotArea(node, zavcode);
    QCOMPARE(audio.CurrentPicture(), audio.HotAreaWidget());
    // Play leaves a shown hot area in place; the start picture returns with the first Play after
    // HideHotArea.
    audio.Play(QStringLiteral("http://localhost:4000/page.mp3"), 0);
    QCOMPARE(audio.CurrentPicture(), audio.HotAreaWidget());
    audio.HideHotArea();
    QVERIFY(!audio.HotAreaWidget()->IsFlashing());
    audio.Play(QStringLiteral("http://localhost:4000/page.mp3"), 0);
    QCOMPARE(audio.CurrentPicture()->objectName(), QStringLiteral("mpAudioStartWidget"));
}

void TestPlayerPlugIns::stylePacks_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("pack with its list") << QStringLiteral("styled")
                                        << QStringLiteral("#TZavAutioPlayerWidget { color: #010203; }\n"
                                                          "#mpAudioStopWidget { color: #040506; }\n");
    QTest::newRow("pack without its list") << QStringLiteral("nolist") << QString();
    QTest::newRow("no pack") << QStringLiteral("none") << QString();
}

void TestPlayerPlugIns::stylePacks()
{
    QFETCH(QString, programDir);
    QFETCH(QString, sheet);
    // Set before construction, when the plug-ins pick up their style. It is put back before the
    // comparisons, because a failing QCOMPARE leaves the function at once and later tests would
    // inherit the folder.
    qputenv("TAVELO_TEST_PROGRAM_DIR", (QStringLiteral(TAVELO_SKIN_DIR "/") + programDir).toUtf8());
    TZavAutioPlayerWidget audio(m_stack);
    TZavVideoPlayerWidget video(m_stack);
    qputenv("TAVELO_TEST_PROGRAM_DIR", QByteArray(TAVELO_SKIN_DIR "/none"));
    QCOMPARE(audio.styleSheet(), sheet);
    QCOMPARE(video.styleSheet(), sheet);
}

void TestPlayerPlugIns::controlBarHidesOnTheSixthTick()
{
    TZavAutioPlayerWidget audio(m_stack);
    TAutioControlWidget* bar = audio.ControlBar();
    // The stack is never shown, so isVisible() would be false throughout; isHidden() tells the
    // bar's own state.
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->height(), 40);
    // The argument is the number of ticks the bar survives: after ShowWidget(5) it stays for ticks
    // 1 to 5 and goes on the sixth. Ticks are made by direct calls, and no event loop runs that
    // could let a timer add one.
    bar->ShowWidget(5);
    for (int tick = 1; tick <= 5; ++tick) {
        bar->OnHideWidget();
        QVERIFY2(!bar->isHidden(), qPrintable(QString::number(tick)));
    }
    bar->OnHideWidget();
    QVERIFY(bar->isHidden());
    bar->OnHideWidget();
    QVERIFY(bar->isHidden());
    // A message shows it again.
    TFakeMediaPlayer::OfMode(0)->Send(3, 1);
    QVERIFY(!bar->isHidden());
}

QTEST_MAIN(TestPlayerPlugIns)
#include "TestPlayerPlugIns.moc"
