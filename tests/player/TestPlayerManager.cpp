/*
 * Drives the player manager through whole plays with the real libmediavault, generated books and a
 * fake web service. A code sent to the manager's own thread opens a candidate book, announces
 * PlayListSent, waits for the page's SigWidgetChanged, sends the list of URLs and then waits for
 * the media and a pause. The test plays the page's part: Make() builds a manager whose
 * announcements are answered at once, unless m_holdAnswer keeps a play waiting. Spies and polling
 * follow the results across the threads. Play records are read from the requests that reached the
 * fake service.
 */
#include "app/TCommonApp.h"
#include "content/MediaServerLibrary.h"
#include "device/TDeviceManager.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/content/TContentFixtures.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/player/TPlayerBooks.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TLogSpy.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

const QString kCollectPath = QStringLiteral("/own/data-collection/v1/handle");
const quint64 kPrefix = TPlayerBooks::kPrefix;
// No book here holds this prefix, so a play of it fails without adding to the records counted for
// kPrefix.
const quint64 kOtherPrefix = 1234567899;

TLocalGoodsInfo Goods(const QString& path, int version)
{
    TLocalGoodsInfo info;
    info.path = path;
    // Whatever does not end in ".zav" gets type 2, so "12_book.pdf" is passed off as the other
    // container kind and has to be refused later.
    info.fileType = path.endsWith(QLatin1String(".zav")) ? 1 : 2;
    info.prefixCode = QString::number(kPrefix);
    info.version = version;
    return info;
}

// The log line of each of the manager's opens of a container.
const QString kOpenLine = QStringLiteral("TZavReader::Load ");

// Rows of the two container kinds.
void AddKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("zav") << QStringLiteral("zav");
    QTest::newRow("zozu") << QStringLiteral("zozu");
}

} // namespace

// The cases share the two books, the library and the fake service, while each builds its own
// managers and lets them go before it ends.
class TestPlayerManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsACode_data() { AddKinds(); }
    void playsACode();
    void busyWhileThePageHoldsItsAnswer();
    void chosenGoodsClearTheirMark();
    void failedCandidates_data();
    void failedCandidates();
    void missingLibraryTriesEveryCandidate();
    void unreadableBookIsNotAttached_data();
    void unreadableBookIsNotAttached();
    void truncatedBookIsToldDamaged();
    void versionFilterAndDefault();
    void silentPageTimesOut();
    void closeAllMidPlayThenTheSameFile_data() { AddKinds(); }
    void closeAllMidPlayThenTheSameFile();
    void shutdownEndsEveryWait_data();
    void shutdownEndsEveryWait();
    void closeAllAndShutdownRepeatedly();
    void playRecords();
    void mediaResultRecords_data();
    void mediaResultRecords();
    void replacedFileIsReopened_data() { AddKinds(); }
    void replacedFileIsReopened();
    void penGoneClosesTheBook_data();
    void penGoneClosesTheBook();
    void cleanupTestCase();

private:
    using TTweak = std::function<void(TPlayerManager::TSettings&)>;
    // The candidates are returned for whatever code is played. The tweak runs after the defaults
    // are set, so it can replace any of them.
    std::unique_ptr<TPlayerManager> Make(QList<TLocalGoodsInfo> candidates, const TTweak& tweak = {});
    QString Book(const QString& kind) const { return kind == QLatin1String("zav") ? m_zav : m_zozu; }
    // One round each; the caller checks QTest::currentTestFailed().
    void CloseMidPlayThenPlayAgain(const QString& path);
    void ShutDownFrom(const QString& wait, const QString& path);
    // Answers status 0 as the player page does, unless told to hold the answer.
    void AnswerPage(TPlayerManager* manager);

    QTemporaryDir m_dir;
    QString m_zav;
    QString m_zozu;
    // Managers hold a plain pointer to this library, so it has to outlive them.
    std::unique_ptr<MediaServerLibrary> m_library;
    // The book's play records posted since m_plays was last cleared, as "result" and "suffix_code".
    // Only records ended after StartRecords() count: those of earlier cases may still be on their
    // way to the service.
    QStringList PostedPlays();
    void StartRecords();
    QStringList m_plays;
    qint64 m_recordsSince = 0;

    // Make() sets this back to false, so a case that wants to hold the page's answer must set it
    // after calling Make().
    bool m_holdAnswer = false;
    TFakeServices m_fake;
    // Index of the first request not yet looked at by PostedPlays().
    int m_seenRecords = 0;
};

