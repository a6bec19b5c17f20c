// The player manager from end to end: goods files in the computer's download folder and on the
// pen's drive, listed by the goods library once the real device link (devicehub and the pen
// stand-in) has the pen ready, codes scanned by the pen, played through libmediavault and the
// served media fetched with curl.
#include "app/TCommonApp.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "library/TDrivePath.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/device/TDeviceLinkRig.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/player/TPlayerBooks.h"
#include "tests/support/THttpTestConfig.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

const quint64 kPrefix = TPlayerBooks::kPrefix;
const QString kCollectPath = QStringLiteral("/own/data-collection/v1/handle");
constexpr int kWaitMs = 15000;

struct TPlaced {
    QString path;
    TPlayerBooks::TBook book;
};

QByteArray Curl(const QString& url)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                                        QStringLiteral("--max-time"), QStringLiteral("10"), url});
    if (!curl.waitForFinished(15000) || curl.exitCode() != 0)
        return QByteArray();
    return curl.readAllStandardOutput();
}

QString Names(const QList<TZavFileInfo>& list)
{
    QStringList names;
    for (const TZavFileInfo& info : list)
        names << QFileInfo(info.localPart.filePath).completeBaseName();
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestPlayerManagerEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsFromTheDownloadFolderAndThePen();
    void candidateOrderFollowsTheCurrentFile();
    void busyWhileThePageHoldsItsAnswer();
    void codeNoFileHoldsIsRecordedAsFailed();
    void versionCodeInAFreshProcess();

private:
    // Written aside with its modification time, then moved in, so the library lists it once.
    bool Place(const QString& folder, const QString& name, const TPlayerBooks::TBook& book, int hoursAgo);
    bool PlaceOrderBooks();
    // Plays the code (from the pen when scanned) and waits for its status; the play list, if one.
    EPlayStatus Play(const TZavCode& code, bool scanned, QList<TPlayerInfo>* list = nullptr);
    void ExpectServed(const QList<TPlayerInfo>& list, const TPlaced& placed, quint32 suffix);
    int Listed() const;

    TDeviceLinkRig m_rig;
    TFakeServices m_fake;
    QTemporaryDir m_stage;
    TPlayerManager* m_manager = nullptr;
    QString m_download;
    QString m_pen;
    QMap<QString, TPlaced> m_placed; // by name without suffix
    bool m_holdAnswer = false;
    bool m_played = false;
};

void TestPlayerManagerEndToEnd::initTestCase()
{
    QString error;
    QVERIFY2(m_rig.Start(&error), qPrintable(error));
    QVERIFY(m_fake.Start({}));
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
    TDeviceManager* devices = TDeviceManager::Instance();
    QSignalSpy done(devices->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    devices->Init();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(devices->GetDeviceStatus(), DeviceConnected, 10000);
    QCOMPARE(devices->GetDeviceInfo()->storagePath, QStringLiteral("E:\\ZAVBooks"));
    m_pen = TDrivePath::ToLocal(QStringLiteral("E:\\ZAVBooks"));
    m_download = TCommonApp::Instance()->GetDefaultDownloadDir();
    QVERIFY(!m_pen.isEmpty() && QDir().mkpath(m_pen));
    QVERIFY(!m_download.isEmpty() && QDir().mkpath(m_download));

    m_manager = TPlayerManager::Instance();
    // The code receiver's part: a scanned code is played.
    connect(devices, &TDeviceManager::ZAVCodeCaptured, this, [](TZavCode code) { TPlayerManager::PlayZavCode(code); });
    // The player page's part: status 0 is answered unless the test holds the answer.
    connect(m_manager, &TPlayerManager::PlayStatusChanged, this, [this](EPlayStatus status) {
        if (status == PlayListSent && !m_holdAnswer)
            emit m_manager->SigWidgetChanged();
    });
    devices->SetDeviceStatus(DeviceReady);
    QVERIFY(TLocalGoodsManager::Instance()->GetMonitorDirs().contains(m_pen));
}

void TestPlayerManagerEndToEnd::cleanupTestCase()
{
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Instance()->Uninit(1500);
    TDeviceManager::Shutdown();
}

int TestPlayerManagerEndToEnd::Listed() const
{
    return TLibraryManagerNew::Instance()->CountLocalGoods([](const TLocalGoodsInfo&) { return true; });
}

bool TestPlayerManagerEndToEnd::Place(const QString& folder, const QString& name, const TPlayerBooks::TBook& book,
                                      int hoursAgo)
{
    const QString path = QDir(folder).filePath(name);
    const QString aside = m_stage.filePath(name);
    if (!TPlayerBooks::Make(aside, book))
        return false;
    QFile file(aside);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo), QFileDevice::FileModificationTime))
        return false;
    file.close();
    if (!QFile::rename(aside, path))
        return false;
    m_placed.insert(QFileInfo(name).completeBaseName(), TPlaced{path, book});
    return true;
}

