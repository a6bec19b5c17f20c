// A host built against the public header alone, linked to libplayer.so: an audio and a video
// player in one offscreen window play generated clips from a file and from the loopback HTTP
// stand-in, with null audio, and every message the receivers hear is checked.
#include "libplayer/IMediaPlayer.h"
#include "libzavx-universal/LibZOZU.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs two players side by side and follows them through the text lines their receivers record:
// type, data, ntype. In these lines a data of 2 is the end of the media and 3 a failed item; ntype
// is 0 for the audio player and 1 for the video one, and both receivers hear both players. Window
// and players are made anew around each test, while clips, server and receivers last for the whole
// run. A test starts a play, lets the event loop run until a line or a screen state appears, then
// checks that no further line came.
constexpr int kPlayMs = 30000;
// ShowsText() compares whole labels, so this has to match the player's wording to the letter.
const QString kErrorText = QStringLiteral("network error or the file is missing");

class TReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList messages;
    int Count(const QString& message) const { return messages.count(message); }
public slots:
    void OnReceiveMsg(int type, QVariant data, int ntype)
    {
        // Type 3 with data 2 and ntype 0 becomes "3 2 0". An invalid QVariant is written as "-",
        // which keeps it apart from an empty string.
        const QString line =
            QStringLiteral("%1 %2 %3").arg(type).arg(data.isValid() ? data.toString() : QStringLiteral("-")).arg(ntype);
        messages << line;
        qInfo().noquote() << objectName() << line;
    }
};

bool ShowsText(QWidget* area, const QString& text)
{
    for (QLabel* label : area->findChildren<QLabel*>()) {
        // isVisibleTo() also works while the window itself is not shown, and it is false for a
        // label inside a hidden widget, so a text left over in a hidden label does not count.
        if (label->text() == text && label->isVisibleTo(area))
            return true;
    }
    return false;
}

// The seek bar is enabled from the moment the media has started.
bool Started(QWidget* area)
{
    auto* progress = area->findChild<QSlider*>(QStringLiteral("TProgress"));
    return progress && progress->isEnabled();
}

// The names of the process's threads (Linux names them under /proc), without Qt's own
// process-wide service threads, which the first network request starts for good.
QStringList ThreadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread can end between the listing and this open; it is then simply left out.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        // Linux cuts thread names to 15 characters, so only the beginnings are compared.
        if (!name.startsWith(QLatin1String("QDBus")) && !name.startsWith(QLatin1String("Qt bearer")))
            names << name;
    }
    // The task folder is ordered by thread, not by name. Sorted, two lists are equal when the same
    // names occur equally often, so a second thread of the same name is noticed too.
    names.sort();
    return names;
}

} // namespace

class TestPlayerEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyPlayReachesItsEnd_data();
    void everyPlayReachesItsEnd();
    void pauseAndResumeMessages();
    void replayFromTheCacheSendsNoRequest();
    void stalledServerShowsTheError();
    void missingLocalFileShowsTheError();
    void damagedFileEndsWithAnError_data();
    void damagedFileEndsWithAnError();
    void releaseMidPlayLeavesNoThread();
    void playsFromTheMediaServer();

private:
    void Create();
    void Release();
    // The name only labels the request, while the file parameter picks the clip, so "again.mp3"
    // can serve tone.mp3. A query has to end in "&" because "file=" follows directly:
    // "stallAfter=2&" gives "stall.mp4?stallAfter=2&file=...". Percent-encoding keeps slashes and
    // other special characters of the path from upsetting the query.
    QString Url(const QString& name, const QString& clip, const QString& query = QString()) const
    {
        return m_fake.BaseUrl(QStringLiteral("media")) + QLatin1Char('/') + name + QStringLiteral("?") + query
               + QStringLiteral("file=") + QString::fromUtf8(QUrl::toPercentEncoding(clip));
    }

    // Declared first and so destroyed last: the folder is removed only after the server and the
    // window that use its files are gone.
    QTemporaryDir m_dir;
    TFakeServices m_fake;
    QString m_audioClip;
    QString m_videoClip;
    QStringList m_threadsBefore;
    std::unique_ptr<QWidget> m_window;
    // The areas belong to m_window and die with it; the two players below have to go through
    // ReleaseMediaPlayer.
    QWidget* m_audioArea = nullptr;
    QWidget* m_videoArea = nullptr;
    IMediaPlayer* m_audio = nullptr;
    IMediaPlayer* m_video = nullptr;
    TReceiver m_audioReceiver;
    TReceiver m_videoReceiver;
};

