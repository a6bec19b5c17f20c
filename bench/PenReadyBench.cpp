// Times 20 plugs of a pen bound to nobody, from device status 1 to 4, stage by stage, with the
// menu bar's real checks against the account stand-in and a stand-in devicehub:
//   pen_ready_bench [--runs N]
// Stages: the device query (with its ticket), the relation check, and the login with the pen up to
// status 4 (the login's answer sets the status inside its own delivery). A plug that does not
// reach status 4 counts as a failure. Goal: the total under 250 ms median.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "bench/BenchReport.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "library/TLoginManager.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TScratchFolders.h"
#include "ui/TMenuWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const std::string kSerial = "ZAV3705000042";

// Milliseconds since the pen's status became DeviceConnected, not lengths of stages: main
// subtracts neighbours to get those. With device 40, relation 90 and ready 150 the stages are 40,
// 50 and 60.
struct TRun {
    double device = 0, relation = 0, ready = 0;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    UseScratchFolders(root);
    QApplication app(argc, argv);
    const int runs = int(benchreport::NumberOption(argc, argv, "--runs", 20));
    TFakeServices fake;
    const QString systemId = QStringLiteral("0123456789abcdef0123456789abcdef");
    benchreport::TReport report("pen_ready_bench");
    if (!fake.Start({false, systemId, QString()})) {
        report.Invalid("pen plug to ready", "the HTTP stand-in did not start");
        return report.Finish();
    }
    THttpTestConfig::UseFakeServices(fake, systemId);
    TFakePenTable pens;
    std::unique_ptr<TFakeDeviceHub> hub = TFakeDeviceHub::StartServing(pens.Handler());
    TFakePenTable::TPen pen;
    pen.serial = kSerial;
    // The id is computed from the same info block the pen table builds for this pen, so the
    // account entry below is keyed by the id that block yields.
    const QString penId = TDeviceInfo::FromInfoBlock(TFakePenTable::InfoBlock(pen).data()).GetDeviceId();
    fake.SetAccounts({{QStringLiteral("pens"), QJsonObject{{penId, QJsonValue::Null}}}});
    TCommonApp::Instance()->SetAutoShowLogin(0);
    TDeviceManager* devices = TDeviceManager::Instance();
    QSignalSpy linkUp(devices->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    TMenuWidget bar;
    bar.StartLogin();
    // InitDone counts here whatever result it carries; only 15 s without the signal ends the
    // bench.
    if (!linkUp.wait(15000)) {
        report.Invalid("pen plug to ready", "the device link did not start");
        return report.Finish();
    }
    QElapsedTimer clock;
    TRun current;
    std::vector<TRun> done;
    int failed = 0;
    // The clock starts at the status change, not when the arrival is published, so the hub's and
    // link's delay before it is not measured. A second DeviceConnected in one run restarts the
    // clock.
    QObject::connect(devices, &TDeviceManager::DeviceStatusChanged, [&](EDeviceStatus status) {
        if (status == DeviceConnected)
            clock.start();
        else if (status == DeviceReady)
            current.ready = clock.nsecsElapsed() / 1e6;
    });
    // Replies are told apart by their URL alone, and a later match overwrites an earlier one, so
    // the last reply of each kind marks the end of its stage.
    QObject::connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished,
                     [&](QObject*, QString url, QNetworkReply::NetworkError, QString, int, QByteArray) {
                         // Between invalidate() and the next DeviceConnected there is no start to
                         // measure from, so a reply arriving then is stamped 0.
                         const double now = clock.isValid() ? clock.nsecsElapsed() / 1e6 : 0;
                         if (url.contains(QLatin1String("/devices/")))
                             current.device = now;
                         else if (url.contains(QLatin1String("relations-check")))
                             current.relation = now;
                     });
    pens.Add({kSerial, 'E'});
    for (int i = 0; i < runs; ++i) {
        // Both resets come before the arrival is published; otherwise stamps or a running clock
        // from the last plug could leak into this one.
        current = TRun();
        clock.invalidate();
        // The outer wait calls its predicate repeatedly, and each call publishes the arrival again
        // and gives the pen 2 s to get ready. An arrival that had no effect is thus repeated until
        // about 20 s have passed.
        QTest::qWaitFor(
            [&] {
                hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'E', kSerial, kSerial));
                return QTest::qWaitFor([&] { return devices->GetDeviceStatus() == DeviceReady; }, 2000);
            },
            20000);
        if (devices->GetDeviceStatus() != DeviceReady) {
            std::fprintf(stderr, "run %d: the pen did not become ready\n", i + 1);
            ++failed;
        } else {
            done.push_back(current);
        }
        // The removal is published after a failed run too, so that the next run also starts from
        // an unplugged pen.
        hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'E', kSerial, kSerial));
        // Waiting for the login to fall back to anonymous matters as much as the disconnect: a
        // login left over would spare the next plug the stage being timed. The result is not
        // checked, so after 20 s the bench moves on.
        QTest::qWaitFor(
            [&] {
                return devices->GetDeviceStatus() == DeviceDisconnected
                       && TLoginManager::Instance()->GetLoginStatus() == LoginAnonymous;
            },
            20000);
        // The link holds an arrival that follows a removal closely.
        QTest::qWait(5200);
    }
    benchreport::TSamples device, relation, login, total;
    // Runs that did not get ready are absent from done, so no subtraction here uses their partial
    // stamps.
    for (const TRun& run : done) {
        device.Add(run.device);
        relation.Add(run.relation - run.device);
        login.Add(run.ready - run.relation);
        total.Add(run.ready);
    }
    // Failed runs are entered in the total alone; the three stage rows describe just the runs that
    // got ready.
    total.Fail(failed);
    report.Value("pen plug, device query", "ms", device);
    report.Value("pen plug, relation check", "ms", relation);
    report.Value("pen plug, login with the pen to ready", "ms", login);
    report.Value("pen plug, status 1 to 4 in all", "ms", total, {{benchreport::TGoal::MedianAtMost, 250}});
    return report.Finish();
}