void TestPlayerManager::initTestCase()
{
    m_zav = m_dir.filePath(QStringLiteral("12_book.zav"));
    m_zozu = m_dir.filePath(QStringLiteral("12_book.zozu"));
    QVERIFY(TPlayerBooks::Make(m_zav, TPlayerBooks::TBook()));
    TPlayerBooks::TBook zozu;
    // The second book gets a uuid of its own, so the two containers are not taken for the same
    // goods.
    zozu.uuid = QStringLiteral("e2e3e4e5e6e7e8e9eaebecedeeeff0f1");
    QVERIFY(TPlayerBooks::Make(m_zozu, zozu));
    // This is the program's own library, not a stub, so the clips compared later are really served
    // from the books.
    m_library = std::make_unique<MediaServerLibrary>(qEnvironmentVariable("TAVELO_BIN_DIR")
                                                     + QStringLiteral("/libmediavault.so"));
    QVERIFY(m_library->Loaded());
    QVERIFY(m_fake.Start({}));
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
}

void TestPlayerManager::cleanupTestCase()
{
    TUserRecordManager::Shutdown();
}

QStringList TestPlayerManager::PostedPlays()
{
    // The list grows from call to call until a case clears it, which lets QTRY_COMPARE poll this
    // method while records are still arriving.
    QStringList& plays = m_plays;
    const QJsonArray all = m_fake.Requests(kCollectPath);
    for (int i = m_seenRecords; i < all.size(); ++i) {
        const QJsonObject body =
            QJsonDocument::fromJson(all.at(i).toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
        if (body.value(QStringLiteral("type")).toString() != QLatin1String("qv_tavelo_play_on_line"))
            continue;
        const QJsonObject data = body.value(QStringLiteral("data")).toObject();
        // The service gets records of other cases too. Those of another prefix, or stamped before
        // m_recordsSince, are passed over.
        if (data.value(QStringLiteral("prefix_code")).toString() != QString::number(kPrefix)
            || data.value(QStringLiteral("timestamp")).toString().toLongLong() < m_recordsSince)
            continue;
        // A failed play of suffix 150 gives "failed 00150", as the suffix is posted with five
        // digits.
        plays << data.value(QStringLiteral("result")).toString() + QLatin1Char(' ')
                     + data.value(QStringLiteral("suffix_code")).toString();
    }
    m_seenRecords = all.size();
    return plays;
}

// Records carry the millisecond they were ended in; the next millisecond is the first that is
// this case's alone.
void TestPlayerManager::StartRecords()
{
    // If the clock reads 1000 here, the loop runs until it reads at least 1001. A record stamped
    // 1000 is then below m_recordsSince and is left out.
    const qint64 last = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() <= last)
        QThread::yieldCurrentThread();
    m_recordsSince = QDateTime::currentMSecsSinceEpoch();
    // Moves past the requests already received, and the next line forgets what they held.
    PostedPlays();
    m_plays.clear();
}

std::unique_ptr<TPlayerManager> TestPlayerManager::Make(QList<TLocalGoodsInfo> candidates, const TTweak& tweak)
{
    TPlayerManager::TSettings settings;
    // The list is captured by value because the manager calls this later, after Make() has
    // returned.
    settings.candidates = [candidates](const TZavCode&) { return candidates; };
    settings.library = m_library.get();
    settings.useDefaultLibrary = false;
    // Without the pause after a play the manager is soon ready for the next code.
    settings.pauseMs = 0;
    if (tweak)
        tweak(settings);
    auto manager = std::make_unique<TPlayerManager>(std::move(settings));
    AnswerPage(manager.get());
    return manager;
}

