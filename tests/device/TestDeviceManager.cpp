#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"

#include "app/TSignalBridgeManager.h"
#include "device/TDeviceEventRecord.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "platform/LoopbackPorts.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kPenE = "ZAV3705000001";
const std::string kPenF = "ZAV3716000002";
const std::string kCode("\x04\x62\xD5\x3C\x88\xD8\x8C", 7);
const TZavCode kCaptured(0, 1234567890, 1);

// Leaves this process only a few free descriptors, fewer than the port check's fifty sockets: its
// binds fail as they do on a machine short of loopback ports.
class TDescriptorShortage
{
public:
    explicit TDescriptorShortage(int spare)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 2;
        const QStringList names =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            highest = qMax(highest, name.toInt());
        // Gaps below the highest open descriptor would be free too: fill them.
        for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd <= highest;
             fd = open("/dev/null", O_RDONLY | O_CLOEXEC))
            m_fillers.push_back(fd);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 1 + spare);
        m_lowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~TDescriptorShortage()
    {
        setrlimit(RLIMIT_NOFILE, &m_saved);
        for (int fd : m_fillers)
            close(fd);
    }
    bool Lowered() const { return m_lowered; }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
    bool m_lowered = false;
};

// Ends the test program with a message when it is not dismissed in time: a wait that is not
// bounded cannot be failed from the thread it holds.
class TWatchdog
{
public:
    TWatchdog(int ms, const char* what)
        : m_thread([this, ms, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_dismissed; })) {
                  std::fprintf(stderr, "FAIL! watchdog: %s\n", what);
                  std::_Exit(1);
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dismissed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_dismissed = false;
    std::thread m_thread;
};

} // namespace

class TestDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void penCodesCountOnlyWhenReady();
    void theLowerDriveIsInUseAndItsRemovalDisconnects();
    void arrivalWhileDisconnectedConnects();
    void webCodes_data();
    void webCodes();
    void setStatusAlwaysEmits();
    void badRecordsChangeNothing();
    void uninitEndsQuicklyEvenWhileARequestHangs();
    void controllerGoneRestartsBoundedAndNotAfterUninit();
    void restartAfterALateHeartbeatTriesAgain();
    void lossReportedAfterUninitChangesNothing();
    void shutdownIsBoundedWhilePortsAreShort();

private:
    void StartHub();
    void StartManager();
    // Publishes device events until the processor passes one on, so the link is known to be up.
    void WaitLinkUp(const std::string& serial, char drive);
    void PublishAndSettle(const TZAVIpcZmqMessageData& event);
    void SettleLink();

    std::unique_ptr<TFakeDeviceHub> m_hub;
    std::unique_ptr<TFakePenTable> m_pens;
    std::unique_ptr<TDeviceManager> m_manager;
    std::unique_ptr<QSignalSpy> m_passed;
};

void TestDeviceManager::init()
{
    m_pens = std::make_unique<TFakePenTable>();
    m_manager = std::make_unique<TDeviceManager>();
}

void TestDeviceManager::cleanup()
{
    QVERIFY(m_manager->Uninit(1500));
    m_passed.reset();
    m_manager.reset();
    m_hub.reset();
}

void TestDeviceManager::StartHub()
{
    m_hub = TFakeDeviceHub::StartServing(m_pens->Handler());
    QVERIFY(m_hub);
}

void TestDeviceManager::StartManager()
{
    StartHub();
    m_passed = std::make_unique<QSignalSpy>(m_manager->GetProcessor(), &TZAVDeviceProcessor::DeviceEvent);
    QSignalSpy done(m_manager->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    m_manager->Init();
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 15000); // emitted on the device thread
    QCOMPARE(done.at(0).at(0).toInt(), 0);
}

void TestDeviceManager::WaitLinkUp(const std::string& serial, char drive)
{
    for (int i = 0; i < 30 && m_passed->isEmpty(); ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(1, drive, serial, serial));
        QTest::qWait(300);
    }
    QVERIFY(!m_passed->isEmpty());
    SettleLink();
}

