#include "devicehub/DeviceHubLog.h"
#include "devicehub/MainWindow.h"

#include <exception>

// devicehub: the device controller. It serves the main program over the device link and ends by
// itself when its last client has gone, on SIGTERM or SIGINT.
int main()
{
    devicehub::InitLog();
    devicehub::WriteLog("_tWinMain begin Version %d.%d.%d.%d", TAVELO_VERSION_MAJOR, TAVELO_VERSION_MINOR,
                        TAVELO_VERSION_PATCH, TAVELO_VERSION_TWEAK);
    try {
        devicehub::RunMainWindow();
    } catch (const std::exception& error) {
        devicehub::WriteLog("MainWindow Fail %s", error.what());
    }
    devicehub::WriteLog("_tWinMain end");
    devicehub::CloseLog();
    return 0;
}