void TestPlayerManager::AnswerPage(TPlayerManager* manager)
{
    m_holdAnswer = false;
    // With the test object as context the lambda runs in the test's thread, not the manager's, so
    // m_holdAnswer is used by one thread and needs no lock.
    connect(manager, &TPlayerManager::PlayStatusChanged, this, [this, manager](EPlayStatus status) {
        if (status == PlayListSent && !m_holdAnswer)
            emit manager->SigWidgetChanged();
    });
}

void TestPlayerManager::playsACode()
{
    QFETCH(QString, kind);
    auto manager = Make({Goods(Book(kind), 3)});
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    int listsBefore = 0;
    QSignalSpy infos(manager.get(), &TPlayerManager::SigSetInfo);
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    const TZavCode code(0, kPrefix, 101);
    listsBefore = lists.size();
    // The manager lives in another thread, so this call is queued and returns at once. The results
    // have to be waited for.
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, code));
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, 5000);
    // The announcement comes before the list, because the page has to be ready to take it.
    QCOMPARE(statuses.first().first().value<EPlayStatus>(), PlayListSent);
    const QList<TPlayerInfo> items = lists.first().first().value<QList<TPlayerInfo>>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().zavFileName, QStringLiteral("12_book"));
    // The code is the prefix followed by the suffix in five digits: 1234567890 and 00101.
    QCOMPARE(items.first().zavcode, QStringLiteral("123456789000101"));
    QCOMPARE(items.first().size, qint64(3000));
    QVERIFY(!items.first().bIsHotArea);
    QCOMPARE(items.first().HotAreaPageNode.pageName, QStringLiteral("1234567890"));
    // The URL is fetched and its bytes compared with the generated clip, which shows that the
    // library serves the right resource and not just an address.
    QCOMPARE(TPlayerBooks::Fetch(items.first().url), TPlayerBooks::Clip(TPlayerBooks::TBook(), 101));
    QCOMPARE(infos.size(), 1);
    const QList<TZavFileInfo> candidates = infos.first().first().value<QList<TZavFileInfo>>();
    QVERIFY(candidates.first().localPart.preferred);

    // The second code of the same container plays from the open file.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    const TZavCode second(0, kPrefix, 102);
    listsBefore = lists.size();
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, second));
    // The spy keeps the first play's list, so a new one shows as a larger count and is read with
    // last().
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() > listsBefore, 5000);
    const QList<TPlayerInfo> again = lists.last().first().value<QList<TPlayerInfo>>();
    QCOMPARE(TPlayerBooks::Fetch(again.first().url), TPlayerBooks::Clip(TPlayerBooks::TBook(), 102));
}

// The version strip's goods parameters clear the chosen mark of the candidates holding them.
void TestPlayerManager::chosenGoodsClearTheirMark()
{
    TLocalGoodsInfo goods = Goods(m_zav, 3);
    // The goods id is text here and a number in TGoodsInfoParam, so the match has to work across
    // the two forms: "77" and 77.
    goods.goodsInfo.goodsId = QStringLiteral("77");
    goods.goodsInfo.name = QStringLiteral("Book");
    goods.goodsInfo.zavType = 1;
    goods.goodsInfo.shopId = QStringLiteral("12");
    auto manager = Make({goods});
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // Reads the candidates in the manager's own thread and waits for the answer, so what was
    // queued there earlier is done first. The call would deadlock if the manager lived in the
    // test's thread.
    auto chosen = [&manager] {
        bool preferred = false;
        QMetaObject::invokeMethod(
            manager.get(), [&] { preferred = manager->Candidates().value(0).localPart.preferred; },
            Qt::BlockingQueuedConnection);
        return preferred;
    };
    QVERIFY(chosen());
    TGoodsInfoParam other;
    // Goods 78 match no candidate, so the mark has to stay.
    other.goodsId = 78;
    manager->OnGetGoodsInfoParam(0, {other});
    QVERIFY(chosen());
    TGoodsInfoParam same;
    same.goodsId = 77;
    // One match is enough, even when other goods stand before it in the list.
    manager->OnGetGoodsInfoParam(0, {other, same});
    QVERIFY(!chosen());
}

