#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "library/TUserRecordManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <functional>
#include <thread>

// Test data columns need a type known to Qt's meta-type system; this lets a row carry the action
// to run. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

const QString kCollectPath = QStringLiteral("/own/data-collection/v1/handle");
const QString kOfflinePath = QStringLiteral("/own/pgsm/v1/offline/");
constexpr int kWaitMs = 5000;

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

TUserRecordManager* Records()
{
    return TUserRecordManager::Instance();
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList Texts(const QJsonValue& value)
{
    QStringList texts;
    for (const QJsonValue& item : value.toArray())
        texts.append(item.toString());
    return texts;
}

} // namespace

// Usage records and the click-history upload against the stand-in's own server.
class TestUserRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startupWithoutStartupTimeSendsZero();
    void eachTypeHasExactlyItsMembers_data();
    void eachTypeHasExactlyItsMembers();
    void doubleBegins();
    void endWithoutBeginSendsNothing();
    void callsFromAnotherThreadArriveInOrder();
    void uploadSendsTheFileAndOnlySuccessDeletesIt_data();
    void uploadSendsTheFileAndOnlySuccessDeletesIt();
    void serverErrorStillCountsAsHandled();
    void osName();
    void shutdownWithAnUploadUnderWay();

private:
    // Runs the action and returns the records it posted, once each has been answered.
    QJsonArray Posted(const std::function<void()>& action, int count = 1);
    static QJsonObject Body(const QJsonValue& record);
    // The "data" of the posted record of a type; requests travel on parallel connections, so
    // the server may see them in any order.
    static QJsonObject DataOf(const QJsonArray& posted, const QString& type);

    TFakeServices m_fake;
    QTemporaryDir m_drives;
};

void TestUserRecords::initTestCase()
{
    // Makes drive E stand for the penE folder in the temporary directory, so E:\Info\clickhis.bin
    // in an upload call is the file penE/Info/clickhis.bin that the test writes.
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_drives.filePath(QStringLiteral("penE"))));
    QVERIFY(QDir().mkpath(m_drives.filePath(QStringLiteral("penE/Info"))));
    QVERIFY(m_fake.Start({}));
}

void TestUserRecords::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
}

void TestUserRecords::cleanupTestCase()
{
    TUserRecordManager::Shutdown();
}

QJsonArray TestUserRecords::Posted(const std::function<void()>& action, int count)
{
    QSignalSpy handled(Records(), &TUserRecordManager::SigDataCollectHandled);
    // The server's list may already hold requests from earlier in the test, so only those from
    // this index on count as new: with 1 before and 3 after, the records at 1 and 2 are returned.
    const int before = m_fake.Requests(kCollectPath).size();
    action();
    // Waits in turns of at most 50 ms, about five seconds in all, and ends as soon as count
    // signals have come. On timeout it still returns what has arrived, and the caller's size check
    // reports the shortage.
    for (int i = 0; i < 100 && handled.count() < count; ++i)
        handled.wait(50);
    const QJsonArray all = m_fake.Requests(kCollectPath);
    QJsonArray posted;
    for (int i = before; i < all.size(); ++i)
        posted.append(all.at(i));
    return posted;
}

QJsonObject TestUserRecords::Body(const QJsonValue& record)
{
    // The server keeps the request body as text inside its own JSON record, hence a second parse.
    // Text that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(record.toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
}

QJsonObject TestUserRecords::DataOf(const QJsonArray& posted, const QString& type)
{
    for (const QJsonValue& record : posted) {
        const QJsonObject body = Body(record);
        if (body.value(QStringLiteral("type")).toString() == type)
            return body.value(QStringLiteral("data")).toObject();
    }
    return {};
}

void TestUserRecords::startupWithoutStartupTimeSendsZero()
{
    // No startup time has been set at this point, so there is nothing to measure from and elapsed
    // must be "0".
    QJsonArray posted = Posted([] { Records()->RecordStartup(); });
    QCOMPARE(posted.size(), 1);
    QJsonObject data = Body(posted.at(0)).value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("elapsed")).toString(), QStringLiteral("0"));
    QCOMPARE(data.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    QCOMPARE(data.value(QStringLiteral("os")).toString(), TUserRecordManager::GetOsName());
    Records()->SetStartupTime();
    // Elapsed time is sent in whole seconds: 1100 ms must come out as "1", and the extra 100 ms
    // keep the wait clear of the boundary.
    QTest::qWait(1100);
    posted = Posted([] { Records()->RecordStartup(); });
    data = Body(posted.at(0)).value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("elapsed")).toString(), QStringLiteral("1"));
}

