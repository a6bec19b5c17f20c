#include "devicehub/RequestDispatcher.h"

#include "device/ipc/TZAVIpcZmqMessageData.h"

namespace devicehub {
namespace {
constexpr int kResultProcessed = 1;
constexpr int kResultUnknownRequest = 3;
} // namespace

void DispatchRequest(TZAVIpcZmqMessageData& request)
{
    request.SetResult(kResultProcessed);
    request.SetResultApi(-1);
    // No device requests are served yet: every code is unknown.
    request.SetResult(kResultUnknownRequest);
}

} // namespace devicehub
