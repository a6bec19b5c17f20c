// Media server benchmark: one 64 MiB item served by libmediavault's local server and by nginx
// (Debian's nginx-light, started here on another loopback port over the same file), loaded by
// the same client threads. Every request opens its own connection, as the player's do. Our server
// serves the item twice: as a whole file at offset 0 and as a member inside a container (between
// other bytes), as it serves a book's media. A failed or short answer counts as a failure, never as
// bytes delivered; the bench exits non-zero when any request failed.
#include "bench/BenchNginx.h"
#include "bench/BenchReport.h"
#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/server/ZAVWebServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const size_t kItemSize = 64u << 20;
const size_t kRangeSize = 512u << 10;
const int kParallel = 10;
const int kFullWaves = 4;

// Command line: --rounds N (measurement rounds, default 5), --range-seconds S (default 2),
// --nginx-workers N (default: one per CPU, as nginx's "auto"), --only ours|nginx (load one
// server only, e.g. under a profiler).
struct BenchOptions {
    int rounds = 5;
    double rangeSeconds = 2.0;
    int nginxWorkers = int(std::thread::hardware_concurrency());
    bool ours = true;
    bool nginx = true;
};

bool parseOptions(int argc, char** argv, BenchOptions& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--rounds")
            options.rounds = std::max(1, std::atoi(value.c_str()));
        else if (name == "--range-seconds")
            options.rangeSeconds = std::max(0.1, std::atof(value.c_str()));
        else if (name == "--nginx-workers")
            options.nginxWorkers = std::max(1, std::atoi(value.c_str()));
        else if (name == "--only" && (value == "ours" || value == "nginx"))
            options.ours = !(options.nginx = value == "nginx");
        else
            return false;
    }
    return argc % 2 == 1;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One GET on a new connection; true when the answer has the expected status and exactly the
// expected bytes of the item.
bool fetch(int port, const std::string& path, const std::string& data, size_t first, size_t count, bool ranged,
           std::vector<char>& buffer)
{
    const int fd = benchnginx::ConnectTo(port);
    if (fd < 0)
        return false;
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port)
                          + "\r\nConnection: close\r\n";
    if (ranged)
        request += "Range: bytes=" + std::to_string(first) + "-" + std::to_string(first + count - 1) + "\r\n";
    request += "\r\n";
    bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    std::string head;
    size_t body = 0;
    bool inBody = false;
    while (ok) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        size_t at = 0;
        if (!inBody) {
            head.append(buffer.data(), size_t(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            ok = head.compare(9, 3, ranged ? "206" : "200") == 0;
            at = size_t(n) - (head.size() - end - 4);
            inBody = true;
        }
        const size_t got = size_t(n) - at;
        ok = ok && body + got <= count && std::memcmp(buffer.data() + at, data.data() + first + body, got) == 0;
        body += got;
    }
    ::close(fd);
    return ok && body == count;
}

// Aggregate MiB/s of the complete answers of kFullWaves waves of kParallel simultaneous full GETs;
// *failed gets the number of GETs that failed.
double fullThroughput(int port, const std::string& path, const std::string& data, int* failed)
{
    std::atomic<int> failures{0};
    std::atomic<int> complete{0};
    const auto start = Clock::now();
    for (int wave = 0; wave < kFullWaves; ++wave) {
        std::vector<std::thread> clients;
        for (int i = 0; i < kParallel; ++i)
            clients.emplace_back([&] {
                std::vector<char> buffer(256 * 1024);
                if (fetch(port, path, data, 0, data.size(), false, buffer))
                    complete.fetch_add(1);
                else
                    failures.fetch_add(1);
            });
        for (std::thread& client : clients)
            client.join();
    }
    const double seconds = secondsSince(start);
    *failed = failures.load();
    if (*failed)
        std::fprintf(stderr, "%d full GETs failed on port %d\n", *failed, port);
    return complete.load() * double(data.size()) / (1 << 20) / seconds;
}

// Requests/s of kParallel clients each sending 512 KiB range GETs at random block positions.
// *failed gets the number of range GETs that failed.
double rangeRate(int port, const std::string& path, const std::string& data, double duration, long* failed)
{
    std::atomic<long> done{0};
    std::atomic<long> failures{0};
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int i = 0; i < kParallel; ++i)
        clients.emplace_back([&, i] {
            std::mt19937 random(1234u + unsigned(i));
            std::vector<char> buffer(256 * 1024);
            const size_t blocks = data.size() / kRangeSize;
            while (secondsSince(start) < duration) {
                const size_t first = (random() % blocks) * kRangeSize;
                if (fetch(port, path, data, first, kRangeSize, true, buffer))
                    done.fetch_add(1);
                else
                    failures.fetch_add(1);
            }
        });
    for (std::thread& client : clients)
        client.join();
    *failed = failures.load();
    if (*failed)
        std::fprintf(stderr, "%ld range GETs failed on port %d\n", *failed, port);
    return double(done.load()) / secondsSince(start);
}

std::string makeItem(const std::string& path)
{
    std::string data(kItemSize, '\0');
    std::mt19937_64 random(42);
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(&data[i], &value, 8);
    }
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    ::chmod(path.c_str(), 0644);
    return data;
}

