#pragma once

#include <cstdint>
#include <functional>

// The device link client's clocks: a monotonic millisecond clock for the heartbeat watch and the
// seconds since 1970 for the removal hold. Tests put a clock of their own in place.
class TIpcClock
{
public:
    static std::int64_t NowMs();
    static std::int64_t NowSeconds();

    // Empty functions bring back the real clocks.
    static void SetForTest(std::function<std::int64_t()> ms, std::function<std::int64_t()> seconds);
};
