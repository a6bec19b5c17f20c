/*
 * Feeds play lists to the player page and checks which plug-in it picks, when it moves on and what
 * it stops. Lists arrive through the page's slots or through signals emitted on the manager, and
 * fake plug-ins write each request to the shared m_log, so the order of calls across plug-ins can
 * be compared. init gives each test a new page and empty logs, while one TPlayerManager serves the
 * whole run and has to outlive the pages that hold its pointer. Effects within the test's thread
 * are checked at once; relays to the manager's thread are awaited with the QTRY macros.
 */
#include "app/TCommonApp.h"
#include "library/TUserRecordManager.h"
#include "player/TFileVersionWidget.h"
#include "player/TPlayItemWidget.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerStackedWidget.h"
#include "player/TPlayerWidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A plug-in that records what the page asks of it.
class TFakePlugIn : public TPlayItemWidget
{
public:
    // The log is borrowed, not owned, and has to outlive the plug-in.
    TFakePlugIn(QStackedWidget* stack, QStringList formats, QStringList* log, QString name)
        : TPlayItemWidget(stack), m_formats(std::move(formats)), m_log(log), m_name(std::move(name))
    {
    }
    QStringList SupportedFormats() override { return m_formats; }
    // Reports success for any URL; tests play out an end or a failure by emitting Finish or Failed
    // on the plug-in themselves.
    bool Play(const QString& url, qint64 size) override
    {
        Log(QStringLiteral("Play %1 %2").arg(url).arg(size));
        return true;
    }
    void TogglePlay() override {}
    bool Stop() override
    {
        Log(QStringLiteral("Stop"));
        return true;
    }
    void ShowHotArea(const THotAreaPageNode& node, const QString& zavcode) override
    {
        Log(QStringLiteral("ShowHotArea %1 %2").arg(node.pageNo).arg(zavcode));
    }
    void HideHotArea() override { Log(QStringLiteral("HideHotArea")); }
    void SetPlaying(bool play) override { Log(QStringLiteral("SetPlaying %1").arg(play)); }

private:
    void Log(const QString& line) { m_log->append(m_name + QLatin1Char(' ') + line); }

    QStringList m_formats;
    QStringList* m_log;
    QString m_name;
};

// The end of the name is the suffix that picks the plug-in, and size 7 returns as the last word of
// a Play line. "book" is the title shown when no goods name fits. Page number and code are filled
// in even without a hot area, so bIsHotArea alone decides whether they are used.
TPlayerInfo Item(const QString& name, bool hotArea = false)
{
    TPlayerInfo item;
    item.url = QStringLiteral("http://localhost:4000/") + name;
    item.size = 7;
    item.zavFileName = QStringLiteral("book");
    item.bIsHotArea = hotArea;
    item.HotAreaPageNode.pageNo = 3;
    item.zavcode = QStringLiteral("123456789000012");
    return item;
}

} // namespace

// The player page over fake plug-ins and a player manager without a media library.
class TestPlayerWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void plugInsInTheirOrder();
    void threeImagesAdvanceByTheTimer();
    void secondAudioStartsAfterFinish();
    void failedAudioSaysSoAndMovesOn();
    void suffixChoosesThePlugIn_data();
    void suffixChoosesThePlugIn();
    void hotAreaBeforeAudioPlay();
    void videoThenImageTogglesFullScreenAllowed();
    void emptyListChangesNothing();
    void titleShowsTheGoodsName_data();
    void titleShowsTheGoodsName();
    void closeAllMidListStopsAll();
    void managerSignalsReachThePage();
    void pageEntersLeavesAndCloses();
    void fullScreenOfTheStack();
    void tempCleaningKeepsFolders();
    void relaysToTheManagerThreadRepeatedly();

private:
    TPlayerWidget* MakePage();
    QStringList Plays() const;

    std::unique_ptr<TPlayerManager> m_manager;
    std::unique_ptr<TPlayerWidget> m_page;
    // Declared after m_page and so destroyed before it; cleanup() therefore drops the page while
    // the log is still alive.
    QStringList m_log;
    // The categories the page asked the factory for, in order, including those that got no
    // plug-in.
    QList<PlayerPluginCategory> m_asked;
};

