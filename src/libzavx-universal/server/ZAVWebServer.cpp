#include "libzavx-universal/server/ZAVWebServer.h"

#include "libzavx-universal/server/ZAVBuiltInClip.h"
#include "libzavx-universal/server/ZAVHttpConnection.h"
#include "libzavx-universal/server/ZAVHttpRequest.h"
#include "libzavx-universal/ZAVMisc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

const size_t kHeadLimit = 8192;
// A request must arrive within this time, so silent clients cannot hold every consumer.
const int kReceiveTimeoutMs = 3000;
// A client that takes no data for this long is dropped.
const int kSendStallMs = 10000;
const size_t kBodyChunk = 256 * 1024;
const size_t kQueueLimit = 1024;
const int kMasterPollMs = 500;
const size_t kWakeBatch = 64;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ZAVWebServer::ZAVWebServer(int consumerCount) : m_consumerCount(consumerCount > 0 ? consumerCount : 1)
{
    for (int i = 0; i < m_consumerCount; ++i)
        m_consumerReady.push_back(std::make_unique<std::condition_variable>());
}

ZAVWebServer::~ZAVWebServer()
{
    stop();
}

bool ZAVWebServer::start()
{
    if (m_started.load())
        return true;
    int errorNumber = 0;
    const ZAVLoopbackListener::EOpenResult opened = m_listener.open(errorNumber);
    if (opened == ZAVLoopbackListener::SOCKET_FAILED) {
        ZAV_ERROR("Could not create socket : %d\n", errorNumber);
        zavSetLastError(ZAV_ERR_SOCKET_ALLOC);
        return false;
    }
    if (opened == ZAVLoopbackListener::BIND_FAILED) {
        ZAV_ERROR("Bind failed with error code : %d\n", errorNumber);
        zavSetLastError(ZAV_ERR_SOCKET_BIND);
        return false;
    }
    ZAV_DEBUG("bind succeed, port: %d.\n", m_listener.port());
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ZAV_ERROR("Could not create socket : %d\n", errno);
        m_listener.close();
        zavSetLastError(ZAV_ERR_SOCKET_ALLOC);
        return false;
    }
    m_port.store(m_listener.port());
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stopping = false;
    }
    ZAV_INFO("begin master thread!\n");
    if (!startThreads()) {
        stop();
        zavSetLastError(ZAV_ERR_SOCKET_ALLOC);
        return false;
    }
    m_started.store(true);
    return true;
}

bool ZAVWebServer::startThreads()
{
    try {
        m_masterThread = std::thread(&ZAVWebServer::masterThreadEntry, this);
        for (int i = 0; i < m_consumerCount; ++i)
            m_consumerThreads.emplace_back(&ZAVWebServer::consumerThreadEntry, this, i);
    } catch (const std::system_error& error) {
        ZAV_ERROR("server thread cannot be started: %s\n", error.what());
        return false;
    }
    return true;
}

void ZAVWebServer::stop()
{
    m_started.store(false);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stopping = true;
    }
    for (const std::unique_ptr<std::condition_variable>& ready : m_consumerReady)
        ready->notify_all();
    if (m_wakePipe[1] >= 0) {
        const char wake = 1;
        while (::write(m_wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
        }
    }
    if (m_masterThread.joinable())
        m_masterThread.join();
    for (std::thread& consumer : m_consumerThreads)
        consumer.join();
    m_consumerThreads.clear();
    for (int fd : m_queue)
        ::close(fd);
    m_queue.clear();
    m_idleConsumers.clear();
    m_listener.close();
    closeFd(m_wakePipe[0]);
    closeFd(m_wakePipe[1]);
}