// A removal of a drive nobody opened is passed on: once it came, nothing sent before is on its way.
void TestDeviceManager::SettleLink()
{
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'M', "ZAV0000000007", "ZAV0000000007"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_passed->isEmpty() && RecordOf(m_passed->last()).handle == 'M', 5000);
    QCoreApplication::processEvents();
    m_passed->clear();
}

void TestDeviceManager::PublishAndSettle(const TZAVIpcZmqMessageData& event)
{
    const int before = m_passed->count();
    m_hub->Publish(event);
    QTRY_COMPARE_WITH_TIMEOUT(m_passed->count(), before + 1, 5000);
    // The manager's queued slot runs on this thread once its events are processed.
    QCoreApplication::processEvents();
}

void TestDeviceManager::penCodesCountOnlyWhenReady()
{
    m_pens->Add({kPenE, 'E'});
    QSignalSpy status(m_manager.get(), &TDeviceManager::DeviceStatusChanged);
    StartManager();
    QTRY_COMPARE(m_manager->GetDeviceStatus(), DeviceConnected);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).value<EDeviceStatus>(), DeviceConnected);
    QCOMPARE(m_manager->GetDeviceInfo()->serial, QString::fromStdString(kPenE));
    QCOMPARE(m_manager->GetDeviceInfo()->drive, int('E'));

    QSignalSpy captured(m_manager.get(), &TDeviceManager::ZAVCodeCaptured);
    m_passed->clear();
    for (EDeviceStatus notReady : {DeviceConnected, DeviceBinding, DeviceBindFailed}) {
        m_manager->SetDeviceStatus(notReady);
        PublishAndSettle(TFakeDeviceHub::DeviceEvent(2, 'E', kPenE, kCode));
    }
    QCOMPARE(captured.count(), 0);
    m_manager->SetDeviceStatus(DeviceReady);
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(2, 'E', kPenE, kCode));
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(2, 'E', kPenE, std::string("\x04\x62\xD5\x3C\x88\xD8\x8F", 7)));
    QCOMPARE(captured.count(), 1);
    QCOMPARE(captured.at(0).at(0).value<TZavCode>(), kCaptured);
}

void TestDeviceManager::theLowerDriveIsInUseAndItsRemovalDisconnects()
{
    m_pens->Add({kPenF, 'F'});
    m_pens->Add({kPenE, 'E'});
    StartManager();
    QTRY_COMPARE(m_manager->GetDeviceStatus(), DeviceConnected);
    QCOMPARE(m_manager->GetDeviceInfo()->drive, int('E'));
    m_manager->SetDeviceStatus(DeviceReady);

    QSignalSpy captured(m_manager.get(), &TDeviceManager::ZAVCodeCaptured);
    // Both pens' codes count; the first that passes also shows the link is up.
    for (int i = 0; i < 30 && captured.isEmpty(); ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'F', kPenF, kCode));
        captured.wait(300);
    }
    QVERIFY(!captured.isEmpty());
    SettleLink();
    captured.clear();
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(2, 'E', kPenE, kCode));
    QCOMPARE(captured.count(), 1);

    QSignalSpy status(m_manager.get(), &TDeviceManager::DeviceStatusChanged);
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(1, 'F', kPenF, kPenF));
    QCOMPARE(status.count(), 0);
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceReady);
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(1, 'E', kPenE, kPenE));
    QCOMPARE(status.count(), 1);
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceDisconnected);
    QCOMPARE(m_manager->GetDeviceInfo()->drive, 0);
    QVERIFY(m_manager->GetDeviceInfo()->serial.isEmpty());
}