void TestPlayerManager::busyWhileThePageHoldsItsAnswer()
{
    auto manager = Make({Goods(m_zav, 3)});
    // From here on the play stops after PlayListSent and waits for the page.
    m_holdAnswer = true;
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    int listsBefore = 0;
    const TZavCode code(0, kPrefix, 101);
    listsBefore = lists.size();
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, code));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 1, 5000);
    listsBefore = lists.size();
    // The second code arrives during that wait. It is turned away with PlayerBusy instead of being
    // queued or ending the first play.
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, code));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 5000);
    QCOMPARE(statuses.at(1).first().value<EPlayStatus>(), PlayerBusy);
    // No list goes out before the page has answered.
    QVERIFY(lists.isEmpty());
    listsBefore = lists.size();
    // The late answer releases the first play, whose list must still arrive after the busy reply.
    emit manager->SigWidgetChanged();
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() > listsBefore, 5000);
}

void TestPlayerManager::failedCandidates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("suffix");
    // The number that ends the log line. It tells a book that could not be opened (-1) from one
    // without the code (-6 for ".zav", -7 for ".zozu"), while the status is FileNotFound in each
    // row.
    QTest::addColumn<int>("result");
    QTest::newRow("not a container") << QStringLiteral("notes.zav") << 101u << -1;
    QTest::newRow("code not in the file") << QStringLiteral("12_book.zav") << 150u << -6;
    QTest::newRow("neither suffix") << QStringLiteral("12_book.pdf") << 101u << -1;
    QTest::newRow("not a .zozu container") << QStringLiteral("notes.zozu") << 101u << -1;
    QTest::newRow("code not in the .zozu") << QStringLiteral("12_book.zozu") << 150u << -7;
}

void TestPlayerManager::failedCandidates()
{
    QFETCH(QString, name);
    QFETCH(quint32, suffix);
    QFETCH(int, result);
    QString path = m_dir.filePath(name);
    // The rows naming the real books use them as they are; the other names get a file of plain
    // text.
    if (!QFile::exists(path))
        QVERIFY(TContentFixtures::WriteFile(path, QByteArrayLiteral("not a container")));
    auto manager = Make({Goods(path, 3)});
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    // An expected message that does not appear fails the test, so this checks the result as well.
    // The "$" ties the number to the end of the line.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("PlayZavFile failed .* %1$").arg(result)));
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, suffix)));
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 5000);
    QCOMPARE(statuses.first().first().value<EPlayStatus>(), FileNotFound);
    QVERIFY(lists.isEmpty());
}

void TestPlayerManager::missingLibraryTriesEveryCandidate()
{
    MediaServerLibrary missing(m_dir.filePath(QStringLiteral("none/libmediavault.so")));
    // A copy of the same book under another name, so both candidates are good and the library
    // alone stands in the way.
    const QString other = m_dir.filePath(QStringLiteral("13_book.zav"));
    QVERIFY(QFile::exists(other) || QFile::copy(m_zav, other));
    auto manager = Make({Goods(m_zav, 3), Goods(other, 3)},
                        [&missing](TPlayerManager::TSettings& settings) { settings.library = &missing; });
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    // An expected message is used up by one log line. Expecting it twice shows that the second
    // candidate was tried after the first had failed.
    QTest::ignoreMessage(QtWarningMsg, "TPlayerManager::PlayZavFile Attachfile failed libmediavault unavailable");
    QTest::ignoreMessage(QtWarningMsg, "TPlayerManager::PlayZavFile Attachfile failed libmediavault unavailable");
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 5000);
    QCOMPARE(statuses.first().first().value<EPlayStatus>(), FileNotFound);
}

void TestPlayerManager::unreadableBookIsNotAttached_data()
{
    QTest::addColumn<QString>("book");
    // The library would call it damaged, but the program's reader refuses it first.
    QTest::newRow("cut short, refused by both") << QStringLiteral("cut");
    // Too small for the program's reader, a valid container to the library.
    QTest::newRow("refused by the reader only") << QStringLiteral("small");
}