void TestPlayerEndToEnd::initTestCase()
{
    // Set here because init() creates the first players right after this function.
    qputenv("TAVELO_TEST_AUDIO_OUTPUT", "null");
    QVERIFY(m_dir.isValid());
    m_audioClip = playertest::MakeClip(m_dir.filePath(QStringLiteral("tone.mp3")),
                                       {QStringLiteral("--seconds"), QStringLiteral("2")});
    m_videoClip = playertest::MakeClip(
        m_dir.filePath(QStringLiteral("pattern.mp4")),
        {QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--video"), QStringLiteral("160x120")});
    QVERIFY(!m_audioClip.isEmpty());
    QVERIFY(!m_videoClip.isEmpty());
    QVERIFY(m_fake.Start({}));
    m_audioReceiver.setObjectName(QStringLiteral("audio"));
    m_videoReceiver.setObjectName(QStringLiteral("video"));
    // Taken after the fake services have started and before the first player exists, so the list
    // holds whatever threads the server needs but none of a player's.
    m_threadsBefore = ThreadNames();
}

void TestPlayerEndToEnd::init()
{
    Create();
}

void TestPlayerEndToEnd::cleanup()
{
    Release();
}

// Expects Release() to have run if there were players before, since both pointers are overwritten
// here.
void TestPlayerEndToEnd::Create()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 300);
    auto* layout = new QHBoxLayout(m_window.get());
    // A separate area for each player lets Started() and ShowsText() look at one player without
    // finding the other's widgets.
    m_audioArea = new QWidget(m_window.get());
    m_videoArea = new QWidget(m_window.get());
    layout->addWidget(m_audioArea);
    layout->addWidget(m_videoArea);
    m_audio = CreateMediaPlayer(m_audioArea, 0, 0, 0);
    m_video = CreateMediaPlayer(m_videoArea, 0, 1, 0);
    QVERIFY(m_audio && m_video);
    QVERIFY(m_audio->RegisterCallback(&m_audioReceiver, "OnReceiveMsg"));
    QVERIFY(m_video->RegisterCallback(&m_videoReceiver, "OnReceiveMsg"));
    // The receivers outlive the players, so the lines of the previous test are still in them.
    // Clearing after the registration also drops anything sent while registering.
    m_audioReceiver.messages.clear();
    m_videoReceiver.messages.clear();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// May run twice in a row, as when a test releases the players itself and cleanup() follows: the
// pointers are null by then and ReleaseMediaPlayer accepts null. The receivers are taken off
// first, then the players go, and last the window whose areas they were built in.
void TestPlayerEndToEnd::Release()
{
    if (m_audio) {
        m_audio->UnregisterCallback(&m_audioReceiver);
        m_video->UnregisterCallback(&m_videoReceiver);
    }
    ReleaseMediaPlayer(m_audio);
    ReleaseMediaPlayer(m_video);
    m_audio = nullptr;
    m_video = nullptr;
    m_window.reset();
}

void TestPlayerEndToEnd::everyPlayReachesItsEnd_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("local file") << QStringLiteral("local");
    QTest::newRow("loopback with the size") << QStringLiteral("sized");
    // The same URLs as the row above, but with 0 passed instead of the file's length.
    QTest::newRow("loopback with size 0") << QStringLiteral("probe");
}

