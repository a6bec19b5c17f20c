// The local media server over real loopback sockets, with raw requests and with curl.
#include "libzavx-universal/server/ZAVBuiltInClip.h"
#include "libzavx-universal/server/ZAVWebServer.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"
#include "tests/libzavx-universal/WebServerTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>

// POSIX leaves it to the program to declare this; it hands the test's environment on to the curl
// processes.
extern char** environ;

namespace {

// The item starts away from the front of the file, so an answer that forgets the offset has the
// wrong bytes.
const uint64_t kItemOffset = 1000;
// 2 MiB and 17 bytes is 2097169, an odd length, so copying in even-sized blocks has to end with a
// short one.
const uint64_t kItemLength = 2 * 1024 * 1024 + 17;

// i * 7 alone would repeat every 256 bytes. The slow second term shifts each block, so byte 0 is 0
// while byte 256 is 1, and data sent from a wrong place is noticed.
std::string patternBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Each test starts with a running server that offers one mp3 item cut from the middle of a pattern
// file. serve() swaps the items and remembers the new target in m_target, which get() and url()
// then use. Expected bodies come from m_bytes through media().
class ZAVWebServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_container = mvtest::TempDir() + "/web-server-" + std::to_string(getpid()) + ".zav";
        m_bytes = patternBytes(kItemOffset + kItemLength + 500);
        mvtest::WriteBytes(m_container, m_bytes);
        // There is no separate start call: handing over items starts the server, and the port is
        // known afterwards.
        serve({mediaPiece()});
        ASSERT_TRUE(m_server.isStarted());
        ASSERT_GT(m_server.port(), 0);
    }
    void TearDown() override
    {
        m_server.stop();
        std::remove(m_container.c_str());
    }

    PieceInfo mediaPiece(const std::string& type = "mp3", uint64_t length = kItemLength) const
    {
        return mvtest::ContainerPiece(m_container, type, kItemOffset, length);
    }

    // Serves the pieces and returns the target of the first stream.
    std::string serve(const std::vector<PieceInfo>& pieces)
    {
        // The streams have to be asked for after the items are set, because every set gives new
        // names and the old target stops working. An empty list leaves the target empty.
        m_server.setServeItems(pieces);
        std::vector<StreamEntry> streams;
        m_server.getStreamInfos(streams);
        m_target = streams.empty() ? std::string() : mvtest::TargetOf(streams.front().url);
        return m_target;
    }

    // Positions count from the start of the item, as in a Range header, not from the start of the
    // container.
    std::string media(uint64_t first, uint64_t count) const { return m_bytes.substr(kItemOffset + first, count); }
    mvtest::HttpAnswer get(const std::string& extra = "") const
    {
        return mvtest::Exchange(port(), mvtest::GetRequest(m_target, port(), extra));
    }
    int port() const { return m_server.port(); }
    std::string url() const { return "http://localhost:" + std::to_string(port()) + m_target; }

    // Declared before the server and so destroyed after it: the log capture is still there while
    // the server shuts down.
    mvtest::LogCapture m_log;
    std::string m_container;
    std::string m_bytes;
    std::string m_target;
    ZAVWebServer m_server;
};