// The library reads the container beside the program's reader; a container the reader cannot
// open fails as not found, whatever the library made of it, and the library keeps nothing of it.
void TestPlayerManager::unreadableBookIsNotAttached()
{
    QFETCH(QString, book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("17_book.zozu"));
    if (book == QLatin1String("cut")) {
        // Half of a valid container keeps its start but loses the rest.
        const QByteArray whole = TContentFixtures::ReadFile(m_zozu);
        QVERIFY(TContentFixtures::WriteFile(path, whole.left(whole.size() / 2)));
    } else {
        // A minimal container with one code and one resource of four bytes, kept below the 2048
        // bytes checked further down.
        const QJsonObject description{
            {QStringLiteral("info"), QJsonObject{{QStringLiteral("PrefixCode"), QString::number(kPrefix)}}},
            {QStringLiteral("links"),
             QJsonArray{QJsonObject{{QStringLiteral("code"), TPlayerBooks::Code(101)},
                                    {QStringLiteral("refs"), QJsonArray{QStringLiteral("r")}}}}},
            {QStringLiteral("resources"),
             QJsonArray{QJsonObject{{QStringLiteral("UUID"), QStringLiteral("r")},
                                    {QStringLiteral("type"), QStringLiteral("audio")},
                                    {QStringLiteral("Format"), QStringLiteral("mp3")},
                                    {QStringLiteral("Path"), QStringLiteral("a.mp3")},
                                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("size"), 4}}}}}}};
        QVERIFY(TContentFixtures::MakeZozu(path, description));
        // Guards the row's premise: were the file to grow to 2048 bytes, the reader might accept
        // it and the case would test nothing.
        QVERIFY(QFileInfo(path).size() < 2048);
        // The library alone answers its code.
        QVERIFY(m_library->AttachFile(path.toUtf8()));
        QVERIFY(m_library->HandleZavCode(0, TPlayerBooks::Code(101).toLatin1()));
        // Detached again, so that an answer to this code at the end of the test could only come
        // from what the manager attached.
        QVERIFY(m_library->DetachFile(path.toUtf8()));
    }
    auto manager = Make({Goods(path, 3)});
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    TLogSpy logged;
    // Cleared before it is installed, so that only lines of this play are searched.
    logged.Clear();
    logged.Install();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("PlayZavFile failed .* -1$")));
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 5000);
    QCOMPARE(statuses.first().first().value<EPlayStatus>(), FileNotFound);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // For a ".zozu" the reader's refusal decides, and no attach failure may be logged even where
    // the library refuses the file as well.
    QVERIFY(!logged.Contains(QStringLiteral("Attachfile failed")));
    // The manager goes first, so the next line asks the library for what is left after the manager
    // has let go of everything.
    manager.reset();
    QVERIFY(!m_library->HandleZavCode(0, TPlayerBooks::Code(101).toLatin1()));
}

// A book cut short: libmediavault's own error is logged and the user hears of a damaged file.
void TestPlayerManager::truncatedBookIsToldDamaged()
{
    const QString cut = m_dir.filePath(QStringLiteral("14_book.zav"));
    QFile whole(m_zav);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // The first half of the book: enough to be taken for a container, too little to be complete.
    QVERIFY(TContentFixtures::WriteFile(cut, whole.read(whole.size() / 2)));
    auto manager = Make({Goods(cut, 3)});
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    QTest::ignoreMessage(QtWarningMsg, "TPlayerManager::PlayZavFile Attachfile failed \"Invalid media file\" 259");
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 5000);
    // A cut ".zav" gives DamagedFile, unlike the cut ".zozu" above, which gives FileNotFound.
    QCOMPARE(statuses.first().first().value<EPlayStatus>(), DamagedFile);
}

