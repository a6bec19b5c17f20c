#include "player/TFlashPlayer.h"
#include "player/TZavFlashPlayerWidget.h"
#include "tests/player/TViewerPictures.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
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
    void brokenMovieIsRefused();
    void missingRuffleSaysSo();

private:
    QString Movie(const char* name, const QStringList& options);

    QTemporaryDir m_dir;
    std::unique_ptr<QStackedWidget> m_stack;
    TZavFlashPlayerWidget* m_plugIn = nullptr;
};

void TestFlashRuffle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program folder of the build, where Ruffle was unpacked.
    qputenv("TAVELO_TEST_PROGRAM_DIR", qgetenv("TAVELO_BIN_DIR"));
    if (!QFile::exists(qEnvironmentVariable("TAVELO_BIN_DIR") + L("/resources/flash/ruffle/ruffle.js")))
        QSKIP("Ruffle is not unpacked (run scripts/install-deps.sh, then build)");
}

void TestFlashRuffle::init()
{
    m_stack = std::make_unique<QStackedWidget>();
    m_stack->resize(400, 300);
    m_plugIn = new TZavFlashPlayerWidget(m_stack.get());
    m_stack->addWidget(m_plugIn);
    m_stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
}

void TestFlashRuffle::cleanup()
{
    m_stack.reset();
    qputenv("TAVELO_TEST_PROGRAM_DIR", qgetenv("TAVELO_BIN_DIR"));
}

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
    QSignalSpy started(player->Control(), &platform::IFlashControl::Started);
    QVERIFY(started.wait(20000) || started.size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(player->grab().toImage(), Qt::red) > 0.9, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 5000);
    m_plugIn->TogglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 5000);
    m_plugIn->TogglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 5000);
    QVERIFY(m_plugIn->Stop());
    QVERIFY(!player->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 5000);
    QVERIFY(player->Message().isEmpty());
    // The next movie plays in the same view.
    m_plugIn->Play(Movie("green.swf", {L("--colour"), L("00ff00")}), 0);
    QVERIFY(player->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(player->grab().toImage(), Qt::green) > 0.9, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 5000);
}

void TestFlashRuffle::brokenMovieIsRefused()
{
    const QString movie = Movie("broken.swf", {L("--broken")});
    QVERIFY(!movie.isEmpty());
    m_plugIn->Play(movie, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_plugIn->Player()->Message(), L("This Flash item cannot be played."), 20000);
    // A good movie after it plays.
    m_plugIn->Play(Movie("red.swf", {}), 0);
    QVERIFY(m_plugIn->Player()->Message().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(TViewerPictures::ShareOf(m_plugIn->Player()->grab().toImage(), Qt::red) > 0.9, 20000);
}

void TestFlashRuffle::missingRuffleSaysSo()
{
    QTemporaryDir empty;
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(empty.path()));
    m_plugIn->Play(Movie("red.swf", {}), 0);
    QCOMPARE(m_plugIn->Player()->toolTip(), L("load ocx failed!!!!!"));
    QCOMPARE(m_plugIn->Player()->Message(), L("This item needs a Flash player, which is not available."));
}

int main(int argc, char** argv)
{
    platform::RegisterFlashScheme();
    QApplication app(argc, argv);
    TestFlashRuffle test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFlashRuffle.moc"
