/*
 * Runs a small HTTP server on the loopback sockets that sends listed items, whole or by range.
 * Consumer threads accept connections and answer a request whose head comes at once; slower ones
 * go to the intake on the master thread, which returns complete heads through queueRequest to a
 * bounded queue. From there a consumer carries them through answer, handleRequest and answerItem.
 * Consumers, intake and connections share the read end of one wake pipe, by which stop reaches
 * them. setServeItems fills the list and starts the server if it is not running.
 */
#include "libzavx-universal/server/ZAVWebServer.h"

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/server/ZAVBuiltInClip.h"
#include "libzavx-universal/server/ZAVConnectionIntake.h"
#include "libzavx-universal/server/ZAVConsumerWait.h"
#include "libzavx-universal/server/ZAVHttpConnection.h"
#include "libzavx-universal/server/ZAVHttpRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

const size_t kHeadLimit = 8192;
const size_t kBodyChunk = 256 * 1024;
// Complete requests waiting for a consumer; beyond it a request is answered 503.
const size_t kQueueLimit = 1024;
const size_t kPendingLimit = 1024;
const int kAcceptPauseMs = 100;
// How long a consumer waits for the head of a connection it accepted before the master takes
// it over: clients send their request right after connecting.
const int kFirstSegmentWaitMs = 5;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// A count of zero or less becomes one, since without a consumer no connection would be accepted.
ZAVWebServer::ZAVWebServer(int consumerCount, const ZAVServerTiming& timing)
    : m_consumerCount(consumerCount > 0 ? consumerCount : 1), m_timing(timing)
{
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
    // Stored before any thread runs, because handleRequest compares the Host field with the port.
    m_port.store(m_listener.port());
    ZAV_INFO("begin master thread!\n");
    // Either step may fail halfway; stop then joins the threads that did start and closes what was
    // opened.
    if (!openEvents() || !startThreads()) {
        ZAV_ERROR("Could not create socket : %d\n", errno);
        stop();
        zavSetLastError(ZAV_ERR_SOCKET_ALLOC);
        return false;
    }
    m_started.store(true);
    return true;
}

bool ZAVWebServer::openEvents()
{
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return false;
    // With EFD_SEMAPHORE a read takes 1 from the counter, so three queued requests can wake three
    // consumers. Without it the first read would take all 3 and reset the counter. Non-blocking,
    // so a consumer that comes too late does not hang in the read.
    m_requestEvent = ::eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_requestEvent < 0)
        return false;
    const ZAVConnectionIntake::Limits limits{kHeadLimit, m_timing.headDeadlineMs, kPendingLimit};
    m_intake = std::make_unique<ZAVConnectionIntake>(
        limits, [this](int fd, std::string head) { queueRequest(fd, std::move(head)); });
    if (!m_intake->open(m_wakePipe[0]))
        return false;
    // Made here, so a start without descriptors fails rather than leaving threads without them.
    for (int i = 0; i < m_consumerCount; ++i) {
        m_waits.push_back(
            std::make_unique<ZAVConsumerWait>(m_listener.sockets(), m_requestEvent, m_wakePipe[0], kAcceptPauseMs));
        if (!m_waits.back()->isOpen())
            return false;
    }
    return true;
}

bool ZAVWebServer::startThreads()
{
    try {
        m_masterThread = std::thread(&ZAVWebServer::masterThreadEntry, this);
        // The threads hold bare pointers to the objects in m_waits, so these must live until the
        // threads are joined.
        for (const std::unique_ptr<ZAVConsumerWait>& wait : m_waits)
            m_consumerThreads.emplace_back(&ZAVWebServer::consumerThreadEntry, this, wait.get());
    } catch (const std::system_error& error) {
        ZAV_ERROR("server thread cannot be started: %s\n", error.what());
        return false;
    }
    return true;
}

