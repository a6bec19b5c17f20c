/*
 * Plays generated movies through the real web engine and judges the result by the pixels on
 * screen, by the reported play state and by the requests the page makes. Each test gets a new
 * plug-in in a shown window, while the folder of movies is shared by them all. An environment
 * variable names the program folder in which Ruffle is looked for. Page, script and drawing work
 * asynchronously, so most checks poll with a time limit instead of looking once.
 */
#include "player/TFlashPlayer.h"
#include "player/TZavFlashPlayerWidget.h"
#include "tests/player/TViewerPictures.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// Records the movie addresses the page asks for.
class TMovieRequests : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Keeps just the requests for movies and ignores the page's own files; no request is
        // blocked or changed.
        if (info.requestUrl().path().startsWith(L("/movie/")))
            urls.append(info.requestUrl().toString());
    }
    QStringList urls;
};

// Asks the page for the address as the movie player would; "200:<bytes>" or "refused".
QString Probe(QWebEnginePage* page, const QString& url)
{
    // The script's callback says only that the request was started. Its outcome lands later in
    // window.probed, which the second wait below polls. The flag is captured by reference, so this
    // function has to stay in place until the callback has run.
    bool sent = false;
    page->runJavaScript(L("window.probed = null; (() => { const x = new XMLHttpRequest(); x.open('GET', '%1');"
                          "x.responseType = 'arraybuffer';"
                          "x.onload = () => { window.probed = x.status + ':' + x.response.byteLength; };"
                          "x.onerror = () => { window.probed = 'refused'; }; x.send(); })();")
                            .arg(url),
                        [&sent](const QVariant&) { sent = true; });
    if (!QTest::qWaitFor([&sent] { return sent; }, 20000))
        return L("not sent");
    QString answer;
    // Reading a page variable is asynchronous as well, so each round asks for it and waits for the
    // reply. While the request is open the variable is null, which turns into an empty string and
    // means another round. If time runs out, an empty answer is returned, which matches neither
    // expected form.
    QTest::qWaitFor(
        [page, &answer] {
            bool asked = false;
            page->runJavaScript(L("window.probed"), [&](const QVariant& value) {
                answer = value.toString();
                asked = true;
            });
            QTest::qWaitFor([&asked] { return asked; }, 5000);
            return !answer.isEmpty();
        },
        20000);
    return answer;
}

} // namespace

// The Flash plug-in with Ruffle in the web engine, under Xvfb.
class TestFlashRuffle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void redMovieFillsTheView();
    void stopEndsServingTheMovie();
    void brokenMovieIsRefused();
    void missingRuffleSaysSo();

private:
    QString Movie(const char* name, const QStringList& options);

    // Shared by all tests and removed with the test object; a movie made again under the same name
    // goes to the same path.
    QTemporaryDir m_dir;
    std::unique_ptr<QStackedWidget> m_stack;
    TZavFlashPlayerWidget* m_plugIn = nullptr;
};

void TestFlashRuffle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program folder of the build, where Ruffle was unpacked.
    qputenv("TAVELO_TEST_PROGRAM_DIR", qgetenv("TAVELO_BIN_DIR"));
    // A skip in initTestCase skips all the tests, so a build without Ruffle does not report
    // failures.
    if (!QFile::exists(qEnvironmentVariable("TAVELO_BIN_DIR") + L("/resources/flash/ruffle/ruffle.js")))
        QSKIP("Ruffle is not unpacked (run scripts/install-deps.sh, then build)");
}

void TestFlashRuffle::init()
{
    m_stack = std::make_unique<QStackedWidget>();
    m_stack->resize(400, 300);
    // No factory is passed, so the plug-in makes its real control.
    m_plugIn = new TZavFlashPlayerWidget(m_stack.get());
    m_stack->addWidget(m_plugIn);
    m_stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
}

void TestFlashRuffle::cleanup()
{
    m_stack.reset();
    // Puts back the folder that missingRuffleSaysSo changes. Done here because cleanup also runs
    // after a failed test.
    qputenv("TAVELO_TEST_PROGRAM_DIR", qgetenv("TAVELO_BIN_DIR"));
}

// Returns the path of the movie, or an empty string if it could not be made.
QString TestFlashRuffle::Movie(const char* name, const QStringList& options)
{
    const QString path = m_dir.filePath(L(name));
    return TViewerPictures::MakeMovie(path, options) ? path : QString();
}

