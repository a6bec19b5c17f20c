// Renders the main window once the pen service stopped (devicehub went away more often than it is
// started again) to PNG files for review, with the built-in style sheets and pictures:
//   render_pen_service --out DIR
// Every folder the program writes is a temporary one of its own.
#include "device/TDeviceManager.h"
#include "tests/support/TScratchFolders.h"
#include "tests/support/TWindowManagers.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuWidget.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    UseScratchFolders(root);
    QApplication app(argc, argv);
    const QString out = TRenderSetUp::OutDir(app, "render_pen_service");
    if (out.isEmpty())
        return 2;
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::LoadStyleSheets(app);
    int failures = 0;
    {
        TMainWindow window;
        window.setGeometry(40, 40, 1220, 732);
        window.show();
        emit TDeviceManager::Instance()->DeviceServiceStopped();
        failures += TRenderSetUp::Save(&window, out + QStringLiteral("/pen_service_stopped.png")) ? 0 : 1;
        failures += TRenderSetUp::Save(window.MenuWidget(), out + QStringLiteral("/pen_service_stopped_bar.png")) ? 0
                                                                                                                  : 1;
    }
    ShutdownWindowManagers();
    return failures == 0 ? 0 : 1;
}