void TestPlayerWidget::initTestCase()
{
    TPlayerManager::TSettings settings;
    // With no candidates and no library the manager has nothing of its own to play, so the lists
    // come from the tests.
    settings.candidates = [](const TZavCode&) { return QList<TLocalGoodsInfo>(); };
    settings.useDefaultLibrary = false;
    settings.pauseMs = 0;
    m_manager = std::make_unique<TPlayerManager>(std::move(settings));
}

void TestPlayerWidget::init()
{
    m_log.clear();
    m_asked.clear();
    // The logs are cleared first because building the page already fills m_asked.
    m_page.reset(MakePage());
}

void TestPlayerWidget::cleanup()
{
    m_page.reset();
}

void TestPlayerWidget::cleanupTestCase()
{
    // cleanup() has destroyed the last page by now, so nothing still points to the manager.
    m_manager.reset();
    TUserRecordManager::Shutdown();
}

TPlayerWidget* TestPlayerWidget::MakePage()
{
    // Stands in for the real plug-in factory. "mp3" is listed for both audio and image so that a
    // test can tell which list wins, and three categories get a null pointer, which the page has
    // to cope with.
    auto factory = [this](PlayerPluginCategory category, QStackedWidget* stack) -> TPlayItemWidget* {
        m_asked << category;
        switch (category) {
        case PPC_Audio:
            return new TFakePlugIn(stack, {QStringLiteral("mp3"), QStringLiteral("wav")}, &m_log,
                                   QStringLiteral("audio"));
        case PPC_Video:
            return new TFakePlugIn(stack, {QStringLiteral("mp4")}, &m_log, QStringLiteral("video"));
        case PPC_Image:
            return new TFakePlugIn(stack, {QStringLiteral("png"), QStringLiteral("mp3")}, &m_log,
                                   QStringLiteral("image"));
        default:
            return nullptr;
        }
    };
    auto* page = new TPlayerWidget(nullptr, m_manager.get(), factory);
    page->resize(900, 700);
    return page;
}

QStringList TestPlayerWidget::Plays() const
{
    QStringList plays;
    for (const QString& line : m_log) {
        // The spaces around the word keep "SetPlaying" lines out.
        if (line.contains(QLatin1String(" Play ")))
            plays << line;
    }
    return plays;
}

void TestPlayerWidget::plugInsInTheirOrder()
{
    // All six categories are asked for, but only the three that returned a plug-in end up in the
    // stack.
    QCOMPARE(m_asked, (QList<PlayerPluginCategory>{PPC_Audio, PPC_Video, PPC_Image, PPC_Pdf, PPC_Text, PPC_Flash}));
    QCOMPARE(m_page->Stack()->count(), 3);
    QCOMPARE(m_page->Stack()->currentIndex(), 0);
    QVERIFY(m_page->Stack()->isHidden());
    QVERIFY(!m_page->CurrentPlugIn());
    QCOMPARE(m_page->objectName(), QStringLiteral("TPlayerWidget"));
    QCOMPARE(m_page->ExchangeInterval(), 3000);
    QVERIFY(!m_page->IsExchangeTimerActive());
}

void TestPlayerWidget::threeImagesAdvanceByTheTimer()
{
    m_page->OnPlayFormats(
        {Item(QStringLiteral("1.png")), Item(QStringLiteral("2.png")), Item(QStringLiteral("3.png"))});
    QCOMPARE(Plays(), QStringList{QStringLiteral("image Play http://localhost:4000/1.png 7")});
    QVERIFY(!m_page->Stack()->isHidden());
    QVERIFY(m_page->IsExchangeTimerActive());
    // Calls the timer's slot directly, which saves waiting 3000 ms for each image.
    m_page->OnAutoExchangePlayObject();
    QVERIFY(m_page->IsExchangeTimerActive());
    m_page->OnAutoExchangePlayObject();
    QVERIFY(m_page->IsExchangeTimerActive());
    QCOMPARE(Plays().size(), 3);
    QCOMPARE(Plays().last(), QStringLiteral("image Play http://localhost:4000/3.png 7"));
    // Has to be registered before the call that prints it, and the test fails if the message
    // doesn't come. The position has reached 3, the size of the list, so this step stops the timer
    // and plays nothing.
    QTest::ignoreMessage(QtDebugMsg, "finish[3]");
    m_page->OnAutoExchangePlayObject();
    QVERIFY(!m_page->IsExchangeTimerActive());
    QCOMPARE(Plays().size(), 3);
}