TEST_F(ZAVWebServerTest, AnswersWholeItemsAndByteRanges)
{
    const uint64_t L = kItemLength;
    struct Case {
        std::string range;
        int status;
        uint64_t first;
        uint64_t count;
    };
    // Ends are inclusive, so 1000-1999 is 1000 bytes. "-500" means the last 500, starting at L -
    // 500 = 2096669. An end past the item is clipped, a start at L is out of range and gives 416,
    // and a header that cannot be parsed is ignored and gives the whole item.
    const Case cases[] = {
        {"", 200, 0, L},
        {"Range: bytes=0-0\r\n", 206, 0, 1},
        {"Range: bytes=1000-1999\r\n", 206, 1000, 1000},
        {"Range: bytes=" + std::to_string(L - 1) + "-" + std::to_string(L - 1) + "\r\n", 206, L - 1, 1},
        {"Range: bytes=100-\r\n", 206, 100, L - 100},
        {"Range: bytes=-500\r\n", 206, L - 500, 500},
        {"Range: bytes=0-" + std::to_string(L + 50) + "\r\n", 206, 0, L},
        {"Range: bytes=" + std::to_string(L) + "-\r\n", 416, 0, 0},
        {"Range: bytes=junk\r\n", 200, 0, L},
    };
    for (const Case& c : cases) {
        mvtest::HttpAnswer answer = get(c.range);
        ASSERT_EQ(answer.status, c.status) << c.range;
        EXPECT_EQ(answer.headers["connection"], "close");
        EXPECT_EQ(answer.headers["accept-ranges"], "bytes");
        EXPECT_EQ(answer.headers["content-length"], std::to_string(c.count)) << c.range;
        if (c.status == 416) {
            EXPECT_EQ(answer.headers["content-range"], "bytes */" + std::to_string(L));
            EXPECT_TRUE(answer.body.empty());
            continue;
        }
        EXPECT_EQ(answer.headers["content-type"], "audio/mpeg");
        EXPECT_EQ(answer.headers["cache-control"], "no-cache");
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
        EXPECT_TRUE(answer.body == media(c.first, c.count)) << c.range;
        // The header names the last byte, not the one after it: first 1000 and count 1000 end at
        // 1999.
        if (c.status == 206)
            EXPECT_EQ(answer.headers["content-range"], "bytes " + std::to_string(c.first) + "-"
                                                           + std::to_string(c.first + c.count - 1) + "/"
                                                           + std::to_string(L));
        else
            EXPECT_EQ(answer.headers.count("content-range"), 0u);
    }
}

TEST_F(ZAVWebServerTest, RefusesOtherMethodsUrlsAndHosts)
{
    const std::string host = "Host: localhost:" + std::to_string(port()) + "\r\n";
    struct Case {
        std::string request;
        int status;
    };
    // A well-formed request for something not offered gets 404, which includes POST and HEAD on
    // the real target. A missing Host, one that names another host or port, or a second blank in
    // the request line gets 400. The 9000 bytes of filler push the head over the size limit and
    // get 431.
    const Case cases[] = {
        {mvtest::GetRequest(m_target, port(), "", "POST"), 404},
        {mvtest::GetRequest(m_target, port(), "", "HEAD"), 404},
        {mvtest::GetRequest("/nosuchname.mp3", port()), 404},
        {mvtest::GetRequest(m_target + "?x=1", port()), 404},
        {mvtest::GetRequest("/" + m_target, port()), 404},
        {"GET " + m_target + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port()) + "\r\n\r\n", 400},
        {"GET " + m_target + " HTTP/1.1\r\nHost: localhost:1\r\n\r\n", 400},
        {"GET " + m_target + " HTTP/1.1\r\n\r\n", 400},
        {"GET  " + m_target + " HTTP/1.1\r\n" + host + "\r\n", 400},
        {"GET " + m_target + " HTTP/1.1\r\n" + host + "X-Filler: " + std::string(9000, 'a') + "\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        mvtest::HttpAnswer answer = mvtest::Exchange(port(), c.request);
        EXPECT_EQ(answer.status, c.status) << c.request.substr(0, 80);
        EXPECT_EQ(answer.headers["content-length"], "0");
        EXPECT_TRUE(answer.body.empty());
    }
    // A peer that sends nothing and hangs up gets no answer, and the server goes on.
    const int fd = mvtest::ConnectLoopback(port());
    ::shutdown(fd, SHUT_WR);
    // Only the sending side was shut down, so this read can still see the server close the
    // connection without having sent a byte.
    EXPECT_EQ(mvtest::ReceiveAll(fd), "");
    ::close(fd);
    EXPECT_EQ(get().status, 200);
}

TEST_F(ZAVWebServerTest, ServesOnIpv6LoopbackAndPercentEncodedNames)
{
    // The last argument makes the client connect over IPv6.
    const mvtest::HttpAnswer v6 = mvtest::Exchange(port(), mvtest::GetRequest(m_target, port(), "Range: bytes=0-9\r\n"),
                                                   true);
    EXPECT_EQ(v6.status, 206);
    EXPECT_EQ(v6.body, media(0, 10));
    // Room for the percent sign, two hex digits and the closing zero.
    char encoded[4];
    std::snprintf(encoded, sizeof(encoded), "%%%02X", static_cast<unsigned char>(m_target[1]));
    // Only the first character after the slash is encoded: "/A..." becomes "/%41...". The name is
    // found only if the server decodes the target before looking it up.
    const std::string target = "/" + std::string(encoded) + m_target.substr(2);
    const mvtest::HttpAnswer answer = mvtest::Exchange(port(),
                                                       mvtest::GetRequest(target, port(), "Range: bytes=-3\r\n"));
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.body, media(kItemLength - 3, 3));
}

