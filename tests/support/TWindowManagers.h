#pragma once

#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TShopMapManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "player/TPlayerManager.h"

// Ends the process-wide managers that a main window made, in the program's order, before the
// application object goes (tests, review tools and benchmarks that build the real window).
inline void ShutdownWindowManagers()
{
    TZavDownloadManager::Shutdown();
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TShopMapManager::Shutdown();
    TUserRecordManager::Shutdown();
    TUserDeviceBindManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    TDeviceManager::Shutdown();
    THttpDownloadManager::Shutdown();
    THttpRequestManager::Shutdown();
}