void TestPlayerWidget::secondAudioStartsAfterFinish()
{
    QSignalSpy finished(m_manager.get(), &TPlayerManager::SigPlayMediaFinish);
    m_page->OnPlayFormats({Item(QStringLiteral("1.mp3")), Item(QStringLiteral("2.mp3"))});
    QCOMPARE(Plays(), QStringList{QStringLiteral("audio Play http://localhost:4000/1.mp3 7")});
    // Unlike an image, audio runs for its own length: the timer starts only when the plug-in
    // reports Finish.
    QVERIFY(!m_page->IsExchangeTimerActive());
    QElapsedTimer sinceFinish;
    // Started before the signal, so the measured time can't come out shorter than the real delay.
    sinceFinish.start();
    emit m_page->CurrentPlugIn()->Finish();
    QVERIFY(m_page->IsExchangeTimerActive());
    QTRY_COMPARE_WITH_TIMEOUT(Plays().size(), 2, 5000);
    // A coarse timer may fire up to 5 % early.
    QVERIFY(sinceFinish.elapsed() >= 2850);
    QCOMPARE(Plays().last(), QStringLiteral("audio Play http://localhost:4000/2.mp3 7"));
    // The second item is audio as well and waits for its own Finish.
    QVERIFY(!m_page->IsExchangeTimerActive());
    // The manager hears of the finish as well.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
}

// A media that cannot be played: the page says so in words and goes on as after an end.
void TestPlayerWidget::failedAudioSaysSoAndMovesOn()
{
    QSignalSpy finished(m_manager.get(), &TPlayerManager::SigPlayMediaFinish);
    // The notice can only count as visible when the page around it is shown.
    m_page->show();
    m_page->OnPlayFormats({Item(QStringLiteral("1.mp3")), Item(QStringLiteral("2.mp3"))});
    QVERIFY(m_page->Notice()->isHidden());
    emit m_page->CurrentPlugIn()->Failed(TPlayItemWidget::CannotPlayText());
    QVERIFY(m_page->Notice()->isVisible());
    QCOMPARE(m_page->Notice()->text(), TPlayItemWidget::CannotPlayText());
    // A failure starts the same pause as a Finish does, so the words stay readable until the next
    // item.
    QVERIFY(m_page->IsExchangeTimerActive());
    QTRY_COMPARE_WITH_TIMEOUT(Plays().size(), 2, 5000);
    QCOMPARE(Plays().last(), QStringLiteral("audio Play http://localhost:4000/2.mp3 7"));
    // The next item clears the words of the one before.
    QVERIFY(m_page->Notice()->isHidden());
    // The player thread stops waiting for the failed item.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
}

void TestPlayerWidget::suffixChoosesThePlugIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plugIn");
    QTest::newRow("upper-case MP3 to audio") << QStringLiteral("CLIP.MP3") << QStringLiteral("audio");
    QTest::newRow("first list wins") << QStringLiteral("a.mp3") << QStringLiteral("audio");
    QTest::newRow("video") << QStringLiteral("film.mp4") << QStringLiteral("video");
    // The name has to split into exactly one stem and one suffix here: "a.b.mp3" finds no plug-in
    // although mp3 is supported.
    QTest::newRow("two dots match nothing") << QStringLiteral("a.b.mp3") << QString();
    // The factory returned nothing for PDF, so no format list contains this suffix.
    QTest::newRow("later places are empty") << QStringLiteral("book.pdf") << QString();
}

