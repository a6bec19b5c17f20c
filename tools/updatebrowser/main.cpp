// Renders the program's update dialogs, the browser page and the pen's firmware questions to
// PNG files for review, in the real window with the tests' stand-ins:
//   xvfb-run -a render_update_browser --out DIR
// The web engine's sandbox refuses to run as root; as root the program turns it off for itself
// (QTWEBENGINE_DISABLE_SANDBOX=1) and says so, as the test runner does.
// Every folder the program writes is a temporary one of its own.
#include "app/TCommonApp.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TScratchFolders.h"
#include "tests/support/TWindowManagers.h"
#include "tests/support/UpdateStandIn.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "tools/updatebrowser/ShotGroups.h"
#include "tools/updatebrowser/TShotContext.h"
#include "ui/TMainWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {
const char kSystemId[] = "0123456789abcdef0123456789abcdef";

// Every group of shots, in order, in the one window; each adds its call here.
void RenderShots(TShotContext& context)
{
    RenderUpdateShots(context);
    RenderBrowserShots(context);
    RenderFirmwareShots(context);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    UseScratchFolders(root);
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "3000");
    qputenv("TAVELO_TEST_VERSION_TIMEOUT_MS", "3000");
    qputenv("TAVELO_TEST_DOWNLOAD_IDLE_MS", "2000");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        std::fprintf(stderr,
                     "running as root: the web engine's sandbox is turned off (QTWEBENGINE_DISABLE_SANDBOX=1)\n");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString out = TRenderSetUp::OutDir(app, "render_update_browser");
    if (out.isEmpty()) {
        std::fprintf(stderr, "  run under xvfb-run -a; as root the web engine's sandbox is turned off\n");
        return 2;
    }
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::SetUp(app);

    TFakeServices fake;
    if (!fake.Start({false, QLatin1String(kSystemId), QString()})) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    THttpTestConfig::UseFakeServices(fake, QLatin1String(kSystemId));
    PointUpdateCheckAt(fake);
    TCommonApp::Instance()->SetAutoShowLogin(0);
    int failures = 0;
    {
        TMainWindow window;
        window.setGeometry(40, 40, 1220, 732);
        window.show();
        // The window's own update check (no new version) and the login it starts.
        QTest::qWait(500);
        TShotContext context(out, fake, window);
        RenderShots(context);
        failures = context.Failures();
    }
    ShutdownWindowManagers();
    return failures == 0 ? 0 : 1;
}
