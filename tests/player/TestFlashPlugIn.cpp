/*
 * Drives the Flash plug-in with a fake control in place of a real player and checks the order of
 * the calls it receives. Each control writes into one string list held by the test object, so a
 * test empties that list before the step it wants to observe. Remote movies are served by a local
 * fake service and travel through the real download manager, whose results arrive only while the
 * event loop runs. A test calls Make first, since the plug-in exists only from there until
 * cleanup.
 */
#include "app/TCommonApp.h"
#include "library/TDownloadManager.h"
#include "player/TFlashPlayer.h"
#include "player/TZavFlashPlayerWidget.h"
#include "tests/fakes/TFakeServices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// Records what the plug-in asks of it; Load fails when told to.
class TFakeFlashControl : public platform::IFlashControl
{
public:
    // The view is a child of the parent widget, which deletes it. The call list is only borrowed
    // and must outlive the control.
    TFakeFlashControl(QWidget* parent, QStringList* calls, bool works)
        : m_view(new QWidget(parent)), m_calls(calls), m_works(works)
    {
    }

    QWidget* View() const override { return m_view; }
    bool Load(const QString& path) override
    {
        *m_calls << L("Load ") + path;
        // A failed load is recorded like a good one; only the returned value and IsPlaying tell
        // them apart.
        m_playing = m_works;
        return m_works;
    }
    void Play() override
    {
        *m_calls << L("Play");
        m_playing = m_works;
    }
    void Stop() override
    {
        *m_calls << L("Stop");
        m_playing = false;
    }
    bool IsPlaying() const override { return m_playing; }
    void Unload() override
    {
        *m_calls << L("Unload");
        m_playing = false;
    }

private:
    QWidget* m_view;
    QStringList* m_calls;
    bool m_works;
    bool m_playing = false;
};

} // namespace

// The Flash plug-in over a fake control: what it loads when, and what it shows.
class TestFlashPlugIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void localPathsLoadAtOnce_data();
    void localPathsLoadAtOnce();
    void remoteMovieLoadsWhenDownloaded_data();
    void remoteMovieLoadsWhenDownloaded();
    void failedDownloadShowsTheMessage();
    void onlyTheLastDownloadPlays_data();
    void onlyTheLastDownloadPlays();
    void togglePlay();
    void stopUnloadsAndHides();
    void noPlayer_data();
    void noPlayer();

private:
    void Make(bool works = true, bool noControl = false);
    QString Served(const char* name, const QByteArray& body, const QJsonObject& modes = QJsonObject());

    // Started once for all tests; init resets it so that files served by one test do not reach the
    // next.
    TFakeServices m_fake;
    std::unique_ptr<QStackedWidget> m_stack;
    // Owned by m_stack through Qt's parent link, so it must not be deleted here or used after
    // cleanup.
    TZavFlashPlayerWidget* m_plugIn = nullptr;
    QStringList m_calls;
};

void TestFlashPlugIn::initTestCase()
{
    QVERIFY(m_fake.Start({}));
}

void TestFlashPlugIn::init()
{
    QVERIFY(m_fake.Reset());
    m_calls.clear();
}

void TestFlashPlugIn::cleanup()
{
    // Deletes the stack and, with it, the plug-in, while the call list and the fake service still
    // exist.
    m_stack.reset();
}

void TestFlashPlugIn::cleanupTestCase()
{
    // The manager is one instance shared by all the tests, so it is ended only after the last of
    // them.
    TDownloadManager::Shutdown();
}

void TestFlashPlugIn::Make(bool works, bool noControl)
{
    m_stack = std::make_unique<QStackedWidget>();
    m_stack->resize(400, 300);
    // The plug-in calls this factory when it needs a control. With noControl it gets a null
    // pointer, the case of a machine without any player. The lambda keeps "this" for the call
    // list, so the test object must outlive the plug-in.
    m_plugIn = new TZavFlashPlayerWidget(m_stack.get(), [this, works, noControl](QWidget* parent) {
        return noControl ? std::unique_ptr<platform::IFlashControl>()
                         : std::make_unique<TFakeFlashControl>(parent, &m_calls, works);
    });
    m_stack->addWidget(m_plugIn);
    m_stack->show();
}