void TestPlayerWidget::suffixChoosesThePlugIn()
{
    QFETCH(QString, name);
    QFETCH(QString, plugIn);
    m_page->OnPlayFormats({Item(name)});
    const QStringList plays = Plays();
    if (plugIn.isEmpty()) {
        QVERIFY(plays.isEmpty());
    } else {
        QCOMPARE(plays.size(), 1);
        QVERIFY(plays.first().startsWith(plugIn + QStringLiteral(" Play")));
    }
    // With a single item there is nothing to advance to, and the timer stays off whether or not a
    // plug-in was found.
    QVERIFY(!m_page->IsExchangeTimerActive());
}

void TestPlayerWidget::hotAreaBeforeAudioPlay()
{
    m_page->OnPlayFormats({Item(QStringLiteral("1.mp3"), true), Item(QStringLiteral("2.png"), true)});
    // The hot area has to come before Play, and no Stop is logged because nothing was playing.
    QCOMPARE(m_log, (QStringList{QStringLiteral("audio ShowHotArea 3 123456789000012"),
                                 QStringLiteral("audio Play http://localhost:4000/1.mp3 7")}));
    m_log.clear();
    m_page->OnPlayFormats({Item(QStringLiteral("1.mp3"))});
    // A new list first stops the running plug-in. Its item has no hot area, so the old one is
    // hidden before playing starts.
    QCOMPARE(m_log, (QStringList{QStringLiteral("audio Stop"), QStringLiteral("audio HideHotArea"),
                                 QStringLiteral("audio Play http://localhost:4000/1.mp3 7")}));
}

void TestPlayerWidget::videoThenImageTogglesFullScreenAllowed()
{
    m_page->OnPlayFormats({Item(QStringLiteral("film.mp4")), Item(QStringLiteral("1.png"))});
    QVERIFY(!m_page->Stack()->IsFullScreenAllowed());
    m_page->OnAutoExchangePlayObject();
    QVERIFY(m_page->Stack()->IsFullScreenAllowed());
    // Escape does nothing while a video plays.
    m_page->OnPlayFormats({Item(QStringLiteral("film.mp4"))});
    // A direct call enters full screen even though it isn't allowed just now; the permission
    // governs the user's key, as the next two lines show.
    m_page->Stack()->EnterFullScreen();
    QTest::keyClick(m_page->Stack(), Qt::Key_Escape);
    QVERIFY(m_page->Stack()->IsFullScreen());
    // Brings the stack back under the page before cleanup() destroys the page.
    m_page->Stack()->LeaveFullScreen();
}

void TestPlayerWidget::emptyListChangesNothing()
{
    m_page->OnPlayFormats({Item(QStringLiteral("1.png")), Item(QStringLiteral("2.png"))});
    TPlayItemWidget* current = m_page->CurrentPlugIn();
    // An empty list only stops the timer. The current plug-in and the position in the old list
    // remain, so the step below goes on with 2.png.
    m_page->OnPlayFormats({});
    QVERIFY(!m_page->IsExchangeTimerActive());
    QCOMPARE(m_page->CurrentPlugIn(), current);
    QVERIFY(!m_log.contains(QStringLiteral("image Stop")));
    m_page->OnAutoExchangePlayObject();
    QCOMPARE(Plays().last(), QStringLiteral("image Play http://localhost:4000/2.png 7"));
}

// The goods name is used when the candidate's file name without its suffix equals the item's
// zavFileName: book.zav fits "book", other.zav doesn't. An empty goods name or a different file
// falls back to "book". The rows also vary which arrives first, the candidates or the list.
void TestPlayerWidget::titleShowsTheGoodsName_data()
{
    QTest::addColumn<QString>("candidatePath");
    QTest::addColumn<QString>("goodsName");
    QTest::addColumn<bool>("candidatesFirst");
    QTest::addColumn<QString>("title");
    QTest::newRow("goods name known, candidates after the play") << "/media/pen/book.zav"
                                                                 << "English for Kids" << false << "English for Kids";
    QTest::newRow("goods name known, candidates before the play") << "/media/pen/book.zav"
                                                                  << "English for Kids" << true << "English for Kids";
    QTest::newRow("no goods record") << "/media/pen/book.zav"
                                     << "" << false << "book";
    QTest::newRow("another file's goods") << "/media/pen/other.zav"
                                          << "Animal Stories" << true << "book";
}