// The candidates of the order rows, newest first: A (1, ".zozu"), B (3, ".zozu"), C (3, ".zav"),
// D (5, ".zav"). Only C holds 103, only D 104, only B 105; A has code 101's page.
bool TestPlayerManagerEndToEnd::PlaceOrderBooks()
{
    if (m_placed.contains(QStringLiteral("21_a")))
        return true;
    TPlayerBooks::TBook a, b, c, d;
    a.version = 1;
    a.uuid = QStringLiteral("a1000000000000000000000000000001");
    a.hotArea = true;
    b.uuid = QStringLiteral("b1000000000000000000000000000002");
    b.extraSuffixes = {105};
    c.uuid = QStringLiteral("c1000000000000000000000000000003");
    c.extraSuffixes = {103};
    d.version = 5;
    d.uuid = QStringLiteral("d1000000000000000000000000000004");
    d.extraSuffixes = {104};
    const int before = Listed();
    if (!Place(m_download, QStringLiteral("21_a.zozu"), a, 1) || !Place(m_pen, QStringLiteral("22_b.zozu"), b, 2)
        || !Place(m_download, QStringLiteral("23_c.zav"), c, 3) || !Place(m_pen, QStringLiteral("24_d.zav"), d, 4))
        return false;
    return QTest::qWaitFor([&] { return Listed() == before + 4; }, kWaitMs);
}

EPlayStatus TestPlayerManagerEndToEnd::Play(const TZavCode& code, bool scanned, QList<TPlayerInfo>* list)
{
    m_played = true;
    // After the play before and its pause; with the answer held a play is under way on purpose.
    if (!m_holdAnswer && !QTest::qWaitFor([this] { return !m_manager->IsPlaying(); }, kWaitMs))
        return EPlayStatus(-1);
    QSignalSpy statuses(m_manager, &TPlayerManager::PlayStatusChanged);
    QSignalSpy lists(m_manager, &TPlayerManager::SigPlayListUrl);
    if (scanned)
        m_rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(code.Prefix(), code.Suffix()).toHex());
    else
        TPlayerManager::PlayZavCode(code);
    if (!QTest::qWaitFor([&] { return !statuses.isEmpty(); }, kWaitMs))
        return EPlayStatus(-1);
    const EPlayStatus status = statuses.first().first().value<EPlayStatus>();
    if (list && status == PlayListSent && !m_holdAnswer && QTest::qWaitFor([&] { return !lists.isEmpty(); }, kWaitMs))
        *list = lists.first().first().value<QList<TPlayerInfo>>();
    return status;
}

void TestPlayerManagerEndToEnd::ExpectServed(const QList<TPlayerInfo>& list, const TPlaced& placed, quint32 suffix)
{
    QVERIFY(!list.isEmpty());
    const TPlayerInfo& media = list.first();
    QCOMPARE(media.zavFileName, QFileInfo(placed.path).completeBaseName());
    QCOMPARE(media.zavcode, TPlayerBooks::Code(suffix));
    const QByteArray clip = TPlayerBooks::Clip(placed.book, suffix);
    QCOMPARE(media.size, qint64(clip.size()));
    QCOMPARE(Curl(media.url), clip);
}

void TestPlayerManagerEndToEnd::playsFromTheDownloadFolderAndThePen()
{
    QVERIFY(PlaceOrderBooks());
    // A scanned code of the download folder's ".zav", then the pen drive's ".zav" and ".zozu".
    QList<TPlayerInfo> list;
    QCOMPARE(Play(TZavCode(0, kPrefix, 103), true, &list), PlayListSent);
    ExpectServed(list, m_placed.value(QStringLiteral("23_c")), 103);
    QCOMPARE(list.size(), 1);
    QVERIFY(!list.first().bIsHotArea);
    QCOMPARE(list.first().HotAreaPageNode.pageName, QString::number(kPrefix));
    QCOMPARE(Play(TZavCode(0, kPrefix, 104), false, &list), PlayListSent);
    ExpectServed(list, m_placed.value(QStringLiteral("24_d")), 104);
    QCOMPARE(Play(TZavCode(0, kPrefix, 105), false, &list), PlayListSent);
    ExpectServed(list, m_placed.value(QStringLiteral("22_b")), 105);
}

void TestPlayerManagerEndToEnd::candidateOrderFollowsTheCurrentFile()
{
    QVERIFY(PlaceOrderBooks());
    QSignalSpy infos(m_manager, &TPlayerManager::SigSetInfo);
    // C, a version-3 ".zav", is the current file.
    QCOMPARE(Play(TZavCode(0, kPrefix, 103), true), PlayListSent);
    QList<TPlayerInfo> list;
    QCOMPARE(Play(TZavCode(0, kPrefix, 101), true, &list), PlayListSent);
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 2, kWaitMs);
    QCOMPARE(Names(infos.last().first().value<QList<TZavFileInfo>>()), QStringLiteral("21_a 24_d 23_c 22_b"));
    // A plays: the audio with its printed page.
    ExpectServed(list, m_placed.value(QStringLiteral("21_a")), 101);
    QCOMPARE(list.size(), 1);
    const TPlayerInfo& audio = list.first();
    QVERIFY(audio.bIsHotArea);
    QCOMPARE(audio.HotAreaPageNode.pageNo, 1);
    QCOMPARE(audio.HotAreaPageNode.pageName, QString::number(kPrefix));
    QCOMPARE(audio.HotAreaPageNode.pageImage.size(), QSize(8, 6));
    QCOMPARE(audio.HotAreaPageNode.hotAreas.size(), 1);
    QCOMPARE(audio.HotAreaPageNode.hotAreas.first().code, 101);

    // With A the prefix's default.
    QCOMPARE(Play(TZavCode(0, kPrefix, 103), false), PlayListSent);
    TCommonApp::Instance()->SetDefaultPlayFilePath(QString::number(kPrefix),
                                                   m_placed.value(QStringLiteral("21_a")).path);
    QCOMPARE(Play(TZavCode(0, kPrefix, 101), false), PlayListSent);
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 4, kWaitMs);
    QCOMPARE(Names(infos.last().first().value<QList<TZavFileInfo>>()), QStringLiteral("21_a 23_c 24_d 22_b"));
}