void TestPlayerEndToEnd::everyPlayReachesItsEnd()
{
    QFETCH(QString, source);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    // The second round starts on players that have already reached an end, so it also covers
    // playing again on the same object.
    for (int round = 0; round < 2; ++round) {
        // Row and round are part of the name, for example "loopback_with_size_0-a1", so no play
        // finds the cache file of an earlier one.
        const QString cacheAudio = m_dir.filePath(tag + QStringLiteral("-a%1").arg(round));
        const QString cacheVideo = m_dir.filePath(tag + QStringLiteral("-v%1").arg(round));
        if (source == QLatin1String("local")) {
            m_audio->Play(m_audioClip, QString(), QString(), 0, 0);
            m_video->Play(m_videoClip, QString(), QString(), 0, 0);
        } else {
            const bool sized = source == QLatin1String("sized");
            m_audio->Play(Url(QStringLiteral("tone.mp3"), m_audioClip), cacheAudio, QString(), 0,
                          sized ? QFileInfo(m_audioClip).size() : 0);
            m_video->Play(Url(QStringLiteral("pattern.mp4"), m_videoClip), cacheVideo, QString(), 0,
                          sized ? QFileInfo(m_videoClip).size() : 0);
        }
        // Lines add up over the rounds: this waits for 1 in the first and 2 in the second. The
        // wait runs the event loop and ends as soon as the count fits; 30 seconds is only the
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 0")), round + 1, kPlayMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 1")), round + 1, kPlayMs);
    }
    // Leaves time for a surplus line to arrive. The 4 expected below are two rounds times two
    // players.
    QTest::qWait(200);
    for (TReceiver* receiver : {&m_audioReceiver, &m_videoReceiver}) {
        QCOMPARE(receiver->messages.size(), 4);
        QCOMPARE(receiver->Count(QStringLiteral("3 2 0")), 2);
        QCOMPARE(receiver->Count(QStringLiteral("3 2 1")), 2);
    }
}

void TestPlayerEndToEnd::pauseAndResumeMessages()
{
    m_audio->Play(m_audioClip, QString(), QString(), 0, 0);
    m_video->Play(m_videoClip, QString(), QString(), 0, 0);
    // Both plays must be under way first, as the pause is meant for running media.
    QTRY_VERIFY_WITH_TIMEOUT(Started(m_audioArea) && Started(m_videoArea), kPlayMs);
    m_audio->SetPlaying(false);
    m_audio->SetPlaying(true);
    m_video->SetPlaying(false);
    m_video->SetPlaying(true);
    // Four calls, but two lines: pause (0) and resume (1) of the audio player. The video player's
    // pause and resume add none. There is no wait in front of the comparison, so the lines must
    // have arrived by the time SetPlaying() returns.
    QCOMPARE(m_audioReceiver.messages, (QStringList{QStringLiteral("3 0 0"), QStringLiteral("3 1 0")}));
    QCOMPARE(m_videoReceiver.messages, m_audioReceiver.messages);
    QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 0")), 1, kPlayMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 1")), 1, kPlayMs);
    // The pause and the resume from above plus one end from each player.
    QCOMPARE(m_videoReceiver.messages.size(), 4);
}

void TestPlayerEndToEnd::replayFromTheCacheSendsNoRequest()
{
    const QString url = Url(QStringLiteral("again.mp3"), m_audioClip);
    const QString cache = m_dir.filePath(QStringLiteral("again.cache"));
    const qint64 size = QFileInfo(m_audioClip).size();
    m_audio->Play(url, cache, QString(), 0, size);
    QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 0")), 1, kPlayMs);
    // One play may take several requests, so the number after the first play is the yardstick, not
    // 1. The check for more than 0 matters: with a mistyped path both counts would be 0 and the
    // test would pass without proving anything.
    const int requests = m_fake.Requests(QStringLiteral("/media/again.mp3")).size();
    QVERIFY(requests > 0);
    m_audio->Play(url, cache, QString(), 0, size);
    QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 0")), 2, kPlayMs);
    QCOMPARE(m_fake.Requests(QStringLiteral("/media/again.mp3")).size(), requests);
}