void ZAVWebServer::masterThreadEntry()
{
    ZAV_DEBUG("MasterThread started\n");
    std::vector<int> accepted;
    try {
        while (m_listener.waitAndAccept(m_wakePipe[0], kMasterPollMs, accepted)) {
            queueConnections(accepted);
            accepted.clear();
        }
    } catch (const std::exception& error) {
        ZAV_ERROR("MasterThread failed: %s\n", error.what());
    }
    for (int fd : accepted)
        ::close(fd);
    ZAV_DEBUG("MasterThread ended\n");
}

void ZAVWebServer::consumerThreadEntry(int index)
{
    ZAV_DEBUG("ConsumerThread started, parent: %p\n", static_cast<void*>(this));
    ZAVHttpConnection::blockBrokenPipeSignal();
    try {
        std::vector<char> buffer(kBodyChunk);
        int fd = -1;
        while (takeConnection(index, fd)) {
            ZAV_INFO("Got incoming connection: %d\n", fd);
            ZAVHttpConnection connection(fd, m_wakePipe[0]);
            handleRequest(connection, buffer);
        }
    } catch (const std::exception& error) {
        ZAV_ERROR("ConsumerThread failed: %s\n", error.what());
    }
    ZAV_DEBUG("ConsumerThread ended\n");
}

// Consumers are woken after the lock is released, so none wakes only to wait for it. Busy
// consumers look at the queue before they go idle, so only idle ones need waking.
void ZAVWebServer::queueConnections(const std::vector<int>& accepted)
{
    for (int fd : accepted)
        ZAV_INFO("Begin to process incoming connection: %d\n", fd);
    int wake[kWakeBatch];
    size_t waking = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        for (int fd : accepted) {
            if (m_queue.size() >= kQueueLimit) {
                ::close(fd);
                continue;
            }
            m_queue.push_back(fd);
            if (!m_idleConsumers.empty() && waking < kWakeBatch) {
                wake[waking++] = m_idleConsumers.back();
                m_idleConsumers.pop_back();
            }
        }
    }
    for (size_t i = 0; i < waking; ++i)
        m_consumerReady[static_cast<size_t>(wake[i])]->notify_one();
}

bool ZAVWebServer::takeConnection(int index, int& fd)
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    while (!m_stopping && m_queue.empty()) {
        m_idleConsumers.push_back(index);
        m_consumerReady[static_cast<size_t>(index)]->wait(lock);
        // Still listed after a spurious wake-up or a stop.
        const auto listed = std::find(m_idleConsumers.begin(), m_idleConsumers.end(), index);
        if (listed != m_idleConsumers.end())
            m_idleConsumers.erase(listed);
    }
    if (m_stopping)
        return false;
    fd = m_queue.front();
    m_queue.pop_front();
    return true;
}

void ZAVWebServer::handleRequest(ZAVHttpConnection& connection, std::vector<char>& buffer)
{
    std::string head;
    const ZAVHttpConnection::EReadResult read = connection.readHead(head, kHeadLimit, kReceiveTimeoutMs);
    if (read == ZAVHttpConnection::READ_TOO_LARGE) {
        ZAV_INFO("request head longer than %zu bytes\n", kHeadLimit);
        sendStatus(connection, "431 Request Header Fields Too Large");
        return;
    }
    if (read != ZAVHttpConnection::READ_COMPLETE) {
        if (read == ZAVHttpConnection::READ_FAILED)
            ZAV_INFO("read from socket error: %s\n", std::strerror(connection.lastErrno()));
        else if (read == ZAVHttpConnection::READ_TIMED_OUT)
            ZAV_INFO("no request within %d ms\n", kReceiveTimeoutMs);
        return;
    }
    ZAV_DEBUG("\n%s\n", head.c_str());
    const std::optional<ZAVHttpRequest> request = ZAVHttpRequest::parse(head);
    if (!request || !request->hostIs(port())) {
        ZAV_INFO("malformed request or foreign host\n");
        sendStatus(connection, "400 Bad Request");
        return;
    }
    if (request->method() != "GET") {
        ZAV_INFO("wrong method (%s)\n", request->method().c_str());
        sendStatus(connection, "404 Not Found");
        return;
    }
    const ZAVServeItemList::ItemPtr item = m_items.find(request->path());
    if (!item || (!item->builtIn && !item->file)) {
        ZAV_INFO("unexpected url: %s\n", request->path().c_str());
        sendStatus(connection, "404 Not Found");
        return;
    }
    const ZAVByteRange range = request->byteRange(item->length);
    if (!sendResponseHead(connection, *item, range) || range.count == 0)
        return;
    if (item->builtIn) {
        if (range.first + range.count <= kBuiltInClipLength)
            connection.sendAll(builtInClipData() + range.first, range.count, kSendStallMs);
        return;
    }
    sendResponseBody(connection, *item, range, buffer);
}