// A code of version 3: the version-1 file is never tried, and the first of version 3 becomes the
// prefix's default before anything plays.
void TestPlayerManager::versionFilterAndDefault()
{
    const QString older = m_dir.filePath(QStringLiteral("14_old.zav"));
    const QString newer = m_dir.filePath(QStringLiteral("15_new.zav"));
    QVERIFY(QFile::exists(older) || QFile::copy(m_zav, older));
    QVERIFY(QFile::exists(newer) || QFile::copy(m_zav, newer));
    auto manager = Make({Goods(older, 1), Goods(newer, 3)});
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    // A suffix that the book does not hold but that counts as version 3. The play therefore fails
    // with -6, and the default can be checked without anything having played.
    const TZavCode code(0, kPrefix, 99996);
    QCOMPARE(code.Version(), 3);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("PlayZavFile failed \"%1\" -6$").arg(newer)));
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, code));
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 5000);
    QCOMPARE(statuses.first().first().value<EPlayStatus>(), FileNotFound);
    // The default is kept although the play failed, which shows that it is set before the file is
    // opened for the code.
    QCOMPARE(TCommonApp::Instance()->GetDefaultPlayFilePath(code.PrefixString()), newer);
}

void TestPlayerManager::silentPageTimesOut()
{
    // The short limit makes the manager give up on the page after 300 ms, well within the test's
    // own waits.
    auto manager = Make({Goods(m_zav, 3)}, [](TPlayerManager::TSettings& settings) { settings.pageTimeoutMs = 300; });
    m_holdAnswer = true;
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    int listsBefore = 0;
    QTest::ignoreMessage(QtWarningMsg, "TPlayerManager::PlayZavFile the player page did not answer");
    listsBefore = lists.size();
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    // The list is sent even though the page stayed silent; the missing answer costs a warning, not
    // the play.
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() > listsBefore, 5000);
}

// Closes everything while a play waits for the page, then plays another code of the same file with
// the same manager, which must reopen it properly.
void TestPlayerManager::CloseMidPlayThenPlayAgain(const QString& path)
{
    auto manager = Make({Goods(path, 3)});
    m_holdAnswer = true;
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    QSignalSpy closed(manager.get(), &TPlayerManager::SigCloseAll);
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    // The first status shows that the play has reached its wait for the page, so CloseAll() meets
    // it there.
    QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 1, 5000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(manager->CloseAll());
    // CloseAll() has to end the wait itself; the page does not answer in the meantime.
    QVERIFY(timer.elapsed() < 1500);
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // The page answers again from here, or the second play would wait as the first one did.
    m_holdAnswer = false;
    // Suffix 102 has another clip than 101, so a list left over from the closed play could not
    // pass the comparison.
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 102)));
    QTRY_VERIFY_WITH_TIMEOUT(!lists.isEmpty(), 5000);
    QCOMPARE(TPlayerBooks::Fetch(lists.last().first().value<QList<TPlayerInfo>>().first().url),
             TPlayerBooks::Clip(TPlayerBooks::TBook(), 102));
}

void TestPlayerManager::closeAllMidPlayThenTheSameFile()
{
    QFETCH(QString, kind);
    CloseMidPlayThenPlayAgain(Book(kind));
}

void TestPlayerManager::shutdownEndsEveryWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("the page's answer") << QStringLiteral("page");
    QTest::newRow("the media's finish") << QStringLiteral("finish");
    QTest::newRow("the pause") << QStringLiteral("pause");
}

// Each wait made long; the manager goes while the play is in it.
void TestPlayerManager::ShutDownFrom(const QString& wait, const QString& path)
{
    auto manager = Make({Goods(path, 3)}, [](TPlayerManager::TSettings& settings) {
        // Sixty seconds against the 1.5 seconds allowed below: a shutdown that sat out either wait
        // would fail clearly.
        settings.finishWaitMs = 60000;
        settings.pauseMs = 60000;
    });
    m_holdAnswer = wait == QLatin1String("page");
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    // A code of another book fails at once and goes on to the pause (its record is not one of
    // the book's that playRecords counts).
    const quint64 prefix = wait == QLatin1String("pause") ? kOtherPrefix : kPrefix;
    if (prefix == kOtherPrefix)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("PlayZavFile failed")));
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, prefix, 101)));
    // Each wait has its own sign of being reached: the list is sent before the wait for the media,
    // while a status comes before the wait for the page and before the pause.
    if (wait == QLatin1String("finish"))
        QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, 5000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 1, 5000);
    // Makes sure that the play is still in its wait; otherwise the quick shutdown would prove
    // nothing.
    QVERIFY(manager->IsPlaying());
    QElapsedTimer timer;
    timer.start();
    // Destroying the manager has to wake the waiting play and end its thread before it returns.
    manager.reset();
    QVERIFY(timer.elapsed() < 1500);
}