void TestPlayerEndToEnd::stalledServerShowsTheError()
{
    // Asks for 6 seconds at 4000 kbit/s, about 3 MB, far more than the shared clips, so that much
    // of the file is still missing when the server stalls.
    const QString long_clip = playertest::MakeClip(m_dir.filePath(QStringLiteral("dense.mp4")),
                                                   {QStringLiteral("--seconds"), QStringLiteral("6"),
                                                    QStringLiteral("--video"), QStringLiteral("320x240"),
                                                    QStringLiteral("--video-bitrate"), QStringLiteral("4000k")});
    QVERIFY(!long_clip.isEmpty());
    m_video->Play(Url(QStringLiteral("stall.mp4"), long_clip, QStringLiteral("stallAfter=2&")),
                  m_dir.filePath(QStringLiteral("stall.cache")), QString(), 0, QFileInfo(long_clip).size());
    QTRY_VERIFY_WITH_TIMEOUT(ShowsText(m_videoArea, kErrorText), kPlayMs);
    // The player gave up on the media: the host hears once that the item failed, never an end,
    // and the network's error text stays.
    QTRY_COMPARE_WITH_TIMEOUT(m_videoReceiver.Count(QStringLiteral("3 3 1")), 1, kPlayMs);
    QTest::qWait(300);
    QCOMPARE(m_videoReceiver.messages, QStringList{QStringLiteral("3 3 1")});
    QCOMPARE(m_audioReceiver.messages, m_videoReceiver.messages);
    QVERIFY(ShowsText(m_videoArea, kErrorText));
}

void TestPlayerEndToEnd::missingLocalFileShowsTheError()
{
    m_audio->Play(m_dir.filePath(QStringLiteral("missing.mp3")), QString(), QString(), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsText(m_audioArea, kErrorText), kPlayMs);
    QTest::qWait(300);
    // A file that is not there is reported on the screen alone. A stalled or damaged one also
    // sends a line with data 3.
    QVERIFY(m_audioReceiver.messages.isEmpty());
    QVERIFY(m_videoReceiver.messages.isEmpty());
}

void TestPlayerEndToEnd::damagedFileEndsWithAnError_data()
{
    QTest::addColumn<bool>("loopback");
    QTest::newRow("local file") << false;
    QTest::newRow("loopback") << true;
}