void TestDeviceManager::arrivalWhileDisconnectedConnects()
{
    StartManager();
    WaitLinkUp("ZAV0000000009", 'Z');
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceDisconnected);
    m_pens->Add({kPenF, 'F'});
    QSignalSpy status(m_manager.get(), &TDeviceManager::DeviceStatusChanged);
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(0, 'F', kPenF, kPenF));
    QCOMPARE(status.count(), 1);
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceConnected);
    QCOMPARE(m_manager->GetDeviceInfo()->serial, QString::fromStdString(kPenF));

    // With a device in use, another arrival changes nothing.
    m_pens->Add({kPenE, 'E'});
    PublishAndSettle(TFakeDeviceHub::DeviceEvent(0, 'E', kPenE, kPenE));
    QCOMPARE(status.count(), 1);
    QCOMPARE(m_manager->GetDeviceInfo()->drive, int('F'));
}

void TestDeviceManager::webCodes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("zavCode");
    QTest::addColumn<QString>("isliCode");
    QTest::addColumn<QString>("expected"); // debug text of the one code emitted, empty for none

    const QString zav = QStringLiteral("123456789000001");
    const QString isli = QStringLiteral("000001-123456789012-007-9");
    QTest::newRow("both valid: the ZAV code") << 4 << zav << isli << QStringLiteral("TZavCode(0,1234567890,1)");
    QTest::newRow("invalid ZAV code: the ISLI code")
        << 4 << QStringLiteral("12345abcde") << isli << QStringLiteral("TZavCode(1,123456789012,7)");
    QTest::newRow("ISLI only") << 4 << QString() << isli << QStringLiteral("TZavCode(1,123456789012,7)");
    QTest::newRow("both invalid") << 4 << QStringLiteral("1") << QStringLiteral("12") << QString();
    QTest::newRow("both empty") << 4 << QString() << QString() << QString();
    QTest::newRow("not ready") << 1 << zav << isli << QString();
}