void TestPlayerManager::shutdownEndsEveryWait()
{
    QFETCH(QString, wait);
    ShutDownFrom(wait, m_zav);
}

// Run under AddressSanitizer too: the close and the shutdown cross the manager's thread.
void TestPlayerManager::closeAllAndShutdownRepeatedly()
{
    const QStringList waits{QStringLiteral("page"), QStringLiteral("finish"), QStringLiteral("pause")};
    constexpr int kRounds = 12;
    // Two books and three waits give six pairs, and the two remainders meet each pair once in six
    // rounds: round 0 is zav with "page", round 1 zozu with "finish", round 5 zozu with "pause".
    // Twelve rounds go through them twice.
    for (int round = 0; round < kRounds && !QTest::currentTestFailed(); ++round) {
        const QString path = round % 2 == 0 ? m_zav : m_zozu;
        CloseMidPlayThenPlayAgain(path);
        // A failing check in a helper returns from the helper alone, so the failure has to be
        // asked for here before going on.
        if (!QTest::currentTestFailed())
            ShutDownFrom(waits.at(round % waits.size()), path);
    }
}

// A failed play is recorded at once; an audio play when its media finishes, under its own key.
void TestPlayerManager::playRecords()
{
    // Earlier cases also play this prefix, and their records may still be arriving.
    StartRecords();
    auto manager = Make({Goods(m_zav, 3)});
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    int listsBefore = 0;
    listsBefore = lists.size();
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 150)));
    QTRY_COMPARE_WITH_TIMEOUT(PostedPlays(), QStringList{QStringLiteral("failed 00150")}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    listsBefore = lists.size();
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() > listsBefore, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // The play is over but the audio has not finished, so the list still holds just the failed
    // record.
    QCOMPARE(PostedPlays().size(), 1);
    // The finish ends the open record, which is posted under suffix 101 and not under the code
    // that failed before.
    QMetaObject::invokeMethod(manager.get(), "OnPlayMediaFinish");
    QTRY_COMPARE_WITH_TIMEOUT(PostedPlays(),
                              (QStringList{QStringLiteral("failed 00150"), QStringLiteral("success 00101")}), 5000);
}

void TestPlayerManager::mediaResultRecords_data()
{
    // The slot is called by this name through invokeMethod, so it has to match the manager's
    // method exactly.
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<QString>("record");
    QTest::newRow("media that fails") << "OnPlayMediaFailed" << false << "failed 00101";
    QTest::newRow("media that fails at once") << "OnPlayMediaFailed" << true << "failed 00101";
    QTest::newRow("media that ends at once") << "OnPlayMediaFinish" << true << "success 00101";
}