// 300 kB of random bytes named .mp3: the player says in words that it cannot play it, and the
// host hears once that the item ended with an error, never an end of media.
void TestPlayerEndToEnd::damagedFileEndsWithAnError()
{
    QFETCH(bool, loopback);
    const QString path = m_dir.filePath(QStringLiteral("damaged.mp3"));
    QByteArray bytes(300 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run, so the result cannot change with the luck of
    // the draw.
    QRandomGenerator generator(4801);
    // 307200 bytes are 76800 whole quint32 values, so the fill leaves no byte of the uninitialized
    // array unset.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing flushes what QFile still buffers; the player would otherwise open a shorter file.
    file.close();
    if (loopback)
        m_audio->Play(Url(QStringLiteral("damaged.mp3"), path), m_dir.filePath(QStringLiteral("damaged.cache")),
                      QString(), 0, bytes.size());
    else
        m_audio->Play(path, QString(), QString(), 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 3 0")), 1, kPlayMs);
    // Checked without a wait: the text has to be on the screen by the time the failure line is
    // heard.
    QVERIFY(ShowsText(
        m_audioArea,
        QStringLiteral("This media file cannot be played: it is damaged or of a kind the player does not know.")));
    QCOMPARE(m_audioReceiver.Count(QStringLiteral("3 2 0")), 0);
    QCOMPARE(m_audioReceiver.messages.size(), 1);
}

void TestPlayerEndToEnd::releaseMidPlayLeavesNoThread()
{
    // One play comes over the network and the other from the disk, so the release interrupts both
    // kinds of source.
    m_audio->Play(Url(QStringLiteral("mid.mp3"), m_audioClip), m_dir.filePath(QStringLiteral("mid-a")), QString(), 0,
                  0);
    m_video->Play(m_videoClip, QString(), QString(), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(Started(m_audioArea) && Started(m_videoArea), kPlayMs);
    Release();
    QVERIFY(m_audioReceiver.messages.isEmpty());
    // Threads may need a moment to disappear from /proc after the release, hence the polling for
    // up to 10 seconds. On failure both lists are printed, the current one first.
    QTRY_VERIFY2_WITH_TIMEOUT(ThreadNames() == m_threadsBefore,
                              qPrintable(ThreadNames().join(QLatin1Char(',')) + QStringLiteral(" / ")
                                         + m_threadsBefore.join(QLatin1Char(','))),
                              10000);
    Create();
}

// libmediavault's local server serves both clips out of a generated container.
void TestPlayerEndToEnd::playsFromTheMediaServer()
{
    QJsonArray media;
    media.append(QJsonObject{{QStringLiteral("suffix"), 5},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("file"), m_audioClip}}}});
    media.append(QJsonObject{{QStringLiteral("suffix"), 6},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("file"), m_videoClip}}}});
    // A code is the prefix followed by the suffix padded to three digits: 123456789012 and 5 make
    // "123456789012005", the first of the codes below.
    const QJsonObject description{{QStringLiteral("prefix"), 123456789012LL},
                                  {QStringLiteral("service_code"), QStringLiteral("000001")},
                                  {QStringLiteral("suffix_length"), 3},
                                  {QStringLiteral("index_item_type"), 1},
                                  {QStringLiteral("suffix_min"), 5},
                                  {QStringLiteral("suffix_max"), 6},
                                  {QStringLiteral("media"), media}};
    const QString container = m_dir.filePath(QStringLiteral("clips.zav"));
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("python3"),
                {QString::fromUtf8(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tests/fixtures/make_zav.py"),
                 container, QStringLiteral("--description-json"),
                 QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact))});
    // The container has to be complete before attachFile() opens it, so the test waits for the
    // script to end.
    QVERIFY(maker.waitForFinished(60000) && maker.exitCode() == 0);
    LibZOZU* parser = createZAVParser();
    QVERIFY(parser);
    const QByteArray path = container.toUtf8();
    QCOMPARE(attachFile(parser, path.constData()), 1);
    // Each code's media is served while it plays: audio first, then video (with size 0).
    const char* codes[] = {"123456789012005", "123456789012006"};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(handleZAVCode(parser, 1, codes[i]), 1);
        StreamInfo* records = nullptr;
        int32_t count = 0;
        QVERIFY(getMediaStreamInfos(parser, &records, &count));
        QCOMPARE(count, 1);
        // mediaUrl is an array of fixed size; the bounded length keeps the read inside it even
        // when no terminator is found. The address and the size are copied out here because the
        // records are released before the play starts.
        const QString url = QString::fromUtf8(records[0].mediaUrl,
                                              int(qstrnlen(records[0].mediaUrl, sizeof(records[0].mediaUrl))));
        const qint64 size = records[0].mediaSize;
        releaseMemery(parser, reinterpret_cast<void**>(&records));
        if (i == 0)
            m_audio->Play(url, m_dir.filePath(QStringLiteral("vault-a")), QString(), 0, size);
        else
            m_video->Play(url, m_dir.filePath(QStringLiteral("vault-v")), QString(), 0, 0);
        // The index doubles as ntype: 0 waits for the audio player's end, 1 for the video
        // player's. Waiting inside the loop keeps the parser on this code until its clip has been
        // played.
        QTRY_COMPARE_WITH_TIMEOUT(m_audioReceiver.Count(QStringLiteral("3 2 %1").arg(i)), 1, kPlayMs);
    }
    QTest::qWait(200);
    QCOMPARE(m_audioReceiver.messages.size(), 2);
    QCOMPARE(m_videoReceiver.messages, m_audioReceiver.messages);
    // The players go before the parser, because they play from the server that belongs to it.
    Release();
    destroyeZAVParser(parser);
    Create();
}

QTEST_MAIN(TestPlayerEndToEnd)
#include "TestPlayerEndToEnd.moc"