void TestFlashRuffle::redMovieFillsTheView()
{
    const QString movie = Movie("red.swf", {L("--colour"), L("ff0000")});
    QVERIFY(!movie.isEmpty());
    m_plugIn->Play(movie, 0);
    TFlashPlayer* player = m_plugIn->Player();
    QVERIFY(player->Control());
    // The control can be watched only after Play has made it. No event loop runs in between, so a
    // start reported from the loop is still caught.
    QSignalSpy started(player->Control(), &platform::IFlashControl::Started);
    QVERIFY(started.wait(20000) || started.size() == 1);
    // A share above 0.9 leaves room for a few pixels of another colour at the edges.
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(player->grab().toImage(), Qt::red) > 0.9, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 5000);
    m_plugIn->TogglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 5000);
    m_plugIn->TogglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 5000);
    QVERIFY(m_plugIn->Stop());
    // Hiding is immediate, whereas the page reports the end of playing a little later, hence the
    // polling on the next line.
    QVERIFY(!player->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 5000);
    // A stop is not a failure and must not leave a message.
    QVERIFY(player->Message().isEmpty());
    // The next movie plays in the same view.
    m_plugIn->Play(Movie("green.swf", {L("--colour"), L("00ff00")}), 0);
    QVERIFY(player->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(player->grab().toImage(), Qt::green) > 0.9, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 5000);
}

// The scheme serves the playing movie to the page, and nothing under its name once stopped.
void TestFlashRuffle::stopEndsServingTheMovie()
{
    const QString movie = Movie("red.swf", {});
    QVERIFY(!movie.isEmpty());
    m_plugIn->Play(movie, 0);
    TFlashPlayer* player = m_plugIn->Player();
    auto* view = qobject_cast<QWebEngineView*>(player->Control()->View());
    QVERIFY(view);
    // The page asks for the movie only once Ruffle is up, after this.
    auto* requests = new TMovieRequests(view->page()->profile());
    view->page()->profile()->setUrlRequestInterceptor(requests);
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 20000);
    // One playing needs exactly one request; its address is then tried again by hand.
    QCOMPARE(requests->urls.size(), 1);
    const QString url = requests->urls.first();
    // The answer holds the status and the byte count, so a movie of 500 bytes must give "200:500":
    // served whole, not just found.
    QCOMPARE(Probe(view->page(), url), L("200:%1").arg(QFileInfo(movie).size()));
    QVERIFY(m_plugIn->Stop());
    QCOMPARE(Probe(view->page(), url), L("refused"));
    // The next movie comes under a name of its own; the stopped one stays refused.
    const int asked = requests->urls.size();
    m_plugIn->Play(Movie("green.swf", {L("--colour"), L("00ff00")}), 0);
    // The probes go to the same kind of address and are recorded too, so the count is taken after
    // them and the new movie adds one.
    QTRY_COMPARE_WITH_TIMEOUT(requests->urls.size(), asked + 1, 20000);
    QVERIFY(requests->urls.last() != url);
    QCOMPARE(Probe(view->page(), url), L("refused"));
    // The recorder belongs to the profile as its child; taking it out ends the recording before
    // the view is torn down.
    view->page()->profile()->setUrlRequestInterceptor(nullptr);
}

void TestFlashRuffle::brokenMovieIsRefused()
{
    const QString movie = Movie("broken.swf", {L("--broken")});
    QVERIFY(!movie.isEmpty());
    m_plugIn->Play(movie, 0);
    // Play itself does not see the damage; the message comes once the player has tried the file.
    QTRY_COMPARE_WITH_TIMEOUT(m_plugIn->Player()->Message(), L("This Flash item cannot be played."), 20000);
    // A good movie after it plays.
    m_plugIn->Play(Movie("red.swf", {}), 0);
    // Checked straight after Play, so the old message has to be cleared there and not when the new
    // movie starts.
    QVERIFY(m_plugIn->Player()->Message().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(m_plugIn->Player()->grab().toImage(), Qt::red) > 0.9, 20000);
}

void TestFlashRuffle::missingRuffleSaysSo()
{
    QTemporaryDir empty;
    // Changed after init built the plug-in, so this works only as long as the program folder is
    // looked up during Play.
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(empty.path()));
    m_plugIn->Play(Movie("red.swf", {}), 0);
    // No waiting here: the missing player is found before Play returns.
    QCOMPARE(m_plugIn->Player()->toolTip(), L("load ocx failed!!!!!"));
    QCOMPARE(m_plugIn->Player()->Message(), L("This item needs a Flash player, which is not available."));
}

// Written out instead of QTEST_MAIN because Qt wants custom address schemes registered before the
// application object exists. The test object is declared after the application and so is destroyed
// before it, along with its remaining widgets.
int main(int argc, char** argv)
{
    platform::RegisterFlashScheme();
    QApplication app(argc, argv);
    TestFlashRuffle test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFlashRuffle.moc"