void TestUserRecords::eachTypeHasExactlyItsMembers_data()
{
    using TAction = std::function<void()>;
    QTest::addColumn<TAction>("action");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("members");
    const QStringList device{QStringLiteral("timestamp"), QStringLiteral("deviceBrand"), QStringLiteral("device_id"),
                             QStringLiteral("deviceModel"), QStringLiteral("consumer_id")};
    QTest::newRow("startup") << TAction([] { Records()->RecordStartup(); }) << QStringLiteral("qv_tavelo_startup")
                             << QStringList{QStringLiteral("timestamp"), QStringLiteral("elapsed"),
                                            QStringLiteral("status"), QStringLiteral("os")};
    QTest::newRow("shutdown") << TAction([] { Records()->RecordShutdown(); }) << QStringLiteral("qv_tavelo_shutdown")
                              << QStringList{QStringLiteral("timestamp")};
    QTest::newRow("connect") << TAction([] { Records()->RecordDeviceConnect(L("b"), L("d"), L("m"), L("c")); })
                             << QStringLiteral("qv_tavelo_device_connect") << device;
    QTest::newRow("disconnect") << TAction([] { Records()->RecordDeviceDisconnect(L("b"), L("d"), L("m"), L("c")); })
                                << QStringLiteral("qv_tavelo_device_un_connect") << device;
    // A begin posts nothing by itself: the pair must yield exactly one record, which fits the
    // single request the test expects. The play row works likewise.
    QTest::newRow("download") << TAction([] {
        Records()->BeginDownloadRecord(L("s"), L("g"), L("d"), L("c"));
        Records()->EndDownloadRecord(L("g"), L("failed"));
    }) << QStringLiteral("qv_tavelo_download")
                              << QStringList{QStringLiteral("timestamp"),  QStringLiteral("elapsed"),
                                             QStringLiteral("status"),     QStringLiteral("shop_id"),
                                             QStringLiteral("goods_id"),   QStringLiteral("device_id"),
                                             QStringLiteral("consumer_id")};
    QTest::newRow("play") << TAction([] {
        Records()->BeginPlayRecord(L("k"), L("p"), L("s"), L("000000"), L("0"), L("d"), L("c"));
        Records()->EndPlayRecord(L("k"), L("success"));
    }) << QStringLiteral("qv_tavelo_play_on_line")
                          << QStringList{QStringLiteral("timestamp"),   QStringLiteral("prefix_code"),
                                         QStringLiteral("suffix_code"), QStringLiteral("service_code"),
                                         QStringLiteral("result"),      QStringLiteral("version_code"),
                                         QStringLiteral("elapsed"),     QStringLiteral("device_id"),
                                         QStringLiteral("consumer_id")};
}

void TestUserRecords::eachTypeHasExactlyItsMembers()
{
    QFETCH(std::function<void()>, action);
    QFETCH(QString, type);
    QFETCH(QStringList, members);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QJsonArray posted = Posted(action);
    QCOMPARE(posted.size(), 1);
    const QJsonObject checks = posted.at(0).toObject().value(QStringLiteral("checks")).toObject();
    // The server reports the names in alphabetical order, so the expected lists are in that order
    // too, and a missing or an extra member both fail the comparison.
    QCOMPARE(Texts(checks.value(QStringLiteral("members"))),
             (QStringList{QStringLiteral("data"), QStringLiteral("topic"), QStringLiteral("type")}));
    QCOMPARE(Texts(checks.value(QStringLiteral("dataMembers"))), Sorted(members));
    QVERIFY(checks.value(QStringLiteral("allStrings")).toBool());
    const QJsonObject body = Body(posted.at(0));
    QCOMPARE(body.value(QStringLiteral("type")).toString(), type);
    QCOMPARE(body.value(QStringLiteral("topic")).toString(), QStringLiteral("qv_overall"));
    // Values have to be strings, numbers included. A timestamp sent as a JSON number would read as
    // empty text here, become 0 and fall below before.
    const qint64 stamp =
        body.value(QStringLiteral("data")).toObject().value(QStringLiteral("timestamp")).toString().toLongLong();
    QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(posted.at(0)
                 .toObject()
                 .value(QStringLiteral("headers"))
                 .toObject()
                 .value(QStringLiteral("content-type"))
                 .toString(),
             QStringLiteral("application/json"));
}

