#pragma once

class TZAVIpcZmqMessageData;

// Turns one received request (any code but Init and Uninit) into its reply, in place: result 1
// processed, 2 bad parameters, 3 unknown request; resultApi the device operation's own result.
namespace devicehub {
void DispatchRequest(TZAVIpcZmqMessageData& request);
}
