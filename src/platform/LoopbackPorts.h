#pragma once

namespace platform {

// Checks that the loopback interface still has TCP ports to give: 50 sockets bound to
// 127.0.0.1 port 0 at once, retried every millisecond for up to 180 s. Returns 0 when enough
// are free, 1 when not; the counters receive the time taken and the failed and successful binds.
int MakesureEnoughTcpPort(unsigned* usedMs, unsigned* failedCount, unsigned* successCount);

} // namespace platform
