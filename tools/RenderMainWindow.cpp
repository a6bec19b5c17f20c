// Renders the main window offscreen to PNG files for review: the window as it starts, and with
// the mask around a dialog-sized rectangle.
//   render_main_window [--out] OUTDIR
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool named = app.arguments().contains(QStringLiteral("--out"));
    // This check also guards the use of argv[1] below, which is the folder when "--out" is absent.
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_main_window [--out] OUTDIR\n");
        return 2;
    }
    const QString out = named ? TRenderSetUp::OutDir(app, "render_main_window") : QString::fromLocal8Bit(argv[1]);
    if (out.isEmpty())
        return 2;
    QDir().mkpath(out);
    // Resources linked in from a static library aren't registered by themselves, so this comes
    // before the window is built.
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::SetUp(app);
    int result = 0;
    {
        // The inner scope destroys the window before the managers are shut down.
        TMainWindow window;
        window.setGeometry(40, 40, 1220, 732);
        window.show();
        QApplication::processEvents();
        if (!TRenderSetUp::Save(&window, out + QStringLiteral("/mainwindow.png")))
            result = 1;
        // The rectangle is in screen coordinates. At 300 wide from x 460 it is centred in the 1220
        // wide window, with 460 left on each side.
        window.OnShowMask(QRect(window.mapToGlobal(QPoint(460, 250)), QSize(300, 200)));
        if (!TRenderSetUp::Save(&window, out + QStringLiteral("/mainwindow_masked.png")))
            result = 1;
        window.OnHideMask();
    }
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    return result;
}
