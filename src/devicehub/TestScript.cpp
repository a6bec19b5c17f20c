#include "devicehub/TestScript.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcPublish.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "platform/Paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace devicehub {
namespace {

constexpr long kHookSize = 14;

void CheckOneHook(const std::string& path, EZAVDeviceEvent event, const char* logLine)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    WriteLog("%s", logLine);
    struct stat st {};
    char content[kHookSize] = {};
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kHookSize
        && std::fread(content, 1, kHookSize, file) == static_cast<std::size_t>(kHookSize)
        && std::memchr(content + 1, 0, kHookSize - 1) == nullptr) {
        PublishDeviceEvent(static_cast<std::int32_t>(event), content + 1, kHookSize - 1, content + 1, content[0]);
    }
    std::fclose(file);
    unlink(path.c_str());
}

} // namespace

int CheckTestScript()
{
    static const std::string dir = platform::ProgramDir();
    CheckOneHook(dir + "/pluged_out.txt", EZAVDeviceEvent::Removal, "IpcCore CheckTestScript PlugedOut");
    CheckOneHook(dir + "/pluged_in.txt", EZAVDeviceEvent::Arrival, "IpcCore CheckTestScript PlugedIn");
    return 0;
}

} // namespace devicehub