void TestDeviceManager::webCodes()
{
    QFETCH(int, status);
    QFETCH(QString, zavCode);
    QFETCH(QString, isliCode);
    QFETCH(QString, expected);
    m_manager->SetDeviceStatus(static_cast<EDeviceStatus>(status));
    QSignalSpy captured(m_manager.get(), &TDeviceManager::ZAVCodeCaptured);
    emit TSignalBridgeManager::Instance()->CodeReceived(zavCode, isliCode);
    QCOMPARE(captured.count(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(captured.at(0).at(0).value<TZavCode>().ToString(), expected);
}

void TestDeviceManager::setStatusAlwaysEmits()
{
    QSignalSpy status(m_manager.get(), &TDeviceManager::DeviceStatusChanged);
    m_manager->SetDeviceStatus(DeviceReady);
    m_manager->SetDeviceStatus(DeviceReady);
    QCOMPARE(status.count(), 2);
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceReady);
}

void TestDeviceManager::badRecordsChangeNothing()
{
    m_manager->SetDeviceStatus(DeviceReady);
    QSignalSpy status(m_manager.get(), &TDeviceManager::DeviceStatusChanged);
    QSignalSpy captured(m_manager.get(), &TDeviceManager::ZAVCodeCaptured);
    TDeviceEventRecord code{TDeviceEventRecord::CodeRead, 'E', QByteArray::fromStdString(kCode)};
    m_manager->OnDeviceEvent(code.ToBytes().left(11));
    m_manager->OnDeviceEvent(code.ToBytes().left(18));
    m_manager->OnDeviceEvent(TDeviceEventRecord{TDeviceEventRecord::Removal, 0, QByteArray("x")}.ToBytes().left(12));
    QCOMPARE(captured.count(), 0);
    QCOMPARE(status.count(), 0);
    m_manager->OnDeviceEvent(code.ToBytes());
    QCOMPARE(captured.count(), 1);
}

void TestDeviceManager::uninitEndsQuicklyEvenWhileARequestHangs()
{
    m_pens->Ignore(5); // the device list is never answered: Init hangs in it
    StartHub();
    QSignalSpy done(m_manager->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    m_manager->Init();
    QVERIFY(m_hub->WaitRequests(2, 15000)); // Init (21), then the list (5)
    m_hub->Stop();
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(m_manager->Uninit(1500));
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    QVERIFY(!m_manager->GetProcessor()->IsInited());
}

// devicehub gone: status 0 and the link started again, three times; the fourth loss within the
// minute stops the service; after Uninit a loss starts nothing.
void TestDeviceManager::controllerGoneRestartsBoundedAndNotAfterUninit()
{
    StartManager();
    QSignalSpy done(m_manager->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    QSignalSpy stopped(m_manager.get(), &TDeviceManager::DeviceServiceStopped);
    for (int restart = 1; restart <= TDeviceManager::kMaxRestarts; ++restart) {
        m_manager->SetDeviceStatus(DeviceConnected);
        m_manager->OnControllerGone();
        QCOMPARE(m_manager->GetDeviceStatus(), DeviceDisconnected);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), restart, 15000);
        QCOMPARE(stopped.count(), 0);
    }
    m_manager->OnControllerGone();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(m_manager->Uninit(1500));
    m_manager->OnControllerGone();
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceDisconnected);
    QCOMPARE(stopped.count(), 1);
    // A start would have been queued to the processor's thread before this marker.
    std::atomic<bool> marker{false};
    QMetaObject::invokeMethod(
        m_manager->GetProcessor(), [&marker] { marker = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(marker.load(), 5000);
    QCOMPARE(done.count(), TDeviceManager::kMaxRestarts);
}

// A restart whose first heartbeat comes late leaves the link's client running: it is taken down
// and the start tried again after a pause, instead of the other tries being refused at once.
void TestDeviceManager::restartAfterALateHeartbeatTriesAgain()
{
    StartManager();
    QSignalSpy done(m_manager->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    QSignalSpy uninitDone(m_manager->GetProcessor(), &TZAVDeviceProcessor::UninitDone);
    QSignalSpy stopped(m_manager.get(), &TDeviceManager::DeviceServiceStopped);
    m_hub->SetHeartbeat(false);
    QMetaObject::invokeMethod(m_manager->GetProcessor(), "Uninit", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(uninitDone.count(), 1, 15000);
    m_manager->OnControllerGone();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QVERIFY(done.at(0).at(0).toInt() != 0);
    m_hub->SetHeartbeat(true);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 30000);
    QCOMPARE(done.at(1).at(0).toInt(), 0);
    QVERIFY(m_manager->GetProcessor()->IsInited());
    QCOMPARE(stopped.count(), 0);
}

// The close's Uninit aborts a start still waiting for devicehub; the loss the processor then
// reports comes after it and must not run the disconnect handling of a closing program.
void TestDeviceManager::lossReportedAfterUninitChangesNothing()
{
    StartManager();
    m_manager->SetDeviceStatus(DeviceReady);
    QVERIFY(m_manager->Uninit(1500));
    QSignalSpy status(m_manager.get(), &TDeviceManager::DeviceStatusChanged);
    QSignalSpy stopped(m_manager.get(), &TDeviceManager::DeviceServiceStopped);
    m_manager->OnControllerGone();
    QCOMPARE(status.count(), 0);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(m_manager->GetDeviceStatus(), DeviceReady);
}

void TestDeviceManager::shutdownIsBoundedWhilePortsAreShort()
{
    TDescriptorShortage shortage(10);
    QVERIFY(shortage.Lowered());
    // The port check finds too few ports and goes on until its wait ends it.
    unsigned used = 0, failed = 0, success = 0;
    int waits = 0;
    QCOMPARE(platform::MakesureEnoughTcpPort(&used, &failed, &success, [&waits](unsigned) { return ++waits < 20; }), 2);
    QCOMPARE(waits, 20);
    QVERIFY2(success < 50, qPrintable(QString::number(success)));

    // The program's start of the device link waits there; its shut-down ends the wait.
    TDeviceManager* manager = TDeviceManager::Instance();
    QSignalSpy done(manager->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    manager->Init();
    TWatchdog watchdog(10000, "the device link's shut-down waited for the port check");
    QElapsedTimer timer;
    timer.start();
    TDeviceManager::Shutdown();
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), -11);
}

QTEST_GUILESS_MAIN(TestDeviceManager)
#include "TestDeviceManager.moc"