void TestPlayerWidget::titleShowsTheGoodsName()
{
    QFETCH(QString, candidatePath);
    QFETCH(QString, goodsName);
    QFETCH(bool, candidatesFirst);
    QFETCH(QString, title);
    TZavFileInfo candidate;
    candidate.localPart.filePath = candidatePath;
    candidate.goodsPart.name = goodsName;
    candidate.storage = 6;
    if (candidatesFirst)
        m_page->OnSetInfo({candidate}, TZavCode());
    m_page->OnPlayFormats({Item(QStringLiteral("1.png"))});
    if (!candidatesFirst)
        m_page->OnSetInfo({candidate}, TZavCode());
    // When the candidates come last, the title has to be renewed for an item that is already
    // playing.
    QCOMPARE(m_page->Title(), title);
}

void TestPlayerWidget::closeAllMidListStopsAll()
{
    m_page->OnPlayFormats(
        {Item(QStringLiteral("1.png")), Item(QStringLiteral("2.png")), Item(QStringLiteral("3.png"))});
    QVERIFY(m_page->IsExchangeTimerActive());
    m_log.clear();
    emit m_manager->SigCloseAll();
    QVERIFY(!m_page->IsExchangeTimerActive());
    // All three plug-ins are told to stop, although only the image one was playing.
    QCOMPARE(m_log,
             (QStringList{QStringLiteral("audio Stop"), QStringLiteral("video Stop"), QStringLiteral("image Stop")}));
    // Closing also moves the position to the end of the list, so a late timer step reports 3 and
    // plays nothing.
    QTest::ignoreMessage(QtDebugMsg, "finish[3]");
    m_page->OnAutoExchangePlayObject();
    QVERIFY(Plays().isEmpty());
}

void TestPlayerWidget::managerSignalsReachThePage()
{
    QSignalSpy changed(m_manager.get(), &TPlayerManager::SigWidgetChanged);
    QSignalSpy url(m_page.get(), &TStackedChildWidget::UrlChanged);
    m_page->Load(QUrl(QStringLiteral("tavelo://player")));
    QCOMPARE(url.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000); // emitted on the player thread

    TZavFileInfo file;
    file.localPart.filePath = QStringLiteral("/books/a.zav");
    // Emitted from the test's own thread, so the page has handled it when emit returns and the
    // checks need no wait.
    emit m_manager->SigSetInfo({file}, TZavCode(0, 1234567890, 12));
    QCOMPARE(m_page->VersionStrip()->Files().size(), 1);
    QCOMPARE(m_page->VersionStrip()->Code(), TZavCode(0, 1234567890, 12));

    emit m_manager->SigPlayListUrl({Item(QStringLiteral("1.wav"))});
    QCOMPARE(Plays(), QStringList{QStringLiteral("audio Play http://localhost:4000/1.wav 7")});
    // This URL has no suffix; the format travels as a separate argument, and "MP4" still finds the
    // plug-in that lists "mp4".
    emit m_manager->SigPlayUrl(QStringLiteral("http://localhost:4000/x"), QStringLiteral("MP4"), 9,
                               QStringLiteral("film"), false, THotAreaPageNode(), QString());
    // The audio from the list before is stopped ahead of the video's Play.
    QCOMPARE(m_log.mid(m_log.size() - 2),
             (QStringList{QStringLiteral("audio Stop"), QStringLiteral("video Play http://localhost:4000/x 9")}));
}

