#pragma once

#include "libzavx-universal/server/ZAVLoopbackListener.h"
#include "libzavx-universal/server/ZAVServeItemList.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZAVHttpConnection;
struct ZAVByteRange;

// libmediavault's HTTP/1.1 server for the media of the last handled code: GET with one byte
// range, loopback only, port chosen by the system, one request per connection. A master
// thread accepts connections into a queue; consumer threads answer them. Items are changed by
// the library's calling thread; nothing else of the library is touched by the server threads.
class ZAVWebServer
{
public:
    using MediaServeItem = ::MediaServeItem;

    explicit ZAVWebServer(int consumerCount = 10);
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
    void masterThreadEntry();
    void consumerThreadEntry(int index);
    void queueConnections(const std::vector<int>& accepted);
    bool takeConnection(int index, int& fd);
    void handleRequest(ZAVHttpConnection& connection, std::vector<char>& buffer);
    bool sendResponseHead(ZAVHttpConnection& connection, const MediaServeItem& item,
                          const ZAVByteRange& range);
    void sendResponseBody(ZAVHttpConnection& connection, const MediaServeItem& item,
                          const ZAVByteRange& range, std::vector<char>& buffer);
    void sendStatus(ZAVHttpConnection& connection, const std::string& status);
    std::string urlPrefix() const;
    bool startThreads();

    const std::string m_baseUrl = "http://localhost:";
    const int m_consumerCount;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_port{0};
    ZAVLoopbackListener m_listener;
    int m_wakePipe[2] = {-1, -1};   // readable once stop begins

    std::mutex m_queueLock;
    // One per consumer: a connection is handed to the consumer that went idle last, whose
    // processor is the likeliest still awake and whose caches are still warm.
    std::vector<std::unique_ptr<std::condition_variable>> m_consumerReady;
    std::deque<int> m_queue;
    std::vector<int> m_idleConsumers;  // guarded by m_queueLock; the last went idle last
    bool m_stopping = false;        // guarded by m_queueLock

    std::thread m_masterThread;
    std::vector<std::thread> m_consumerThreads;
    ZAVServeItemList m_items;
};