// One measured side: its port and item path, and the figures of every round.
struct Side {
    const char* name = "";
    int port = 0;
    std::string path;
    benchreport::TSamples full;
    benchreport::TSamples ranges;
};

void addRound(benchreport::TSamples& samples, double value, long failed)
{
    if (failed > 0)
        samples.Fail(int(failed));
    else
        samples.Add(value);
}

// Rounds rotate which server goes first, so a change of load on the shared machine falls on every
// side alike.
void runRounds(const BenchOptions& options, const std::string& data, std::vector<Side*> sides)
{
    for (int round = 0; round < options.rounds; ++round) {
        std::rotate(sides.begin(), sides.begin() + 1, sides.end());
        for (Side* side : sides) {
            int failed = 0;
            if (side->port > 0) {
                const double value = fullThroughput(side->port, side->path, data, &failed);
                addRound(side->full, value, failed);
            }
        }
        for (Side* side : sides) {
            long failed = 0;
            if (side->port > 0) {
                const double value = rangeRate(side->port, side->path, data, options.rangeSeconds, &failed);
                addRound(side->ranges, value, failed);
            }
        }
    }
}

// A container holding the item as a member between other bytes; the member's offset.
uint64_t makeContainer(const std::string& path, const std::string& data)
{
    const std::string before(1 << 20, 'h');
    const std::string after(4096, 't');
    std::ofstream out(path, std::ios::binary);
    out.write(before.data(), std::streamsize(before.size()));
    out.write(data.data(), std::streamsize(data.size()));
    out.write(after.data(), std::streamsize(after.size()));
    return before.size();
}

} // namespace

int main(int argc, char** argv)
{
    BenchOptions options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: mediavault_bench [--rounds N] [--range-seconds S] "
                             "[--nginx-workers N] [--only ours|nginx]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/mediavault-bench-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return 1;
    ::chmod(folder.c_str(), 0755);
    const std::string itemPath = folder + "/item.mp4";
    const std::string data = makeItem(itemPath);
    zavSetLogFile("/dev/null");

    const std::string containerPath = folder + "/book.container";
    const uint64_t memberOffset = makeContainer(containerPath, data);
    benchreport::TReport report("mediavault_bench");

    ZAVWebServer server(10);
    PieceInfo piece;
    piece.containerPath = itemPath;
    piece.length = data.size();
    piece.mediaType = "mp4";
    PieceInfo member = piece;
    member.containerPath = containerPath;
    member.offset = memberOffset;
    server.setServeItems({piece, member});
    std::vector<StreamEntry> streams;
    server.getStreamInfos(streams);
    Side ours;
    ours.name = "libmediavault, whole file";
    Side ourMember;
    ourMember.name = "libmediavault, member in a container";
    Side nginxSide;
    nginxSide.name = "nginx";
    if (!server.isStarted() || streams.size() < 2) {
        report.Invalid("media server", "the media server did not start or did not list both items");
        options.ours = false;
    }
    if (options.ours) {
        ours.port = ourMember.port = server.port();
        ours.path = streams[0].url.substr(streams[0].url.find('/', 7));
        ourMember.path = streams[1].url.substr(streams[1].url.find('/', 7));
    }
    const int nginxPort = benchnginx::FreePort();
    const pid_t nginx = options.nginx ? benchnginx::Start(folder, nginxPort, options.nginxWorkers) : -1;
    if (options.nginx && nginx < 0)
        report.Invalid("nginx", "nginx could not be started (install nginx-light: scripts/install-deps.sh)");
    if (nginx > 0) {
        nginxSide.port = nginxPort;
        nginxSide.path = "/item.mp4";
    }
    runRounds(options, data, {&ours, &ourMember, &nginxSide});

    std::printf("item: %zu MiB, %d parallel clients in one process, one connection per request "
                "(Connection: close to both), %u CPUs\n",
                kItemSize >> 20, kParallel, std::thread::hardware_concurrency());
    std::printf("libmediavault: 10 consumer threads; nginx: %d worker processes, sendfile on, tcp_nopush on\n",
                options.nginxWorkers);
    std::printf("%d rotated rounds (%d waves of full GETs, %.1f s of ranges per round)\n", options.rounds, kFullWaves,
                options.rangeSeconds);
    for (const Side* side : {&ours, &ourMember}) {
        if (side->port <= 0 || nginxSide.port <= 0) {
            if (side->port > 0) {
                report.Value(std::string("full GETs, aggregate, ") + side->name, "MiB/s", side->full);
                report.Value(std::string("512 KiB range GETs, ") + side->name, "req/s", side->ranges);
            }
            continue;
        }
        report.Compare(std::string("full GETs, aggregate, ") + side->name, "MiB/s", "nginx", side->full,
                       nginxSide.full);
        report.Compare(std::string("512 KiB range GETs, ") + side->name, "req/s", "nginx", side->ranges,
                       nginxSide.ranges);
    }
    if (!options.ours && nginxSide.port > 0) {
        report.Value("full GETs, aggregate, nginx", "MiB/s", nginxSide.full);
        report.Value("512 KiB range GETs, nginx", "req/s", nginxSide.ranges);
    }

    benchnginx::Stop(nginx, folder);
    server.stop();
    std::remove(itemPath.c_str());
    std::remove(containerPath.c_str());
    ::rmdir(folder.c_str());
    return report.Finish();
}