// The two kinds treat a repeated begin differently. For the same goods id the second download
// begin replaces the first, so shop s2 and elapsed 0 are sent; for the same play key the first
// begin stays, so prefix "first" and elapsed 1 are sent. The 1100 ms pause between the begins
// makes it visible in whole seconds which start time was used.
void TestUserRecords::doubleBegins()
{
    const QJsonArray posted = Posted(
        [] {
            Records()->BeginDownloadRecord(L("s1"), L("g"), L("d"), L("c"));
            Records()->BeginPlayRecord(L("k"), L("first"), L("1"), L("000000"), L("0"), L("d"), L("c"));
            QTest::qWait(1100);
            Records()->BeginDownloadRecord(L("s2"), L("g"), L("d"), L("c"));
            Records()->BeginPlayRecord(L("k"), L("second"), L("2"), L("000000"), L("0"), L("d"), L("c"));
            Records()->EndDownloadRecord(L("g"), L("success"));
            Records()->EndPlayRecord(L("k"), L("success"));
        },
        2);
    QCOMPARE(posted.size(), 2);
    const QJsonObject download = DataOf(posted, QStringLiteral("qv_tavelo_download"));
    QCOMPARE(download.value(QStringLiteral("shop_id")).toString(), QStringLiteral("s2"));
    QCOMPARE(download.value(QStringLiteral("elapsed")).toString(), QStringLiteral("0"));
    const QJsonObject play = DataOf(posted, QStringLiteral("qv_tavelo_play_on_line"));
    QCOMPARE(play.value(QStringLiteral("prefix_code")).toString(), QStringLiteral("first"));
    QCOMPARE(play.value(QStringLiteral("elapsed")).toString(), QStringLiteral("1"));
}

void TestUserRecords::endWithoutBeginSendsNothing()
{
    const QJsonArray posted = Posted([] {
        Records()->EndPlayRecord(L("never"), L("success"));
        Records()->EndDownloadRecord(L("never"), L("failed"));
        // Gives Posted() a signal to wait for, so the test need not sit out the timeout, and the
        // type check below shows that this is the one record that came.
        Records()->RecordShutdown();
    });
    QCOMPARE(posted.size(), 1);
    QCOMPARE(Body(posted.at(0)).value(QStringLiteral("type")).toString(), QStringLiteral("qv_tavelo_shutdown"));
}

void TestUserRecords::callsFromAnotherThreadArriveInOrder()
{
    qint64 called = 0;
    const QJsonArray posted = Posted(
        [&called] {
            std::thread player([&called] {
                called = QDateTime::currentMSecsSinceEpoch();
                Records()->BeginPlayRecord(L("t"), L("p"), L("s"), L("000000"), L("0"), L("d"), L("c"));
                Records()->EndPlayRecord(L("t"), L("failed"));
                Records()->RecordDeviceConnect(L("b"), L("d"), L("m"), L("c"));
                Records()->RecordShutdown();
            });
            player.join();
            // Delivered only once this thread runs its loop again, well after the calls.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        },
        3);
    QCOMPARE(posted.size(), 3);
    // The end found its begin, and the call times keep the call order.
    const QStringList types{QStringLiteral("qv_tavelo_play_on_line"), QStringLiteral("qv_tavelo_device_connect"),
                            QStringLiteral("qv_tavelo_shutdown")};
    // Each timestamp must be no earlier than the one before it, beginning with the time taken just
    // before the first call. The last one must also lie within 150 ms of that time: the sleep
    // holds delivery back by 300 ms, so a stamp taken on delivery would be too late.
    qint64 previous = called;
    for (const QString& type : types) {
        const QJsonObject data = DataOf(posted, type);
        QVERIFY2(!data.isEmpty(), qPrintable(type));
        const qint64 stamp = data.value(QStringLiteral("timestamp")).toString().toLongLong();
        QVERIFY(stamp >= previous);
        previous = stamp;
    }
    // Timestamps are the call times, not the later delivery.
    QVERIFY2(previous - called < 150, qPrintable(QString::number(previous - called)));
}

// An empty resultCode means that no rule is added and the server accepts the upload. encoded is
// the name as one path segment: in a/b c? the slash becomes %2F, the space %20 and the question
// mark %3F, since a bare slash would split the path and a bare question mark would start a query.
void TestUserRecords::uploadSendsTheFileAndOnlySuccessDeletesIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("resultCode");
    QTest::newRow("accepted") << QStringLiteral("8a1b0000ffffffff0123456789abcdef01234567")
                              << QStringLiteral("8a1b0000ffffffff0123456789abcdef01234567") << QString();
    QTest::newRow("refused") << QStringLiteral("8a1b") << QStringLiteral("8a1b") << QStringLiteral("E-1");
    QTest::newRow("odd id") << QStringLiteral("a/b c?") << QStringLiteral("a%2Fb%20c%3F") << QString();
}

