#pragma once

#include "libzavx-universal/server/ZAVLoopbackListener.h"
#include "libzavx-universal/server/ZAVServeItemList.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZAVConnectionIntake;
class ZAVConsumerWait;
class ZAVHttpConnection;
struct ZAVByteRange;

// The server's time limits. A request head must be complete within headDeadlineMs of its
// connection's accept. An answer of N bytes must be taken within sendGraceMs plus the time
// N bytes take at floorBytesPerSecond, so a client reading slower than that cannot hold a
// consumer for ever.
struct ZAVServerTiming {
    int headDeadlineMs = 3000;
    int sendGraceMs = 10000;
    uint64_t floorBytesPerSecond = 64 * 1024;
};

// libmediavault's HTTP/1.1 server for the media of the last handled code: GET with one byte
// range, loopback only, port chosen by the system, one request per connection. Consumer
// threads accept connections and answer those whose request head comes at once; the master
// thread reads the heads of the others, each within its deadline, and queues them complete
// for the consumers; it also ends the threads on stop. Items are changed by the library's calling thread; nothing
// else of the library is touched by the server threads.
class ZAVWebServer
{
public:
    using MediaServeItem = ::MediaServeItem;

    explicit ZAVWebServer(int consumerCount = 10, const ZAVServerTiming& timing = ZAVServerTiming());
    // Stops the server first.
    ~ZAVWebServer();
    ZAVWebServer(const ZAVWebServer&) = delete;
    ZAVWebServer& operator=(const ZAVWebServer&) = delete;

    // Opens the listeners and starts the threads; true when it runs (also when it already did).
    // A failure sets the last error 1280 or 1281.
    bool start();
    // Ends and joins every thread and closes the listeners and every waiting connection.
    void stop();
    bool isStarted() const { return m_started.load(); }
    // The listening port; 0 before the first successful start.
    int port() const { return m_port.load(); }
    const std::string& baseUrl() const { return m_baseUrl; }

    // Replaces the served items by those of a code's pieces and starts the server when it
    // is not running (a failed start is tried again with the next code).
    void setServeItems(const std::vector<PieceInfo>& pieces);
    // Adds the code's page image (serve kind 1).
    void addServeItem(const PieceInfo& piece);
    // Stream records of the served items, page image left out.
    void getStreamInfos(std::vector<StreamEntry>& out) const;
    // The page image's record; false (out unchanged) when there is none.
    bool getHotAreaImageInfo(StreamEntry& out) const;

private:
    struct Request {
        int fd = -1;
        std::string head;
    };

    void masterThreadEntry();
    void consumerThreadEntry(ZAVConsumerWait* wait);
    bool readFirstHead(int fd, Request& request);
    void answer(const Request& request, std::vector<char>& buffer);
    void queueRequest(int fd, std::string head);
    bool takeRequest(Request& request);
    void handleRequest(ZAVHttpConnection& connection, const std::string& head, std::vector<char>& buffer);
    void answerItem(ZAVHttpConnection& connection, const MediaServeItem& item, const ZAVByteRange& range,
                    std::vector<char>& buffer);
    bool sendResponseHead(ZAVHttpConnection& connection, const MediaServeItem& item, const ZAVByteRange& range);
    void sendResponseBody(ZAVHttpConnection& connection, const MediaServeItem& item, const ZAVByteRange& range,
                          std::vector<char>& buffer);
    void sendStatus(ZAVHttpConnection& connection, const std::string& status);
    std::string urlPrefix() const;
    bool openEvents();
    bool startThreads();

    const std::string m_baseUrl = "http://localhost:";
    const int m_consumerCount;
    const ZAVServerTiming m_timing;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_port{0};
    ZAVLoopbackListener m_listener;
    int m_wakePipe[2] = {-1, -1}; // readable once stop begins

    int m_requestEvent = -1; // one count per queued request
    std::unique_ptr<ZAVConnectionIntake> m_intake;
    std::vector<std::unique_ptr<ZAVConsumerWait>> m_waits; // one per consumer

    std::mutex m_queueLock;
    std::deque<Request> m_queue; // complete requests from the master

    std::thread m_masterThread;
    std::vector<std::thread> m_consumerThreads;
    ZAVServeItemList m_items;
};
