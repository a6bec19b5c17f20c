// Times 20 plugs of a pen bound to nobody, from device status 1 to 4, stage by stage, with the
// menu bar's real checks against the account stand-in and a stand-in devicehub:
//   pen_ready_bench [--runs N]
// Stages: the device query (with its ticket), the relation check, and the login with the pen up to
// status 4 (the login's answer sets the status inside its own delivery).
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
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

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
    int runs = 20;
    const int at = app.arguments().indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < app.arguments().size())
        runs = qMax(1, app.arguments().at(at + 1).toInt());
    TFakeServices fake;
    const QString systemId = QStringLiteral("0123456789abcdef0123456789abcdef");
    if (!fake.Start({false, systemId, QString()}))
        return 1;
    THttpTestConfig::UseFakeServices(fake, systemId);
    TFakePenTable pens;
    std::unique_ptr<TFakeDeviceHub> hub = TFakeDeviceHub::StartServing(pens.Handler());
    TFakePenTable::TPen pen;
    pen.serial = kSerial;
    const QString penId = TDeviceInfo::FromInfoBlock(TFakePenTable::InfoBlock(pen).data()).GetDeviceId();
    fake.SetAccounts({{QStringLiteral("pens"), QJsonObject{{penId, QJsonValue::Null}}}});
    TCommonApp::Instance()->SetAutoShowLogin(0);
    TDeviceManager* devices = TDeviceManager::Instance();
    QSignalSpy linkUp(devices->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    TMenuWidget bar;
    bar.StartLogin();
    if (!linkUp.wait(15000))
        return 1;
    QElapsedTimer clock;
    TRun current;
    std::vector<TRun> done;
    QObject::connect(devices, &TDeviceManager::DeviceStatusChanged, [&](EDeviceStatus status) {
        if (status == DeviceConnected)
            clock.start();
        else if (status == DeviceReady)
            current.ready = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished,
                     [&](QObject*, QString url, QNetworkReply::NetworkError, QString, int, QByteArray) {
                         const double now = clock.isValid() ? clock.nsecsElapsed() / 1e6 : 0;
                         if (url.contains(QLatin1String("/devices/")))
                             current.device = now;
                         else if (url.contains(QLatin1String("relations-check")))
                             current.relation = now;
                     });
    pens.Add({kSerial, 'E'});
    for (int i = 0; i < runs; ++i) {
        current = TRun();
        clock.invalidate();
        QTest::qWaitFor(
            [&] {
                hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'E', kSerial, kSerial));
                return QTest::qWaitFor([&] { return devices->GetDeviceStatus() == DeviceReady; }, 2000);
            },
            20000);
        if (devices->GetDeviceStatus() != DeviceReady) {
            std::fprintf(stderr, "run %d: the pen did not become ready\n", i + 1);
            return 1;
        }
        done.push_back(current);
        hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'E', kSerial, kSerial));
        QTest::qWaitFor(
            [&] {
                return devices->GetDeviceStatus() == DeviceDisconnected
                       && TLoginManager::Instance()->GetLoginStatus() == LoginAnonymous;
            },
            20000);
        // The link holds an arrival that follows a removal closely.
        QTest::qWait(5200);
    }
    std::vector<double> device, relation, login;
    for (const TRun& run : done) {
        device.push_back(run.device);
        relation.push_back(run.relation - run.device);
        login.push_back(run.ready - run.relation);
    }
    std::vector<double> total;
    for (const TRun& run : done)
        total.push_back(run.ready);
    std::printf("pen_ready_bench: %zu plugs, status 1 to 4, medians in ms\n", done.size());
    std::printf("  device query %.1f, relation check %.1f, login with the pen to ready %.1f\n", Median(device),
                Median(relation), Median(login));
    std::printf("  total median %.1f, max %.1f (goal: median under 250)\n", Median(total),
                *std::max_element(total.begin(), total.end()));
    return 0;
}
