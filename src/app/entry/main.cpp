#include "app/TAppMonitor.h"
#include "app/THttpCommon.h"
#include "app/THttpRequestManager.h"
#include "app/TImageFormatLoader.h"
#include "app/TNetworkErrorHelper.h"
#include "app/TRequestManager.h"
#include "app/TServerIniCopy.h"
#include "app/TUpdateInstaller.h"
#include "app/TWebEngineGate.h"
#include "app/entry/TApplication.h"
#include "app/entry/TTerminationWatcher.h"
#include "device/DeviceMonitor.h"
#include "device/TDeviceManager.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVSupport.h"
#include "library/TCloudGoodsManager.h"
#include "library/TDownloadManager.h"
#include "library/TGoodsLibraryLinks.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TShopMapManager.h"
#include "library/TThumbnailManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavGoodsInfoManager.h"
#include "platform/Paths.h"
#include "platform/qt/FlashControl.h"
#include "player/TOfficeAppManager.h"
#include "player/TPlayerManager.h"
#include "ui/TMainWindow.h"
#include "web/TGoodsDownloadProbe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

bool SameText(const char* argument, const char* mode)
{
    return QString::fromLocal8Bit(argument).compare(QLatin1String(mode), Qt::CaseInsensitive) == 0;
}

bool SoftwareOpenGlWanted(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (SameText(argv[i], "-noopenglsw"))
            return false;
    }
    return true;
}

void StartSupportLibrary()
{
    TZAVSupportParam param;
    param.clientType = 11;
    param.organization = QStringLiteral("Korvane");
    param.application = QCoreApplication::applicationName();
    param.version = QLatin1String(TApplication::kVersion);
    TZAVSupport::Create(param);
}

// Process-wide objects that own network managers or timers go before the application object,
// in the reverse order of their first use.
void ShutdownProcessObjects()
{
    // The office converter is killed and its job removed.
    TOfficeAppManager::Shutdown();
    TPlayerManager::Shutdown();
    TZavDownloadManager::Shutdown();
    TZavGoodsInfoManager::Shutdown();
    // The downloads' writer threads are joined before the request layers go.
    THttpDownloadManager::Shutdown();
    TThumbnailManager::Shutdown();
    TDownloadManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TCloudGoodsManager::Shutdown();
    TShopMapManager::Shutdown();
    TPayRecordManager::Shutdown();
    TUserDeviceBindManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    TAppMonitor::Shutdown();
    TRequestManager::Shutdown();
    THttpRequestManager::Shutdown();
    THttpCommon::Shutdown();
    TNetworkErrorHelper::Shutdown();
}

// The goods library with the goods-information cache and the goods downloads; the web shop asks
// the same downloads.
void ConnectGoodsDownloads()
{
    TGoodsLibraryLinks::Connect();
    TGoodsDownloadProbe::Set(&TGoodsLibraryLinks::IsDownloading);
}

int RunMainWindow(TApplication& app, TTerminationWatcher& watcher)
{
    ConnectGoodsDownloads();
    // The window's construction runs short local loops (the start-time report), in which a
    // termination signal or a later start's link can already arrive: kept and handed on after.
    bool terminate = false;
    QList<QUrl> links;
    const QMetaObject::Connection earlyTerminate = QObject::connect(
        &watcher, &TTerminationWatcher::SigTerminationRequested, [&terminate] { terminate = true; });
    const QMetaObject::Connection earlyLinks = QObject::connect(&app, &TApplication::UrlReceived,
                                                                [&links](const QUrl& url) { links.append(url); });
    auto window = std::make_unique<TMainWindow>();
    QObject::disconnect(earlyTerminate);
    QObject::disconnect(earlyLinks);
    QObject::connect(&app, &TApplication::UrlReceived, window.get(), &TMainWindow::OnOutsideUrlReceived);
    QObject::connect(window.get(), &TMainWindow::sgl_exit, &app, &TApplication::OnExit);
    QObject::connect(&watcher, &TTerminationWatcher::SigTerminationRequested, window.get(), &TMainWindow::close);
    for (const QUrl& url : qAsConst(links))
        QTimer::singleShot(0, window.get(), [window = window.get(), url] { window->OnOutsideUrlReceived(url); });
    if (terminate)
        QTimer::singleShot(0, window.get(), &TMainWindow::close);
    window->show();
    const int result = app.exec();
    TZAVSupport::Release();
    window.reset();
    ShutdownProcessObjects();
    return result;
}

} // namespace

// A frameless window cannot place itself under Wayland: where X is there too, it is used.
void PreferXcbUnderWayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

int GuiMain(int argc, char** argv)
{
    PreferXcbUnderWayland();
    if (SoftwareOpenGlWanted(argc, argv))
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);
    Q_INIT_RESOURCE(tavelo_ui);
    // Web-engine schemes are known before the application object.
    platform::RegisterFlashScheme();
    auto app = std::make_unique<TApplication>(argc, argv);
    int result = 0;
    {
        // Watching from the start: a signal during start-up closes the window once the loop runs.
        TTerminationWatcher watcher;
        result = app->InitInstance();
        if (result == 0) {
            // Beside the rest of the start: the window's first icons need not wait for every plug-in,
            // nor its first server address for the disk.
            const TServerIniCopy serverIni;
            const TImageFormatLoader imageFormats;
            // Before any web view: as root without its sandbox switch the engine would end the process.
            TWebEngineGate::Check(app->arguments());
            StartSupportLibrary();
            result = RunMainWindow(*app, watcher);
        }
    }
    app.reset();
    return result;
}

void RunUpdateInstaller()
{
    // The support library downloaded the installer into its version folder.
    TUpdateInstaller::Run(TZAVDir::GetDirVersion());
}

int main(int argc, char* argv[])
{
    // Started through a link (bin/tavelo), the program keeps the name of its own file: its
    // settings, the device monitor's autostart entry and the window's class are those of a direct start.
    const QString program = QFileInfo(QString::fromStdString(platform::ProgramPath())).fileName();
    if (!program.isEmpty())
        QCoreApplication::setApplicationName(program);
    if (argc <= 2) {
        const int result = GuiMain(argc, argv);
        RunUpdateInstaller();
        return result;
    }
    const char* mode = argv[2];
    if (SameText(mode, "-installdevicemon"))
        return InstallDeviceMonitor(argc, argv);
    if (SameText(mode, "-uninstalldevicemon"))
        return UninstallDeviceMonitor(argc, argv);
    if (SameText(mode, "-devicemon"))
        return RunDeviceMonitor(argc, argv);
    if (SameText(mode, "-devicein") || SameText(mode, "-main")) {
        const int result = GuiMain(argc, argv);
        RunUpdateInstaller();
        return result;
    }
    return 0;
}