TEST_F(ZAVWebServerTest, ServesTheBuiltInClipFromMemory)
{
    PieceInfo builtIn;
    builtIn.builtIn = true;
    serve({builtIn});
    const std::string clip(reinterpret_cast<const char*>(builtInClipData()), kBuiltInClipLength);
    // An open range near the end: 845 bytes, from 84000 to the last byte, 84844.
    mvtest::HttpAnswer answer = get("Range: bytes=84000-\r\n");
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.headers["content-range"], "bytes 84000-84844/84845");
    EXPECT_TRUE(answer.body == clip.substr(84000));
    answer = get("Range: bytes=0-0\r\n");
    EXPECT_EQ(answer.headers["content-range"], "bytes 0-0/84845");
    EXPECT_EQ(answer.body, clip.substr(0, 1));
    answer = get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == clip);
}

TEST_F(ZAVWebServerTest, EmptyItemHasNoBodyAndNoRange)
{
    serve({mediaPiece("mp4", 0)});
    mvtest::HttpAnswer answer = get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["content-length"], "0");
    EXPECT_EQ(answer.headers["content-type"], "video/mp4");
    EXPECT_TRUE(answer.body.empty());
    // Even the range 0-0 asks for a byte that an empty item does not have, hence 416 with a total
    // of 0.
    answer = get("Range: bytes=0-0\r\n");
    EXPECT_EQ(answer.status, 416);
    EXPECT_EQ(answer.headers["content-range"], "bytes */0");
}

TEST_F(ZAVWebServerTest, NewCodeRetiresOldUrlsAndReportsTheRealPort)
{
    const std::string old = m_target;
    std::vector<StreamEntry> streams;
    m_server.getStreamInfos(streams);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].url, "http://localhost:" + std::to_string(port()) + old);
    EXPECT_EQ(streams[0].mediaType, "mp3");
    EXPECT_EQ(streams[0].size, kItemLength);

    // The same piece again still gives a new name, so the old URL has to fail while the bytes stay
    // the same.
    serve({mediaPiece()});
    EXPECT_NE(m_target, old);
    EXPECT_EQ(mvtest::Exchange(port(), mvtest::GetRequest(old, port())).status, 404);
    EXPECT_EQ(get("Range: bytes=5-9\r\n").body, media(5, 5));
}

TEST_F(ZAVWebServerTest, TwentyParallelCurlsGetTheWholeItem)
{
    const std::string folder = mvtest::TempDir();
    std::vector<pid_t> pids;
    std::vector<std::string> outputs;
    // Twice as many clients as the server has consumers, so some have to wait for a free one. All
    // are started before the first is waited for, which makes them overlap.
    for (int i = 0; i < 20; ++i) {
        outputs.push_back(folder + "/curl-" + std::to_string(i) + ".out");
        const std::string address = url();
        // The pointers into address and outputs.back() are needed only until the spawn, before
        // either string goes away or moves. The noproxy option keeps proxy settings in the
        // environment from diverting the loopback request.
        const char* argv[] = {"curl", "-sS", "--noproxy", "*", "-o", outputs.back().c_str(), address.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        // Every child is waited for before its output is read, so no file is compared while curl
        // still writes it.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string expected = media(0, kItemLength);
    for (const std::string& output : outputs) {
        EXPECT_TRUE(mvtest::ReadText(output) == expected) << output;
        std::remove(output.c_str());
    }
}

// Ten consumers held by clients that never send a request are freed by the receive time-out,
// so an eleventh request is still answered.
TEST_F(ZAVWebServerTest, SilentConnectionsDoNotStopAnEleventhRequest)
{
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(mvtest::ConnectLoopback(port()));
        ASSERT_GE(silent.back(), 0);
    }
    // Sent while ten connections are open and silent, so the answer must not depend on those
    // clients doing anything.
    const mvtest::HttpAnswer answer = get("Range: bytes=0-99\r\n");
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.body, media(0, 100));
    for (int fd : silent) {
        EXPECT_EQ(mvtest::ReceiveAll(fd), "") << "a silent client is closed without an answer";
        ::close(fd);
    }
}

