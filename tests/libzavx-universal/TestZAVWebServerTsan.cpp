// Built with ThreadSanitizer: the server is stopped and destroyed while clients keep
// requesting and the calling thread keeps replacing the served items.
#include "libzavx-universal/server/ZAVWebServer.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"
#include "tests/libzavx-universal/WebServerTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Port and path change together under the lock, so a client never pairs the port of one publish
// with the path of another. The clients are joined before their Target goes out of scope.
struct Target {
    std::mutex lock;
    int port = 0;
    std::string path;
};

void clientLoop(Target& target, const std::atomic<bool>& go, std::atomic<int>& answered)
{
    while (go.load()) {
        int port;
        std::string path;
        {
            // Copied out so that the lock is free again before the request; a slow exchange would
            // otherwise hold up publish.
            std::lock_guard<std::mutex> lock(target.lock);
            port = target.port;
            path = target.path;
        }
        const mvtest::HttpAnswer answer = mvtest::Exchange(
            port, mvtest::GetRequest(path, port, "Range: bytes=1000-70000\r\n"));
        if (answer.status == 206)
            answered.fetch_add(1);
    }
}

void publish(ZAVWebServer& server, Target& target)
{
    // The list is fetched before the lock is taken, so clients do not wait for it; an empty list
    // gives the path "/".
    std::vector<StreamEntry> streams;
    server.getStreamInfos(streams);
    std::lock_guard<std::mutex> lock(target.lock);
    target.port = server.port();
    target.path = streams.empty() ? std::string("/") : mvtest::TargetOf(streams.front().url);
}

// Waits until the clients got count more answers (or the server plainly answers none).
void awaitAnswers(const std::atomic<int>& answered, int count)
{
    const int goal = answered.load() + count;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answered.load() < goal && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
}

TEST(ZAVWebServerTsan, StopAndDestroyUnderLoadAreClean)
{
    mvtest::LogCapture log;
    const std::string container = mvtest::TempDir() + "/tsan-" + std::to_string(getpid()) + ".zav";
    mvtest::WriteBytes(container, std::string(512 * 1024, 'm'));
    const PieceInfo piece = mvtest::ContainerPiece(container, "mp3", 4096, 400 * 1024);

    for (int cycle = 0; cycle < 4; ++cycle) {
        auto server = std::make_unique<ZAVWebServer>(10);
        Target target;
        server->setServeItems({piece});
        // Checked before any client thread exists: a failed ASSERT leaves the test at once, and
        // destroying a joinable std::thread ends the process.
        ASSERT_TRUE(server->isStarted());
        publish(*server, target);

        std::atomic<bool> go{true};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 8; ++i)
            clients.emplace_back(clientLoop, std::ref(target), std::cref(go), std::ref(answered));
        for (int code = 0; code < 10; ++code) {
            awaitAnswers(answered, 3);
            server->setServeItems({piece});
            server->addServeItem(piece);
            publish(*server, target);
        }
        EXPECT_GT(answered.load(), 0);
        // Cycles 1 and 3 stop the server first; cycles 0 and 2 leave the whole shutdown to the
        // destructor.
        if (cycle % 2)
            server->stop();
        server.reset();
        // Cleared only after the server is gone, so the clients keep requesting all through its
        // shutdown.
        go.store(false);
        for (std::thread& client : clients)
            client.join();
    }
    std::remove(container.c_str());
}

} // namespace
