// Renders the main window offscreen to PNG files for review: the window as it starts, and with
// the mask around a dialog-sized rectangle.
//   render_main_window OUTDIR
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "ui/TMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {
bool Save(QWidget* window, const QString& path)
{
    const bool saved = window->grab().save(path, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
    return saved;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_main_window OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    Q_INIT_RESOURCE(tavelo_ui);
    QFile sheet(QStringLiteral(":/qss/mainwindow.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    int result = 0;
    {
        TMainWindow window;
        window.setGeometry(40, 40, 1220, 732);
        window.show();
        QApplication::processEvents();
        if (!Save(&window, out + QStringLiteral("/mainwindow.png")))
            result = 1;
        window.OnShowMask(QRect(window.mapToGlobal(QPoint(460, 250)), QSize(300, 200)));
        if (!Save(&window, out + QStringLiteral("/mainwindow_masked.png")))
            result = 1;
        window.OnHideMask();
    }
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    return result;
}