// A socket whose receive buffer is tiny, so the server blocks mid-body.
int slowReader(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The size goes in before connect, because the receive window agreed on in the handshake
    // depends on it.
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // A failed connect gives -1 with the socket already closed. Otherwise the caller owns the
        // descriptor and closes it.
        return -1;
    }
    return fd;
}

TEST_F(ZAVWebServerTest, ClientClosingMidBodyLeavesTheServerRunning)
{
    // A body larger than any send buffer the kernel may grow for the server (4 MiB at most by
    // default), so that every close comes while the server still has the body to send.
    const uint64_t bigLength = 16 * 1024 * 1024;
    const std::string big = mvtest::TempDir() + "/web-server-big-" + std::to_string(getpid()) + ".zav";
    mvtest::WriteBytes(big, patternBytes(kItemOffset + bigLength));
    serve({mvtest::ContainerPiece(big, "mp3", kItemOffset, bigLength)});
    for (int round = 0; round < 10; ++round) {
        const int fd = slowReader(port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(mvtest::SendText(fd, mvtest::GetRequest(m_target, port())));
        char buffer[1000];
        // MSG_WAITALL holds out for the full 1000 bytes, so the answer is under way when the
        // client closes.
        ASSERT_GT(::recv(fd, buffer, sizeof(buffer), MSG_WAITALL), 0);
        // Odd rounds close with nothing left unread, so the server's next sends meet a closed
        // peer (EPIPE) rather than a reset.
        if (round % 2)
            while (::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
            }
        ::close(fd);
    }
    // The big file repeats the pattern of m_bytes at the same offset, so media() gives the right
    // bytes for it too.
    EXPECT_EQ(get("Range: bytes=10-19\r\n").body, media(10, 10));
    // The server's thread of a closed client may meet the closed peer only after the next answer.
    EXPECT_TRUE(m_log.ContainsWithin("sendToClient returned", 10000));
    std::remove(big.c_str());
}

// Stop ends every thread at once, even with a silent client and a client that reads nothing.
TEST_F(ZAVWebServerTest, StopEndsPromptlyWithClientsConnected)
{
    const int silent = mvtest::ConnectLoopback(port());
    const int stalled = slowReader(port());
    ASSERT_TRUE(mvtest::SendText(stalled, mvtest::GetRequest(m_target, port())));
    char byte;
    // One byte of the answer proves that a server thread is already sending to this client before
    // stop is called.
    ASSERT_EQ(::recv(stalled, &byte, 1, 0), 1);
    const auto begin = std::chrono::steady_clock::now();
    m_server.stop();
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2500);
    EXPECT_FALSE(m_server.isStarted());
    EXPECT_LT(mvtest::ConnectLoopback(port()), 0) << "the listener is closed";
    ::close(silent);
    ::close(stalled);
    // The restart gives the item a new name, and serve() picks it up for the request below.
    serve({mediaPiece()});
    EXPECT_TRUE(m_server.isStarted()) << "the next code starts it again";
    EXPECT_EQ(get("Range: bytes=0-4\r\n").body, media(0, 5));
}

TEST_F(ZAVWebServerTest, ItemWhoseContainerCannotBeOpenedAnswers404)
{
    PieceInfo missing = mediaPiece();
    missing.containerPath = m_container + ".gone";
    serve({missing});
    // An item without a file is listed with a URL like any other, but asking for it gives 404.
    EXPECT_EQ(get().status, 404);
}

// The item reads the file it opened: a container swapped on disk afterwards is not served.
TEST_F(ZAVWebServerTest, ServesTheFileOpenedForTheItem)
{
    const std::string moved = m_container + ".old";
    // A rename keeps the file itself, so a descriptor opened earlier still reads the old bytes.
    // The new file has the same size, so only its content, all Z, would give a reopened path away.
    ASSERT_EQ(std::rename(m_container.c_str(), moved.c_str()), 0);
    mvtest::WriteBytes(m_container, std::string(m_bytes.size(), 'Z'));
    EXPECT_EQ(get("Range: bytes=0-9\r\n").body, media(0, 10));
    std::remove(moved.c_str());
}

