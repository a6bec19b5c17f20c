/*
 * Checks how the library manager fills, empties and queries its list of cloud goods. The first
 * test changes the login status and watches the list, the update signal and the requests that
 * reach the account rig. The second bypasses login: it hands pay records straight to the cloud
 * manager, puts three files in a watched folder and compares the queried rows for several mask
 * combinations. Both tests share one goods source, set up once before them, and the managers live
 * until the final cleanup.
 */
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TTokenManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/library/TLibraryTestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPayPath = QStringLiteral("/own/pos/v1/user-center/user/goods/record");

TLibraryManagerNew* Library()
{
    return TLibraryManagerNew::Instance();
}

TZavGoodsInfo Goods(const char* goodsId, int zavType)
{
    TZavGoodsInfo info = TLibraryTestFiles::ValidGoods(L(goodsId));
    info.zavType = zavType;
    return info;
}

int CloudCount()
{
    // The predicate accepts every entry, so the result is the length of the whole cloud list.
    return Library()->CountCloudGoods([](const TCloudGoodsInfo&) { return true; });
}

} // namespace

// The library's cloud side: the login status drives the list, and the goods views' rows merge the
// local files with the account's goods.
class TestLibraryCloud : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginStatusDrivesTheCloudList();
    void maskTable_data();
    void maskTable();

private:
    void SetStatus(ELoginStatus status) { TLoginManager::Instance()->SetLoginStatus(status); }

    TAccountRig m_rig;
    TFakeGoodsSource m_source;
    QTemporaryDir m_files;
};

void TestLibraryCloud::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    TLibraryTestFiles::CaptureLog();
    QVERIFY(m_rig.Start());
    // Odd ids get type 1 and even ids type 2, which is what the type masks in maskTable tell
    // apart.
    for (const char* id : {"101", "201"})
        m_source.records.insert(L(id), Goods(id, 1));
    for (const char* id : {"102", "202"})
        m_source.records.insert(L(id), Goods(id, 2));
    Library();
    // Both managers are handed the address of a member, so m_source has to stay in place until
    // cleanupTestCase has shut the library down.
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
}

void TestLibraryCloud::cleanupTestCase()
{
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TPayRecordManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    THttpRequestManager::Shutdown();
}

void TestLibraryCloud::loginStatusDrivesTheCloudList()
{
    QJsonObject accounts = TAccountRig::Accounts();
    // Alice has paid for two goods, 201 and 202, hence the cloud count of 2 expected below.
    const QJsonArray pays{QJsonObject{{L("goodsId"), L("201")}, {L("payTime"), L("2026-01-04T00:00:00")}},
                          QJsonObject{{L("goodsId"), L("202")}, {L("payTime"), L("2026-01-06T00:00:00")}}};
    accounts.insert(L("records"), QJsonObject{{L("u-alice"), QJsonObject{{L("pay"), pays}}}});
    QVERIFY(m_rig.Reset(accounts));
    // The token is fetched and the current user set before the loop, because there the status
    // change alone has to bring in her goods.
    QSignalSpy token(TTokenManager::Instance(), &TTokenManager::GetTokenFinished);
    TTokenManager::Instance()->GetToken(this, TAccountRig::User("alice", "alice-pw"));
    QVERIFY(TAccountRig::Wait(token));
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    alice.userId = L("u-alice");
    TLoginManager::Instance()->SetCurrentUser(alice);

    QSignalSpy updated(Library(), &TLibraryManagerNew::SigUpdated);
    // Each round starts from a filled list, so that every other status is seen to empty it, even
    // LoginAccount, which is also a logged-in state.
    for (ELoginStatus other : {LoginNone, LoginAnonymous, LoginAccount, LoginAnonymousPen}) {
        SetStatus(LoginAccountPen);
        QTRY_COMPARE_WITH_TIMEOUT(CloudCount(), 2, 8000);
        QVERIFY(TAccountRig::Wait(updated));
        // Lets late signals arrive before the spy is cleared; otherwise one of them would be
        // counted with the next status change.
        QTest::qWait(150);
        updated.clear();
        SetStatus(other);
        // No waiting here: the list must be empty as soon as SetLoginStatus returns, while the
        // signal may come later.
        QCOMPARE(CloudCount(), 0);
        QVERIFY(TAccountRig::Wait(updated));
        QTest::qWait(150);
        QCOMPARE(updated.count(), 1);
        updated.clear();
    }
    // Under LoginAccount a refresh must send nothing. Under LoginAccountPen the status change and
    // the refresh together add two requests, and waiting for the two goods first keeps the refresh
    // from overlapping the first fetch.
    const int sent = m_rig.Requests(kPayPath).size();
    SetStatus(LoginAccount);
    Library()->RefreshCloudGoods();
    QTest::qWait(100);
    QCOMPARE(m_rig.Requests(kPayPath).size(), sent);
    SetStatus(LoginAccountPen);
    QTRY_COMPARE_WITH_TIMEOUT(CloudCount(), 2, 8000);
    Library()->RefreshCloudGoods();
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Requests(kPayPath).size(), sent + 2, 8000);
    Library()->OnUninitCloudGoods();
    QCOMPARE(CloudCount(), 0);
}