bool ZAVWebServer::sendResponseHead(ZAVHttpConnection& connection, const MediaServeItem& item,
                                    const ZAVByteRange& range)
{
    const std::string length = std::to_string(item.length);
    std::string head = "HTTP/1.1 ";
    if (range.status == 416) {
        head += "416 Range Not Satisfiable\r\nContent-Range: bytes */" + length + "\r\n";
    } else {
        head += range.status == 206 ? "206 Partial Content\r\n" : "200 OK\r\n";
        head += "Content-Type: " + item.mimeType + "\r\n";
        head += "Cache-Control: no-cache\r\n";
    }
    head += "Content-Length: " + std::to_string(range.count) + "\r\n";
    if (range.status == 206)
        head += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last)
                + "/" + length + "\r\n";
    head += "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    ZAV_DEBUG("\n%s\n", head.c_str());
    return connection.sendAll(head.data(), head.size(), kSendStallMs, range.count > 0);
}

// The bytes come straight from the container file opened when the item was made, read by
// position (sendfile with an offset, else pread), so answers to one item never share a file
// position.
void ZAVWebServer::sendResponseBody(ZAVHttpConnection& connection, const MediaServeItem& item,
                                    const ZAVByteRange& range, std::vector<char>& buffer)
{
    bool unsupported = false;
    if (connection.sendFile(item.file->descriptor(), item.offset + range.first, range.count, kSendStallMs,
                            unsupported))
        return;
    if (!unsupported) {
        ZAV_WARN("sendToClient returned: %d\n", -connection.lastErrno());
        return;
    }
    uint64_t sent = 0;
    while (sent < range.count) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(buffer.size(), range.count - sent));
        const int64_t read = item.file->readAt(item.offset + range.first + sent, buffer.data(), chunk);
        if (read <= 0) {
            ZAV_WARN("read from file returned: %lld\n", static_cast<long long>(read));
            return;
        }
        if (!connection.sendAll(buffer.data(), static_cast<size_t>(read), kSendStallMs)) {
            ZAV_WARN("sendToClient returned: %d\n", -connection.lastErrno());
            return;
        }
        sent += static_cast<uint64_t>(read);
    }
}

void ZAVWebServer::sendStatus(ZAVHttpConnection& connection, const std::string& status)
{
    const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ZAV_DEBUG("\n%s\n", answer.c_str());
    connection.sendAll(answer.data(), answer.size(), kSendStallMs);
}

std::string ZAVWebServer::urlPrefix() const
{
    return m_baseUrl + std::to_string(port()) + "/";
}

void ZAVWebServer::setServeItems(const std::vector<PieceInfo>& pieces)
{
    m_items.setServeItems(pieces);
    if (!m_started.load())
        start();
}

void ZAVWebServer::addServeItem(const PieceInfo& piece)
{
    m_items.addServeItem(piece);
}

void ZAVWebServer::getStreamInfos(std::vector<StreamEntry>& out) const
{
    out = m_items.streamInfos(urlPrefix());
}

bool ZAVWebServer::getHotAreaImageInfo(StreamEntry& out) const
{
    return m_items.hotAreaImageInfo(urlPrefix(), out);
}
