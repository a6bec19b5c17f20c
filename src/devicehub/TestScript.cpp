/*
 * Turns two hook files in the program's directory into published device events. Removal is checked
 * before arrival, so when both files are present one call reports the pen as gone and then as
 * back.
 */
#include "devicehub/TestScript.h"

#include "device/ipc/EZAVDeviceEvent.h"
#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcPublish.h"
#include "platform/Paths.h"
#include "platform/PlainFiles.h"

#include <string>

namespace devicehub {
namespace {

constexpr std::size_t kHookSize = 14;

void CheckOneHook(const std::string& path, EZAVDeviceEvent event, const char* logLine)
{
    std::string content;
    const platform::EBoundedRead read = platform::ReadBoundedFile(path, kHookSize, &content);
    // A file that cannot be opened is left in place and not logged.
    if (read == platform::EBoundedRead::Missing || read == platform::EBoundedRead::Unopened)
        return;
    WriteLog("%s", logLine);
    // The search for a zero byte starts at index 1, so it covers the serial but not the drive
    // letter. Content that fails these tests publishes nothing.
    if (read == platform::EBoundedRead::Read && content.size() == kHookSize
        && content.find('\0', 1) == std::string::npos) {
        PublishDeviceEvent(static_cast<std::int32_t>(event), content.data() + 1, kHookSize - 1, content.data() + 1,
                           content[0]);
    }
    // Without the removal the next call would raise the same event again.
    platform::RemoveFile(path);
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