void TestLibraryCloud::maskTable_data()
{
    QTest::addColumn<int>("storage");
    QTest::addColumn<int>("cloudType");
    QTest::addColumn<int>("localType");
    QTest::addColumn<QStringList>("rows");

    // Local rows come newest file first: c.zav is dated now, 101_a.zav an hour back and 102_b.zozu
    // two hours back.
    const QStringList local{L("L:c.zav"), L("L:101_a.zav"), L("L:102_b.zozu")};
    // Cloud rows follow the local ones, latest payment first: 202 (6 January), then 201 (4
    // January). Goods 101 is paid for too but has a local file, so it gets no cloud row.
    QTest::newRow("7 3 3") << 7 << 3 << 3 << local + QStringList{L("C:202"), L("C:201")};
    // Goods 101 stays out although no local rows are asked for: the local copy still counts.
    QTest::newRow("1 3 3") << 1 << 3 << 3 << QStringList{L("C:202"), L("C:201")};
    QTest::newRow("6 3 3") << 6 << 3 << 3 << local;
    QTest::newRow("4 3 1") << 4 << 3 << 1 << QStringList{L("L:c.zav"), L("L:101_a.zav")};
    QTest::newRow("7 1 3") << 7 << 1 << 3 << local + QStringList{L("C:201")};
    // Only ".zozu" files count as local, so the account's ".zav" goods 101 is listed again.
    QTest::newRow("7 3 2") << 7 << 3 << 2 << QStringList{L("L:102_b.zozu"), L("C:202"), L("C:101"), L("C:201")};
    // Empty type masks give no rows, yet the two sub-queries must still write their log lines.
    QTest::newRow("7 0 0") << 7 << 0 << 0 << QStringList();
}

void TestLibraryCloud::maskTable()
{
    QFETCH(int, storage);
    QFETCH(int, cloudType);
    QFETCH(int, localType);
    QFETCH(QStringList, rows);
    // Runs for the first data row only; the later rows find the folder already watched and reuse
    // the files and pay records.
    if (TLocalGoodsManager::Instance()->GetMonitorDirs().isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        const QList<QPair<QString, int>> files{{TLibraryTestFiles::Zav(m_files.path(), L("c.zav"), 1), 0},
                                               {TLibraryTestFiles::Zav(m_files.path(), L("101_a.zav"), 2), 1},
                                               {TLibraryTestFiles::Zozu(m_files.path(), L("102_b.zozu"), 3), 2}};
        // The times are set before the folder is watched, so the order by date does not depend on
        // how fast the files were written.
        for (const auto& file : files) {
            QFile handle(file.first);
            QVERIFY(handle.open(QIODevice::ReadWrite));
            QVERIFY(handle.setFileTime(now.addSecs(-3600 * file.second), QFileDevice::FileModificationTime));
        }
        Library()->AddDownloadDir(m_files.path());
        QTRY_COMPARE_WITH_TIMEOUT(Library()->CountLocalGoods([](const TLocalGoodsInfo&) { return true; }), 3, 8000);
        TCloudGoodsManager::Instance()->Clear();
        // Goods 203 has the latest payment but no entry in m_source, and no row of the table
        // expects it.
        TCloudGoodsManager::Instance()->OnGetPayRecord({{L("101"), L("2026-01-05T00:00:00")},
                                                        {L("201"), L("2026-01-04T00:00:00")},
                                                        {L("202"), L("2026-01-06T00:00:00")},
                                                        {L("203"), L("2026-01-07T00:00:00")}});
    }
    // Starts the capture again for each row, as the counts below are exact and must not include
    // lines of the row before.
    TLibraryTestFiles::CaptureLog();
    QList<TGoodsItemInfo> result;
    const int count = Library()->QueryGoodsItemInfo(result, storage, cloudType, localType);
    QStringList seen;
    for (const TGoodsItemInfo& row : qAsConst(result))
        seen.append(row.storage == 1 ? L("C:") + row.goodsId : L("L:") + QFileInfo(row.filePath).fileName());
    QCOMPARE(seen, rows);
    QCOMPARE(count, rows.size());
    // The count query has to agree with the number of rows the full query returns for the same
    // masks.
    QCOMPARE(Library()->QueryGoodsItemCount(storage, cloudType, localType), rows.size());
    QCOMPARE(TLibraryTestFiles::LogLines(L("TLibraryManagerNew::QueryGoodsItemInfo used")), 1);
    QCOMPARE(TLibraryTestFiles::LogLines(L("TLibraryManagerNew::QueryGoodsItemCount used")), 1);
    // Bits 2 and 4 of storage ask for local goods and bit 1 for cloud goods: 7 gives both lines, 4
    // only the local one. The count is 1 although two queries ran, so only one of them may log its
    // sub-queries.
    QCOMPARE(TLibraryTestFiles::LogLines(L("TLibraryManagerNew::QueryLocalGoodsInfo used")), (storage & 6) ? 1 : 0);
    QCOMPARE(TLibraryTestFiles::LogLines(L("TLibraryManagerNew::QueryCloudGoodsInfo used")), (storage & 1) ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestLibraryCloud)
#include "TestLibraryCloud.moc"
