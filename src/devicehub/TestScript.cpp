#include "devicehub/TestScript.h"

#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcPublish.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "platform/Paths.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace devicehub {
namespace {

constexpr long kHookSize = 14;

void CheckOneHook(const std::string& path, EZAVDeviceEvent event, const char* logLine)
{
    // Not blocking, not following links: a pipe or link planted under the name cannot stall the loop.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    WriteLog("%s", logLine);
    struct stat st {};
    char content[kHookSize] = {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kHookSize
        && read(fd, content, kHookSize) == kHookSize && std::memchr(content + 1, 0, kHookSize - 1) == nullptr) {
        PublishDeviceEvent(static_cast<std::int32_t>(event), content + 1, kHookSize - 1, content + 1, content[0]);
    }
    close(fd);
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