void TestPlayerWidget::pageEntersLeavesAndCloses()
{
    // With no current plug-in, entering and leaving the page ask nothing of anyone.
    m_page->Enter();
    m_page->Leave();
    QVERIFY(m_log.isEmpty());
    m_page->OnPlayFormats({Item(QStringLiteral("1.mp3"))});
    m_log.clear();
    m_page->Leave();
    m_page->Enter();
    m_page->close();
    // Leaving pauses and entering resumes the current plug-in. Closing stops only that one, where
    // SigCloseAll stops all three.
    QCOMPARE(m_log, (QStringList{QStringLiteral("audio SetPlaying 0"), QStringLiteral("audio SetPlaying 1"),
                                 QStringLiteral("audio Stop")}));
    // Registered before the call that prints it. The factory gave no plug-in for this category, so
    // OnPlay only logs its number.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("unknown play type \\[ 5 \\]")));
    m_page->OnPlay(QStringLiteral("http://localhost:4000/b.pdf"), PPC_Pdf);
}

void TestPlayerWidget::fullScreenOfTheStack()
{
    m_page->show();
    TPlayerStackedWidget* stack = m_page->Stack();
    stack->EnterFullScreen();
    QVERIFY(stack->IsFullScreen());
    // In full screen the stack becomes a window of its own that covers the screen; leaving makes
    // it a child of the page again.
    QVERIFY(stack->isWindow());
    QCOMPARE(stack->geometry(), stack->screen()->geometry());
    stack->LeaveFullScreen();
    QVERIFY(!stack->isWindow());
    QCOMPARE(stack->parentWidget(), m_page.get());
    // A plug-in's request goes to the stack even when double click and Escape are off.
    stack->SetFullScreenAllowed(false);
    // Index 0 is the audio plug-in, the first one created. The cast holds because the pages of
    // this stack are the plug-ins from the factory.
    emit static_cast<TPlayItemWidget*>(stack->widget(0))->FullScreen();
    QVERIFY(stack->IsFullScreen());
    emit static_cast<TPlayItemWidget*>(stack->widget(0))->NormalScreen();
    QVERIFY(!stack->IsFullScreen());
}

void TestPlayerWidget::tempCleaningKeepsFolders()
{
    // Removes the page and its own stack first, so the stack built below is the only one at work
    // on the folder.
    m_page.reset();
    const QDir temp(TCommonApp::Instance()->GetTempDir());
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    // Covers a plain file, a hidden one, a file outside the temp folder and one in a subfolder.
    // The files are empty and are closed at the end of each pass.
    for (const QString& path : {temp.filePath(QStringLiteral("a.mp3")), temp.filePath(QStringLiteral(".hidden_rec")),
                                target, temp.filePath(QStringLiteral("sub/kept"))}) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The link itself has to go, while the file it points to outside the folder has to survive.
    QVERIFY(QFile::link(target, temp.filePath(QStringLiteral("link"))));
    {
        // Creating and destroying a stack is what empties the temp folder.
        TPlayerStackedWidget stack;
    }
    // The Hidden and System filters matter: without them a leftover hidden file or a broken link
    // would go unnoticed.
    QCOMPARE(temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("sub")});
    QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral("sub/kept"))));
    QVERIFY(QFileInfo::exists(target));
}

void TestPlayerWidget::relaysToTheManagerThreadRepeatedly()
{
    // Pages made and destroyed while their relays to the manager's thread are still queued.
    QSignalSpy changed(m_manager.get(), &TPlayerManager::SigWidgetChanged);
    QSignalSpy finished(m_manager.get(), &TPlayerManager::SigPlayMediaFinish);
    // Each round queues one widget change through Load and one finish, then destroys the page.
    // Both counts have to reach 50, so a relay already queued may not be lost with its page.
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        m_page.reset(MakePage());
        m_page->Load(QUrl(QStringLiteral("tavelo://player")));
        m_page->OnPlayFormats({Item(QStringLiteral("1.mp3")), Item(QStringLiteral("2.mp3"))});
        emit m_page->CurrentPlugIn()->Finish();
        m_page.reset();
    }
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), kRounds, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), kRounds, 5000);
}

QTEST_MAIN(TestPlayerWidget)
#include "TestPlayerWidget.moc"
