#pragma once

#include <functional>

namespace platform {

// Waits ms between two tries; false ends the check at once (an abort).
using TPortCheckWait = std::function<bool(unsigned ms)>;

// Checks that the loopback interface still has TCP ports to give: 50 sockets bound to
// 127.0.0.1 port 0 at once, retried every millisecond for up to 180 s. Returns 0 when enough
// are free, 1 when not, 2 when wait ended the check; the counters receive the time taken and the
// failed and successful binds. Without a wait the check sleeps between tries and cannot be ended.
int MakesureEnoughTcpPort(unsigned* usedMs, unsigned* failedCount, unsigned* successCount,
                          const TPortCheckWait& wait = TPortCheckWait());

} // namespace platform