// The media's own result ends the play's record, also when it comes before the play is over.
void TestPlayerManager::mediaResultRecords()
{
    QFETCH(QString, slot);
    QFETCH(bool, quick);
    QFETCH(QString, record);
    // Passes over the requests already received, so the comparison below starts from an empty
    // list.
    PostedPlays();
    m_plays.clear();
    auto manager = Make({Goods(m_zav, 3)});
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    TPlayerManager* raw = manager.get();
    const QByteArray name = slot.toLatin1();
    // The direct connection runs the lambda in the manager's thread while the list is being sent.
    // The queued call then puts the media's result in that thread's event queue, ready before the
    // play has ended.
    if (quick) {
        // As the page would answer: queued onto the manager's thread, which is still in the play.
        connect(
            raw, &TPlayerManager::SigPlayListUrl, raw,
            [raw, name] { QMetaObject::invokeMethod(raw, name.constData(), Qt::QueuedConnection); },
            Qt::DirectConnection);
    }
    QMetaObject::invokeMethod(raw, "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() == 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // In the slow rows the result comes after the play is over, when the record is still open.
    if (!quick)
        QMetaObject::invokeMethod(raw, name.constData());
    QTRY_COMPARE_WITH_TIMEOUT(PostedPlays(), QStringList{record}, 5000);
}

// A container replaced at the same path is never served from the old file's index.
void TestPlayerManager::replacedFileIsReopened()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("16_book.") + kind);
    QVERIFY(QFile::copy(Book(kind), path));
    auto manager = Make({Goods(path, 3)});
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // The same goods, its clip now other bytes.
    TPlayerBooks::TBook changed;
    // Another seed gives suffix 101 other bytes, so old and new content can be told apart.
    changed.seed101 = 7;
    // The uuid stays that of the first ".zozu", so the file's path and its goods look unchanged
    // and only the content differs.
    if (kind == QLatin1String("zozu"))
        changed.uuid = QStringLiteral("e2e3e4e5e6e7e8e9eaebecedeeeff0f1");
    const QString next = dir.filePath(QStringLiteral("next.") + kind);
    QVERIFY(TPlayerBooks::Make(next, changed));
    // The new book is built under another name and then moved, so the path holds a complete file
    // when the next code comes.
    QVERIFY(QFile::remove(path) && QFile::rename(next, path));
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    // Two lists in all: one from each play.
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 2, 5000);
    // The expected clip is made from the changed book; the old file's index or data would give
    // other bytes.
    QCOMPARE(TPlayerBooks::Fetch(lists.last().first().value<QList<TPlayerInfo>>().first().url),
             TPlayerBooks::Clip(changed, 101));
}

void TestPlayerManager::penGoneClosesTheBook_data()
{
    QTest::addColumn<bool>("midPlay");
    QTest::newRow("after the play") << false;
    QTest::newRow("while the page holds its answer") << true;
}

// The pen gone, the book is closed (at once, or when the play under way ends) and the next code
// opens it afresh; from a ".zav" the next code would otherwise play from the open file.
void TestPlayerManager::penGoneClosesTheBook()
{
    QFETCH(bool, midPlay);
    auto manager = Make({Goods(m_zav, 3)});
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    QSignalSpy statuses(manager.get(), &TPlayerManager::PlayStatusChanged);
    TLogSpy logged;
    logged.Clear();
    logged.Install();
    // Set after Make(), which clears it; the mid-play row then stops at the page's answer.
    m_holdAnswer = midPlay;
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 1, 5000);
    if (!midPlay)
        QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // One play may open the book more than once, so the count is taken from the log and not
    // assumed.
    const int opens = logged.Count(kOpenLine);
    QVERIFY(opens > 0);
    // Tells the shared device manager that the pen is gone, which the player manager has to notice
    // without being called itself.
    TDeviceManager::Instance()->SetDeviceStatus(DeviceDisconnected);
    if (midPlay)
        emit manager->SigWidgetChanged(); // the page answers late; the play then ends
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    m_holdAnswer = false;
    // The first play's list is already in the spy, so the next one is recognised by the count
    // going up.
    const int listed = lists.size();
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 102)));
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() > listed, 5000);
    QCOMPARE(TPlayerBooks::Fetch(lists.last().first().value<QList<TPlayerInfo>>().first().url),
             TPlayerBooks::Clip(TPlayerBooks::TBook(), 102));
    QTRY_VERIFY_WITH_TIMEOUT(!manager->IsPlaying(), 5000);
    // The second play must open the book as often as the first did. Had it gone on with the file
    // still open, the count would have stayed below twice the first.
    QCOMPARE(logged.Count(kOpenLine), 2 * opens);
}

// The main function without a GUI still provides the event loop that queued calls and polling rely
// on.
QTEST_GUILESS_MAIN(TestPlayerManager)
#include "TestPlayerManager.moc"
