/*
 * Tests for free loopback ports by binding sockets and keeping them open until enough are held or
 * time runs out. A failed bind is followed by a pause, through the caller's wait or a plain sleep,
 * while a successful one leads straight to the next try. On every outcome the sockets are closed
 * before the counters are written, so the time reported includes the closing.
 */
#include "platform/LoopbackPorts.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kNeededPorts = 50;
constexpr long long kGiveUpMs = 180000;

int BindLoopbackSocket()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    sockaddr_in address{};
    // The port stays 0 from the initialisation, which lets the kernel choose a free one.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0
        || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int MakesureEnoughTcpPort(unsigned* usedMs, unsigned* failedCount, unsigned* successCount, const TPortCheckWait& wait)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<int> held;
    unsigned failed = 0;
    unsigned success = 0;
    // Stays 1 when the loop ends through the time limit.
    int result = 1;
    for (;;) {
        int fd = BindLoopbackSocket();
        if (fd < 0) {
            ++failed;
        } else {
            ++success;
            // Kept open so that the next bind has to find another port; closing it here would let
            // one port serve all tries.
            held.push_back(fd);
        }
        if (held.size() >= kNeededPorts) {
            result = 0;
            break;
        }
        if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() > kGiveUpMs)
            break;
        if (fd >= 0)
            continue;
        if (!wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (!wait(1)) {
            result = 2;
            break;
        }
    }
    for (int fd : held)
        close(fd);
    *usedMs = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    *failedCount = failed;
    *successCount = success;
    return result;
}

} // namespace platform