// Registers a file with the fake service and returns its address, or an empty string if the
// service did not take it. The body goes as Base64 because JSON cannot carry raw bytes; modes
// change how the file is served, for example {"status": 404}.
QString TestFlashPlugIn::Served(const char* name, const QByteArray& body, const QJsonObject& modes)
{
    QJsonObject file{{L("name"), L(name)}, {L("bodyBase64"), QString::fromLatin1(body.toBase64())}};
    if (!modes.isEmpty())
        file.insert(L("modes"), modes);
    return m_fake.AddFile(file) ? m_fake.BaseUrl(L("files")) + L("/") + L(name) : QString();
}

void TestFlashPlugIn::localPathsLoadAtOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << L("/media/pen/a.swf");
    // Only an address that begins with the scheme is remote; "http" further inside must not start
    // a download.
    QTest::newRow("\"http\" inside a local path") << L("/srv/httpdocs/m.swf");
}

void TestFlashPlugIn::localPathsLoadAtOnce()
{
    QFETCH(QString, path);
    Make();
    QVERIFY(m_plugIn->Play(path, 0));
    // Checked with no event loop in between, so the load has to happen inside Play itself.
    QCOMPARE(m_calls, (QStringList{L("Load ") + path}));
    QVERIFY(m_plugIn->Player()->isVisible());
    QVERIFY(m_plugIn->DownloadList().isEmpty());
    QCOMPARE(m_plugIn->SupportedFormats(), QStringList{L("swf")});
    QCOMPARE(m_plugIn->GetType(), 4);
}

void TestFlashPlugIn::remoteMovieLoadsWhenDownloaded_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tempName");
    QTest::newRow("upper-case scheme, suffix dropped") << L("HTTP") << L("a.swf") << L("a");
    // An empty tempName asks the test to work out the name itself, since the hash depends on the
    // service's address.
    QTest::newRow("no base name: the address's MD5") << L("http") << L(".swf") << QString();
}

void TestFlashPlugIn::remoteMovieLoadsWhenDownloaded()
{
    QFETCH(QString, scheme);
    QFETCH(QString, name);
    QFETCH(QString, tempName);
    Make();
    const QByteArray movie(20000, 'm');
    QString url = Served(name.toUtf8().constData(), movie, {{L("throttle"), 40000}});
    QVERIFY(!url.isEmpty());
    // Swaps the four letters "http" for the row's scheme. This has to come before the hash below,
    // which is taken over the address exactly as Play receives it.
    url.replace(0, 4, scheme);
    if (tempName.isEmpty())
        tempName = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString expected = QDir(TCommonApp::Instance()->GetTempDir()).filePath(tempName);
    QVERIFY(m_plugIn->Play(url, 0));
    // The target path is known as soon as Play returns, though the file is not there yet: "a.swf"
    // becomes "a" in the temporary folder.
    QCOMPARE(m_plugIn->DownloadPath(), expected);
    QCOMPARE(m_plugIn->DownloadList(), QStringList{url});
    QVERIFY(m_calls.isEmpty());
    // Polled; a movie that never loads fails with how far its transfer got on the server's side.
    const bool loaded = QTest::qWaitFor([this] { return !m_calls.isEmpty(); }, 60000);
    // Fetched before the check so that its failure message can show the server's figures.
    const QJsonObject served = m_fake.FileStats(name);
    QVERIFY2(loaded, qPrintable(L("not loaded; served: ")
                                + QString::fromUtf8(QJsonDocument(served).toJson(QJsonDocument::Compact))));
    // The control is given the local file, not the address, and the comparison below shows the
    // file was complete.
    QCOMPARE(m_calls, QStringList{L("Load ") + expected});
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), movie);
}

void TestFlashPlugIn::failedDownloadShowsTheMessage()
{
    Make();
    const QString url = Served("gone.swf", "x", {{L("status"), 404}});
    QVERIFY(m_plugIn->Play(url, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_plugIn->Player()->Message(), L("This Flash item cannot be played."), 10000);
    // A failed download must leave no file behind that could later pass for a movie.
    QVERIFY(!QFile::exists(m_plugIn->DownloadPath()));
    QVERIFY(m_calls.isEmpty());
}

void TestFlashPlugIn::onlyTheLastDownloadPlays_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("two movies") << false;
    QTest::newRow("stopped while both download") << true;
}