// A second scan while the page holds its answer is refused as busy.
void TestPlayerManagerEndToEnd::busyWhileThePageHoldsItsAnswer()
{
    QVERIFY(PlaceOrderBooks());
    QSignalSpy lists(m_manager, &TPlayerManager::SigPlayListUrl);
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->IsPlaying(), kWaitMs);
    m_holdAnswer = true;
    QCOMPARE(Play(TZavCode(0, kPrefix, 101), true), PlayListSent);
    QCOMPARE(Play(TZavCode(0, kPrefix, 102), true), PlayerBusy);
    QCOMPARE(lists.size(), 0);
    m_holdAnswer = false;
    emit m_manager->SigWidgetChanged();
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, kWaitMs);
}

// A code of the books' prefix that none of them holds: every candidate fails, and the play record
// goes to the services with the pen's device id.
void TestPlayerManagerEndToEnd::codeNoFileHoldsIsRecordedAsFailed()
{
    const int before = m_fake.Requests(kCollectPath).size();
    QVERIFY(PlaceOrderBooks());
    QCOMPARE(Play(TZavCode(0, kPrefix, 150), true), FileNotFound);
    QString deviceId;
    {
        TDeviceManager* devices = TDeviceManager::Instance();
        QMutexLocker lock(devices->GetMutex());
        deviceId = devices->GetDeviceInfo()->GetDeviceId();
    }
    QVERIFY(!deviceId.isEmpty());
    QJsonObject record;
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.Requests(kCollectPath).size() > before, kWaitMs);
    const QJsonArray all = m_fake.Requests(kCollectPath);
    for (int i = before; i < all.size(); ++i) {
        const QJsonObject body =
            QJsonDocument::fromJson(all.at(i).toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
        if (body.value(QStringLiteral("type")).toString() == QLatin1String("qv_tavelo_play_on_line"))
            record = body.value(QStringLiteral("data")).toObject();
    }
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("failed"));
    QCOMPARE(record.value(QStringLiteral("prefix_code")).toString(), QString::number(kPrefix));
    QCOMPARE(record.value(QStringLiteral("suffix_code")).toString(), QStringLiteral("00150"));
    QCOMPARE(record.value(QStringLiteral("device_id")).toString(), deviceId);
}

// Nothing current and no default stored: the code of version 2 plays B of A (1, ".zozu"),
// B (2, ".zozu"), C (2, ".zav"), and B becomes the prefix's default.
void TestPlayerManagerEndToEnd::versionCodeInAFreshProcess()
{
    if (m_played)
        QSKIP("needs a process of its own");
    const TZavCode code(0, kPrefix, 99997);
    QCOMPARE(code.Version(), 2);
    TPlayerBooks::TBook a, b, c;
    a.version = 1;
    a.uuid = QStringLiteral("a2000000000000000000000000000001");
    b.version = 2;
    b.uuid = QStringLiteral("b2000000000000000000000000000002");
    b.extraSuffixes = {99997};
    c.version = 2;
    c.uuid = QStringLiteral("c2000000000000000000000000000003");
    QVERIFY(Place(m_download, QStringLiteral("31_a.zozu"), a, 1));
    QVERIFY(Place(m_pen, QStringLiteral("32_b.zozu"), b, 2));
    QVERIFY(Place(m_download, QStringLiteral("33_c.zav"), c, 3));
    QTRY_COMPARE_WITH_TIMEOUT(Listed(), 3, kWaitMs);
    QSignalSpy infos(m_manager, &TPlayerManager::SigSetInfo);
    QList<TPlayerInfo> list;
    QCOMPARE(Play(code, true, &list), PlayListSent);
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 1, kWaitMs);
    QCOMPARE(Names(infos.first().first().value<QList<TZavFileInfo>>()), QStringLiteral("32_b 33_c 31_a"));
    ExpectServed(list, m_placed.value(QStringLiteral("32_b")), 99997);
    QCOMPARE(TCommonApp::Instance()->GetDefaultPlayFilePath(QString::number(kPrefix)),
             m_placed.value(QStringLiteral("32_b")).path);
}

QTEST_GUILESS_MAIN(TestPlayerManagerEndToEnd)
#include "TestPlayerManagerEndToEnd.moc"