void TestUserRecords::uploadSendsTheFileAndOnlySuccessDeletesIt()
{
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    QFETCH(QString, resultCode);
    const QString file = m_drives.filePath(QStringLiteral("penE/Info/clickhis.bin"));
    QByteArray bytes;
    // Stepping by 7 modulo 256 reaches every byte value within 256 steps, as 7 and 256 share no
    // factor, so the 600 bytes hold zeros and line breaks that a text conversion or an early cut
    // would damage.
    for (int i = 0; i < 600; ++i)
        bytes.append(char(i * 7 % 256));
    // Written anew for each row because an accepted upload deletes it.
    QVERIFY(THttpTestConfig::WriteFile(file, bytes));
    const QString path = kOfflinePath + encoded;
    if (!resultCode.isEmpty())
        QVERIFY(m_fake.AddRule(QStringLiteral(R"({"path": "%1", "resultCode": "%2"})").arg(path, resultCode).toUtf8()));
    Records()->UploadOfflinePlayRecord(QStringLiteral("E:\\Info\\clickhis.bin"), name);
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(path).size(), 1, kWaitMs);
    const QJsonObject checks = m_fake.Requests(path).at(0).toObject().value(QStringLiteral("checks")).toObject();
    QCOMPARE(checks.value(QStringLiteral("name")).toString(), name);
    const QJsonArray parts = checks.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 1);
    QCOMPARE(Texts(parts.at(0).toObject().value(QStringLiteral("headers"))),
             QStringList{QStringLiteral("Content-Disposition: form-data; name=\"file\";filename=\"clickhis.bin\"")});
    QCOMPARE(parts.at(0).toObject().value(QStringLiteral("hex")).toString().toLatin1(), bytes.toHex());
    // The reply is handled after the server has recorded the request, so deletion is polled for.
    // That a refused file stays cannot be polled for, so the other branch waits 300 ms and then
    // looks.
    if (resultCode.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), kWaitMs);
    } else {
        QTest::qWait(300);
        QVERIFY(QFile::exists(file));
    }
}

void TestUserRecords::serverErrorStillCountsAsHandled()
{
    // The error is limited to one request. The handled signal has to come for a failed post as
    // well: it reports that the request is over, not that it succeeded.
    QVERIFY(m_fake.AddRule(QStringLiteral(R"({"path": "%1", "status": 500, "times": 1})").arg(kCollectPath).toUtf8()));
    QSignalSpy handled(Records(), &TUserRecordManager::SigDataCollectHandled);
    Records()->RecordShutdown();
    QVERIFY(handled.wait(kWaitMs));
    // A file that does not exist must lead to no request at all; the 200 ms give a wrong one time
    // to arrive.
    Records()->UploadOfflinePlayRecord(m_drives.filePath(QStringLiteral("missing.bin")), QStringLiteral("x"));
    QTest::qWait(200);
    QVERIFY(m_fake.Requests(kOfflinePath + QStringLiteral("x")).isEmpty());
}

void TestUserRecords::osName()
{
    const QString os = TUserRecordManager::GetOsName();
    QVERIFY2(os.endsWith(QLatin1String(" 64 bit")) || os.endsWith(QLatin1String(" 32 bit")), qPrintable(os));
    // Both suffixes are 7 characters long, so a longer text means that a system name stands before
    // them.
    QVERIFY(os.size() > 7);
    QCOMPARE(TUserRecordManager::WindowsVersionName(144), QStringLiteral("Windows 7"));
    QCOMPARE(TUserRecordManager::WindowsVersionName(3840), QStringLiteral("CE-based version of Windows"));
    QCOMPARE(TUserRecordManager::WindowsVersionName(5), QStringLiteral("Unknown Windows"));
}

// The upload's body outlives the manager until the request layer has ended its reply.
void TestUserRecords::shutdownWithAnUploadUnderWay()
{
    const QString file = m_drives.filePath(QStringLiteral("penE/Info/clickhis.bin"));
    QVERIFY(THttpTestConfig::WriteFile(file, QByteArray(5000, 'c')));
    const QString path = kOfflinePath + QStringLiteral("slow");
    QVERIFY(m_fake.AddRule(QStringLiteral(R"({"path": "%1", "delayMs": 3000})").arg(path).toUtf8()));
    Records()->UploadOfflinePlayRecord(file, QStringLiteral("slow"));
    // The upload must be under way before the shutdown, so the test waits until the server has the
    // request; the 3000 ms delay then keeps the reply open.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(path).size(), 1, kWaitMs);
    // The record manager goes first, while its upload still waits for a reply, and the request
    // manager follows. In the reverse order the body would not have to outlive its owner, and the
    // case would go untested.
    TUserRecordManager::Shutdown();
    THttpRequestManager::Shutdown();
    // An upload cut off without an answer is no success, so the file must remain.
    QVERIFY(QFile::exists(file));
}

QTEST_GUILESS_MAIN(TestUserRecords)
#include "TestUserRecords.moc"