// Of two remote movies asked for one after the other, only the last one's end loads a movie (in
// whichever order they end); after Stop neither does. Both addresses stay in the list.
void TestFlashPlugIn::onlyTheLastDownloadPlays()
{
    QFETCH(bool, stopped);
    Make();
    // The first movie is larger and throttled, so it normally ends after the second: its late end
    // is the one that must not replace the newer movie.
    const QString first = Served("first.swf", QByteArray(20000, 'f'), {{L("throttle"), 20000}});
    const QString last = Served("last.swf", QByteArray(3000, 'l'));
    QVERIFY(!first.isEmpty() && !last.isEmpty());
    // Set up before the first Play so that no report is missed.
    QSignalSpy ended(TDownloadManager::Instance(), &TDownloadManager::downLoadStateChanged);
    QVERIFY(m_plugIn->Play(first, 0));
    QVERIFY(m_plugIn->Play(last, 0));
    if (stopped)
        QVERIFY(m_plugIn->Stop());
    // Drops anything that Play or Stop recorded, leaving just what the downloads' ends cause.
    m_calls.clear();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 60000);
    // The plug-in hears each end right after the download manager: an early "Load" of the first
    // would keep the list from ever being just the last one's.
    if (!stopped) {
        QTRY_COMPARE_WITH_TIMEOUT(m_calls, QStringList{L("Load ") + m_plugIn->DownloadPath()}, 10000);
    } else {
        // Nothing may happen: give the queued reports a moment to arrive.
        QTest::qWait(300);
        QVERIFY(m_calls.isEmpty());
    }
    QCOMPARE(m_plugIn->DownloadPath(), QDir(TCommonApp::Instance()->GetTempDir()).filePath(L("last")));
    // Addresses stay in the order they were asked for, and Stop does not remove them.
    QCOMPARE(m_plugIn->DownloadList(), (QStringList{first, last}));
}

void TestFlashPlugIn::togglePlay()
{
    Make();
    // Before any movie there is no control: nothing happens.
    m_plugIn->TogglePlay();
    QVERIFY(m_calls.isEmpty());
    m_plugIn->Play(L("/media/pen/a.swf"), 0);
    m_calls.clear();
    // The fake is playing after its load, so the first toggle stops it and the second starts it
    // again, without a new load.
    m_plugIn->TogglePlay();
    m_plugIn->TogglePlay();
    QCOMPARE(m_calls, (QStringList{L("Stop"), L("Play")}));
}

void TestFlashPlugIn::stopUnloadsAndHides()
{
    Make();
    m_plugIn->Play(L("/media/pen/a.swf"), 0);
    m_calls.clear();
    QVERIFY(m_plugIn->Stop());
    // Stopping the plug-in unloads the movie directly, with no separate "Stop" to the control.
    QCOMPARE(m_calls, QStringList{L("Unload")});
    QVERIFY(!m_plugIn->Player()->isVisible());
    QVERIFY(!m_plugIn->Player()->IsPlaying());
}

void TestFlashPlugIn::noPlayer_data()
{
    QTest::addColumn<bool>("noControl");
    QTest::newRow("a control that cannot load") << false;
    QTest::newRow("no control at all") << true;
}

void TestFlashPlugIn::noPlayer()
{
    QFETCH(bool, noControl);
    // The fake's Load returns false in the first row; in the second there is no control to ask.
    // Both must end in the same tooltip and message.
    Make(false, noControl);
    m_plugIn->Play(L("/media/pen/a.swf"), 0);
    QCOMPARE(m_plugIn->Player()->toolTip(), L("load ocx failed!!!!!"));
    QCOMPARE(m_plugIn->Player()->Message(), L("This item needs a Flash player, which is not available."));
    // The widget has to stay shown, or the message could not be read.
    QVERIFY(m_plugIn->Player()->isVisible());
}

QTEST_MAIN(TestFlashPlugIn)
#include "TestFlashPlugIn.moc"