// A container attached as an open stream has no path: its items read a descriptor of their own.
TEST_F(ZAVWebServerTest, ServesAContainerGivenAsAnOpenFile)
{
    FILE* stream = std::fopen(m_container.c_str(), "rb");
    ASSERT_TRUE(stream);
    PieceInfo piece = mediaPiece();
    int error = 0;
    // The piece carries a descriptor of its own, and path and stream are both gone before it is
    // served, so nothing else is left to read from.
    piece.file = ZAVItemFile::duplicate(fileno(stream), error);
    piece.containerPath.clear();
    std::fclose(stream);
    serve({piece});
    EXPECT_EQ(get("Range: bytes=-7\r\n").body, media(kItemLength - 7, 7));
}

} // namespace

namespace {

int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Raises the soft descriptor limit as far as wanted (within the hard one); the new soft limit.
rlim_t raiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted) {
        // A process may raise its soft limit only up to the hard one. The raised limit stays in
        // force after the test.
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

} // namespace

// Connections that send nothing, and connections that send their head a byte at a time, are
// read by the master only: a normal client beside them is answered at once.
TEST_F(ZAVWebServerTest, IdleAndTricklingConnectionsLeaveNormalClientsServed)
{
    const rlim_t limit = raiseDescriptorLimit(4096);
    // Both ends of a connection are in this process, so each client costs two descriptors. 300 are
    // kept back for other uses and 300 pairs for the trickling clients: a limit of 1024 leaves
    // (1024 - 300) / 2 - 300 = 62 idle ones, and 4096 would allow 1598, cut to 1100.
    const size_t idleCount = std::min<size_t>(1100, (limit - 300) / 2 - 300);
    std::vector<int> idle;
    for (size_t i = 0; i < idleCount; ++i) {
        idle.push_back(mvtest::ConnectLoopback(port()));
        ASSERT_GE(idle.back(), 0) << i;
    }
    std::vector<int> trickling;
    for (int i = 0; i < 300; ++i) {
        trickling.push_back(mvtest::ConnectLoopback(port()));
        ASSERT_GE(trickling.back(), 0) << i;
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string head = mvtest::GetRequest(m_target, port());
        for (size_t at = 0; at < head.size() && !done.load(); ++at) {
            // The server may have closed a connection by now. MSG_NOSIGNAL turns the SIGPIPE that
            // would end the test process into an error, and MSG_DONTWAIT keeps one full socket
            // from holding up the others.
            for (int fd : trickling)
                ::send(fd, &head[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            // About 200 ms pass between bytes, in slices of 20 ms so that the thread notices the
            // end of the test soon.
            for (int wait = 0; wait < 10 && !done.load(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int i = 0; i < 7; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const mvtest::HttpAnswer answer = get("Range: bytes=0-99\r\n");
        EXPECT_EQ(answer.status, 206) << i;
        EXPECT_EQ(answer.body, media(0, 100)) << i;
        EXPECT_LT(elapsedMs(begin), 1500) << i;
    }
    done.store(true);
    // Joined before the sockets are closed, or the thread could write to a number that has since
    // been given to another descriptor.
    trickle.join();
    for (int fd : trickling)
        ::close(fd);
    for (int fd : idle)
        ::close(fd);
}

// Clients that take a few bytes now and then lose their answers by its deadline, so ten of
// them hold the ten consumers only for a bounded time.
TEST_F(ZAVWebServerTest, SlowReadersAreCutAtTheirAnswersDeadline)
{
    // Larger than the socket buffers can take, so every send to a slow reader waits.
    const uint64_t length = 24u << 20;
    const std::string path = m_container + ".large";
    mvtest::WriteBytes(path, patternBytes(length));
    ZAVServerTiming timing;
    timing.sendGraceMs = 300;
    // The share for the length is 24 MiB at 16 MiB per second, 1.5 s; with the grace of 0.3 s that
    // makes the 1.8 s.
    timing.floorBytesPerSecond = 16u << 20; // the item's deadline: about 1.8 s
    // A server of its own, because the short timing is given at construction. Its ten consumers
    // match the ten slow readers below.
    ZAVWebServer server(10, timing);
    server.setServeItems({mvtest::ContainerPiece(path, "mp3", 0, length)});
    std::vector<StreamEntry> streams;
    server.getStreamInfos(streams);
    ASSERT_EQ(streams.size(), 1u);
    const std::string target = mvtest::TargetOf(streams[0].url);
    std::vector<int> slow;
    for (int i = 0; i < 10; ++i) {
        slow.push_back(slowReader(server.port()));
        ASSERT_TRUE(mvtest::SendText(slow.back(), mvtest::GetRequest(target, server.port())));
    }
    std::atomic<bool> done{false};
    // Sized before the thread starts, written only by that thread and read only after the join, so
    // it needs no lock.
    std::vector<size_t> taken(slow.size(), 0);
    std::thread reader([&] {
        char buffer[64];
        while (!done.load()) {
            for (size_t i = 0; i < slow.size(); ++i) {
                // At most 64 bytes per round of 50 ms, about 1.3 kB a second. The reader keeps
                // making progress, so a limit on silence alone would not end the answer; the
                // overall deadline has to.
                const ssize_t n = ::recv(slow[i], buffer, sizeof(buffer), MSG_DONTWAIT);
                taken[i] += n > 0 ? size_t(n) : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto begin = std::chrono::steady_clock::now();
    const mvtest::HttpAnswer answer = mvtest::Exchange(
        server.port(), mvtest::GetRequest(target, server.port(), "Range: bytes=0-9\r\n"));
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.body, patternBytes(10));
    // This client has to wait until a deadline frees a consumer, so the bound lies well above 1.8
    // s.
    EXPECT_LT(elapsedMs(begin), 6000);
    done.store(true);
    reader.join();
    for (size_t i = 0; i < slow.size(); ++i) {
        // Having taken less than the item's length shows that the slow client was cut off, not
        // served to the end.
        EXPECT_LT(taken[i], length) << i;
        ::close(slow[i]);
    }
    EXPECT_TRUE(m_log.Contains("sendToClient returned: -110")) << "ETIMEDOUT";
    server.stop();
    std::remove(path.c_str());
}

// Without descriptors left, accepting pauses rather than spinning; it resumes once there are.
TEST_F(ZAVWebServerTest, OutOfDescriptorsPausesAcceptingWithoutSpinning)
{
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Everything the window needs is made before the descriptors run out: a sanitizer's type
    // check of a first member call opens a pipe, and would fail on its own then.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port()));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowered so that filling the table takes few opens. Only the soft limit changes, which is why
    // the saved value can be put back later.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    // Opens until the first failure, when the process has no descriptor left for the server to
    // accept with.
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
        filler.push_back(fd);
    // These connects succeed without an accept, since the kernel completes the handshake and
    // queues the connection on the listener. They need no new descriptor because the sockets exist
    // already.
    for (int fd : clients)
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    timespec before{}, after{};
    // This clock adds up the CPU time of all threads, so a server thread that retried without
    // pausing would show up as about 1000 ms.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the window the CPU time is taken over
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // The nanosecond part may be negative and still comes out right: from 1.9 s to 2.1 s is 1000 -
    // 800 = 200 ms.
    const int64_t cpuMs = (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
    for (int fd : filler)
        ::close(fd);
    // Descriptors and limit are given back before the checks, so that a failing one does not leave
    // later tests short of them.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LT(cpuMs, 250) << "CPU milliseconds in one second without descriptors";
    EXPECT_TRUE(m_log.Contains("accept socket error: Too many open files, accepting pauses for 100 ms\n"));

    for (int fd : clients) {
        // The connections stayed in the queue during the pause, so the same sockets get their
        // answers once accepting resumes.
        ASSERT_TRUE(mvtest::SendText(fd, mvtest::GetRequest(m_target, port(), "Range: bytes=0-4\r\n")));
        EXPECT_EQ(mvtest::ParseAnswer(mvtest::ReceiveAll(fd)).body, media(0, 5));
        ::close(fd);
    }
}
