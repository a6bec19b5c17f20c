// The device link from end to end: the real devicehub started by the client, a test drive holding
// a pen's description file and the pen stand-in on a pseudo-terminal.
#include "tests/device/TDeviceLinkRig.h"

#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/IpcLink.h"
#include "platform/TNamedEvent.h"

#include <QtTest>

class TestDeviceLinkEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void penCodeReachesTheManager();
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
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    QVERIFY(platform::TNamedEvent::IsPresent(ipc::kReadyEventName));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, 10000);
    QCOMPARE(status.at(0).at(0).value<EDeviceStatus>(), DeviceConnected);
    QCOMPARE(manager.GetDeviceInfo()->serial, TDeviceLinkRig::kSerial);
    QCOMPARE(manager.GetDeviceInfo()->drive, int('E'));

    manager.SetDeviceStatus(DeviceReady);
    rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(1234567890, 1).toHex());
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 10000);
    QCOMPARE(captured.at(0).at(0).value<TZavCode>(), TZavCode(0, 1234567890, 1));

    QVERIFY(rig.SetDrivePresent(false));
    QTRY_COMPARE_WITH_TIMEOUT(manager.GetDeviceStatus(), DeviceDisconnected, 10000);
    QCOMPARE(captured.count(), 1);
    QVERIFY(manager.Uninit(1500));
    // The last client gone, devicehub ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!platform::TNamedEvent::IsPresent(ipc::kReadyEventName), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(TDeviceLinkRig::DeviceHubPids().isEmpty(), 10000);
}

QTEST_GUILESS_MAIN(TestDeviceLinkEndToEnd)
#include "TestDeviceLinkEndToEnd.moc"
