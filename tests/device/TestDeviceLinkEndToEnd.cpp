// The device link from end to end: the real devicehub started by the client, a test drive holding
// a pen's description file and the pen stand-in on a pseudo-terminal.
#include "tests/device/TDeviceLinkRig.h"
#include "tests/support/TLogSpy.h"

#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/IpcLink.h"
#include "platform/TNamedEvent.h"

#include <QtTest>

#include <csignal>

namespace {

// Counted in the log spy as the sign that a loss was noticed, so it has to match the program's log
// text.
const QString kGoneLine = QStringLiteral("devicehub is gone");

} // namespace

// Both tests drive a TDeviceManager against a running devicehub process. Each rig is started
// before its manager, and spies are attached before Init, because the signals come from work that
// Init sets going and an early one would be missed.
class TestDeviceLinkEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void penCodeReachesTheManager();
    void devicehubKilledIsStartedAgain();
};

void TestDeviceLinkEndToEnd::penCodeReachesTheManager()
{
    TDeviceLinkRig rig;
    QString error;
    QVERIFY2(rig.Start(&error), qPrintable(error));
    TDeviceManager manager;
    QSignalSpy status(&manager, &TDeviceManager::DeviceStatusChanged);
    QSignalSpy captured(&manager, &TDeviceManager::ZAVCodeCaptured);
    QSignalSpy done(manager.GetProcessor(), &TZAVDeviceProcessor::InitDone);
    manager.Init();
    // InitDone only tells that the link is up; the pen is reported separately, so its status gets
    // a wait of its own below.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    QVERIFY(platform::TNamedEvent::IsPresent(ipc::kReadyEventName));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, 10000);
    QCOMPARE(status.at(0).at(0).value<EDeviceStatus>(), DeviceConnected);
    QCOMPARE(manager.GetDeviceInfo()->serial, TDeviceLinkRig::kSerial);
    QCOMPARE(manager.GetDeviceInfo()->drive, int('E'));

    // Codes count only in the ready state, and connecting alone leaves the manager at
    // DeviceConnected.
    manager.SetDeviceStatus(DeviceReady);
    rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(1234567890, 1).toHex());
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 10000);
    QCOMPARE(captured.at(0).at(0).value<TZavCode>(), TZavCode(0, 1234567890, 1));

    QVERIFY(rig.SetDrivePresent(false));
    QTRY_COMPARE_WITH_TIMEOUT(manager.GetDeviceStatus(), DeviceDisconnected, 10000);
    // Pulling the drive must not make the manager emit the earlier code a second time.
    QCOMPARE(captured.count(), 1);
    QVERIFY(manager.Uninit(1500));
    // The last client gone, devicehub ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!platform::TNamedEvent::IsPresent(ipc::kReadyEventName), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(TDeviceLinkRig::DeviceHubPids().isEmpty(), 10000);
}

void TestDeviceLinkEndToEnd::devicehubKilledIsStartedAgain()
{
    TDeviceLinkRig rig;
    QString error;
    QVERIFY2(rig.Start(&error), qPrintable(error));
    TDeviceManager manager;
    QSignalSpy captured(&manager, &TDeviceManager::ZAVCodeCaptured);
    QSignalSpy stopped(&manager, &TDeviceManager::DeviceServiceStopped);
    TLogSpy logged;
    logged.Clear();
    logged.Install();
    manager.Init();
    QTRY_COMPARE_WITH_TIMEOUT(manager.GetDeviceStatus(), DeviceConnected, 30000);
    // Each loss: the pen shows as not connected, one log line, devicehub started again and the pen
    // back with its codes; the loss after the allowed restarts stops the service.
    for (int loss = 1; loss <= TDeviceManager::kMaxRestarts + 1; ++loss) {
        // Exactly one process must run before each kill; a second one could keep the link alive
        // and hide the loss.
        const QList<int> pids = TDeviceLinkRig::DeviceHubPids();
        QCOMPARE(pids.size(), 1);
        QCOMPARE(kill(pids.first(), SIGKILL), 0);
        // Waiting for the disconnect first matters: otherwise the wait for DeviceConnected below
        // could pass on the status from before the kill.
        QTRY_COMPARE_WITH_TIMEOUT(manager.GetDeviceStatus(), DeviceDisconnected, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(logged.Count(kGoneLine), loss, 5000);
        // The last loss has no recovery to wait for. With three restarts allowed, rounds 1 to 3
        // reconnect and round 4 leaves the loop here.
        if (loss > TDeviceManager::kMaxRestarts)
            break;
        QCOMPARE(stopped.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(manager.GetDeviceStatus(), DeviceConnected, 30000);
        // A new process id shows that devicehub was really started again.
        QVERIFY(!TDeviceLinkRig::DeviceHubPids().contains(pids.first()));
        manager.SetDeviceStatus(DeviceReady);
        // The round number goes into the code, so round 2 must deliver TZavCode(0, 1234567890, 2)
        // and a repeat of round 1's code cannot pass for it.
        rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(1234567890, static_cast<quint32>(loss)).toHex());
        QTRY_COMPARE_WITH_TIMEOUT(captured.count(), loss, 10000);
        QCOMPARE(captured.last().at(0).value<TZavCode>(), TZavCode(0, 1234567890, static_cast<quint32>(loss)));
    }
    // One stop signal for the whole run: it was still at zero in each round that recovered.
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
    QVERIFY(TDeviceLinkRig::DeviceHubPids().isEmpty());
    QCOMPARE(manager.GetDeviceStatus(), DeviceDisconnected);
    QCOMPARE(logged.Count(kGoneLine), TDeviceManager::kMaxRestarts + 1);
    QVERIFY(manager.Uninit(1500));
}

QTEST_GUILESS_MAIN(TestDeviceLinkEndToEnd)
#include "TestDeviceLinkEndToEnd.moc"