void ZAVWebServer::stop()
{
    m_started.store(false);
    if (m_wakePipe[1] >= 0) {
        // One byte serves all threads, so whoever sees it must leave it in the pipe for the
        // others.
        const char wake = 1;
        while (::write(m_wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
        }
    }
    // Joining comes before the rest: threads use the waits, the intake and the queue until they
    // end. After it the queue can be emptied without m_queueLock.
    if (m_masterThread.joinable())
        m_masterThread.join();
    for (std::thread& consumer : m_consumerThreads)
        consumer.join();
    m_consumerThreads.clear();
    m_waits.clear();
    m_intake.reset();
    for (const Request& request : m_queue)
        ::close(request.fd);
    m_queue.clear();
    m_listener.close();
    closeFd(m_requestEvent);
    closeFd(m_wakePipe[0]);
    closeFd(m_wakePipe[1]);
}

void ZAVWebServer::masterThreadEntry()
{
    ZAV_DEBUG("MasterThread started\n");
    try {
        m_intake->run();
    } catch (const std::exception& error) {
        ZAV_ERROR("MasterThread failed: %s\n", error.what());
    }
    ZAV_DEBUG("MasterThread ended\n");
}

// Each consumer accepts for itself from the shared listeners and answers a request whose head
// came at once; the master reads the heads that do not, and queues them complete.
void ZAVWebServer::consumerThreadEntry(ZAVConsumerWait* wait)
{
    ZAV_DEBUG("ConsumerThread started, parent: %p\n", static_cast<void*>(this));
    ZAVHttpConnection::blockBrokenPipeSignal();
    try {
        std::vector<char> buffer(kBodyChunk);
        int fd = -1;
        for (ZAVConsumerWait::EEvent event = wait->next(fd); event != ZAVConsumerWait::STOPPED;
             event = wait->next(fd)) {
            Request request;
            // The queue may be empty by now if another consumer was quicker; takeRequest then
            // returns false and the loop waits again. For any other event fd is taken as a newly
            // accepted connection.
            if (event == ZAVConsumerWait::REQUEST_QUEUED ? takeRequest(request) : readFirstHead(fd, request))
                answer(request, buffer);
        }
    } catch (const std::exception& error) {
        ZAV_ERROR("ConsumerThread failed: %s\n", error.what());
    }
    ZAV_DEBUG("ConsumerThread ended\n");
}

// True when the head came with the connection; otherwise the master has it now (or it is
// closed).
bool ZAVWebServer::readFirstHead(int fd, Request& request)
{
    // Taken before the wait below, so the intake is told when the connection came, not when this
    // thread gave up on it.
    const int64_t acceptedAt = monotonicMilliseconds();
    std::string received;
    bool closed = false;
    if (ZAVConnectionIntake::readAvailable(fd, kHeadLimit, kFirstSegmentWaitMs, received, closed)) {
        request.fd = fd;
        request.head = received.substr(0, ZAVHttpRequest::headEnd(received));
        return true;
    }
    if (received.size() >= kHeadLimit) {
        ZAV_INFO("request head longer than %zu bytes\n", kHeadLimit);
        ZAVConnectionIntake::answerNow(fd, "431 Request Header Fields Too Large");
        closed = true;
    }
    // Exactly one of the two happens, since a handed-over descriptor belongs to the intake.
    if (closed)
        ::close(fd);
    else
        m_intake->handOver(fd, acceptedAt, std::move(received));
    return false;
}

void ZAVWebServer::answer(const Request& request, std::vector<char>& buffer)
{
    ZAV_INFO("Got incoming connection: %d\n", request.fd);
    ZAVHttpConnection connection(request.fd, m_wakePipe[0]);
    // Covers the short error answers; answerItem replaces it once the size of the body is known.
    connection.setDeadline(monotonicMilliseconds() + m_timing.sendGraceMs);
    handleRequest(connection, request.head, buffer);
}

void ZAVWebServer::queueRequest(int fd, std::string head)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.size() < kQueueLimit) {
            m_queue.push_back(Request{fd, std::move(head)});
            queued = true;
        }
    }
    // Answered after the lock is released, so a slow client does not hold up consumers at the
    // queue.
    if (!queued) {
        ZAV_INFO("every consumer is busy, request on %d refused\n", fd);
        ZAVConnectionIntake::answerNow(fd, "503 Service Unavailable");
        ::close(fd);
        return;
    }
    // Written after the push: a consumer woken earlier could find the queue empty, and the request
    // would lie there without a wake-up.
    const uint64_t one = 1;
    while (::write(m_requestEvent, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

bool ZAVWebServer::takeRequest(Request& request)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty())
        return false;
    request = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void ZAVWebServer::handleRequest(ZAVHttpConnection& connection, const std::string& head, std::vector<char>& buffer)
{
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
    // This pointer keeps the item and its file alive for the whole answer, even if setServeItems
    // replaces the list meanwhile.
    const ZAVServeItemList::ItemPtr item = m_items.find(request->path());
    if (!item || (!item->builtIn && !item->file)) {
        ZAV_INFO("unexpected url: %s\n", request->path().c_str());
        sendStatus(connection, "404 Not Found");
        return;
    }
    answerItem(connection, *item, request->byteRange(item->length), buffer);
}

// The whole answer must be taken by a deadline that grows with its size at the floor rate.
void ZAVWebServer::answerItem(ZAVHttpConnection& connection, const MediaServeItem& item, const ZAVByteRange& range,
                              std::vector<char>& buffer)
{
    const uint64_t rate = std::max<uint64_t>(m_timing.floorBytesPerSecond, 1);
    // Splits count * 1000 / rate into whole seconds and a remainder so that the product does not
    // overflow for huge counts. 10000 bytes at 4096 per second: 2 * 1000 + 1808 * 1000 / 4096 =
    // 2000 + 441 = 2441 ms. INT32_MAX caps the result at about 24 days.
    const uint64_t floorMs = std::min<uint64_t>(range.count / rate * 1000 + range.count % rate * 1000 / rate,
                                                INT32_MAX);
    connection.setDeadline(monotonicMilliseconds() + m_timing.sendGraceMs + int64_t(floorMs));
    if (!sendResponseHead(connection, item, range) || range.count == 0)
        return;
    if (item.builtIn) {
        // An item from addServeItem keeps the length of its piece, so the range is checked against
        // the clip before memory is read.
        if (range.first + range.count <= kBuiltInClipLength)
            connection.sendAll(builtInClipData() + range.first, range.count);
        return;
    }
    sendResponseBody(connection, item, range, buffer);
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
        head += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + length
                + "\r\n";
    head += "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    ZAV_DEBUG("\n%s\n", head.c_str());
    return connection.sendAll(head.data(), head.size(), range.count > 0);
}

// The bytes come straight from the container file opened when the item was made, read by
// position (sendfile with an offset, else pread), so answers to one item never share a file
// position.
void ZAVWebServer::sendResponseBody(ZAVHttpConnection& connection, const MediaServeItem& item,
                                    const ZAVByteRange& range, std::vector<char>& buffer)
{
    bool unsupported = false;
    if (connection.sendFile(item.file->descriptor(), item.offset + range.first, range.count, unsupported))
        return;
    // Goes on to read by hand just when sendFile reports unsupported. The loop starts at the first
    // byte of the range, so it relies on that report coming before any byte was sent.
    if (!unsupported) {
        ZAV_WARN("sendToClient returned: %d\n", -connection.lastErrno());
        return;
    }
    uint64_t sent = 0;
    while (sent < range.count) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(buffer.size(), range.count - sent));
        const int64_t read = item.file->readAt(item.offset + range.first + sent, buffer.data(), chunk);
        // 0 means the file ended before the range did. The head with its Content-Length is already
        // out, so no error status can follow and the body stays short.
        if (read <= 0) {
            ZAV_WARN("read from file returned: %lld\n", static_cast<long long>(read));
            return;
        }
        if (!connection.sendAll(buffer.data(), static_cast<size_t>(read))) {
            ZAV_WARN("sendToClient returned: %d\n", -connection.lastErrno());
            return;
        }
        sent += static_cast<uint64_t>(read);
    }
}

void ZAVWebServer::sendStatus(ZAVHttpConnection& connection, const std::string& status)
{
    const std::string answer = ZAVHttpRequest::statusAnswer(status);
    ZAV_DEBUG("\n%s\n", answer.c_str());
    connection.sendAll(answer.data(), answer.size());
}

std::string ZAVWebServer::urlPrefix() const
{
    // Holds a usable port once start has opened the listener, which setServeItems sees to.
    return m_baseUrl + std::to_string(port()) + "/";
}

void ZAVWebServer::setServeItems(const std::vector<PieceInfo>& pieces)
{
    // The list is filled before the server starts, so the first request finds it. A failed start
    // leaves m_started false, and the next call tries again.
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
