/*
 * Serves the client from one thread that polls for a request, answers it, sends the queued records
 * and then beats if a beat is due. After Start only that thread uses the sockets, since ZeroMQ
 * sockets must not be shared between threads; Publish therefore just queues a record. The mutex
 * guards the handler, the queue and the recorded requests, while the heartbeat settings and the
 * running flag are atomics.
 */
#include "tests/device/TFakeDeviceHub.h"

#include "device/TIpcCoreClient.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "platform/Paths.h"
#include "platform/TNamedEvent.h"

#include <chrono>
#include <cstring>
#include <zmq.hpp>

// The context is declared first so that it is destroyed last: closing a context blocks while one
// of its sockets is still open.
struct TFakeDeviceHub::TSockets {
    zmq::context_t context;
    zmq::socket_t publisher{context, zmq::socket_type::pub};
    zmq::socket_t sink{context, zmq::socket_type::pull};
};

TFakeDeviceHub::TFakeDeviceHub() = default;

TFakeDeviceHub::~TFakeDeviceHub()
{
    Stop();
}

// The handler and heartbeat are set before the thread starts, so the first request already finds
// them. The client can be pointed here only after Start, when the ports are known.
std::unique_ptr<TFakeDeviceHub> TFakeDeviceHub::StartServing(THandler handler)
{
    auto hub = std::make_unique<TFakeDeviceHub>();
    hub->SetHandler(std::move(handler));
    hub->SetHeartbeat(true);
    if (!hub->Start(true))
        return nullptr;
    TIpcCoreClient::SetEndpointsForTest(hub->PublisherEndpoint(), hub->SinkEndpoint());
    return hub;
}

bool TFakeDeviceHub::Start(bool readyEvent)
{
    TIpcCurveKeys keys;
    std::string error;
    if (!keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error))
        return false;
    m_sockets = std::make_unique<TSockets>();
    // The CURVE options affect only later binds, so they must precede bind. Zero linger lets the
    // context close without waiting for unsent messages.
    for (zmq::socket_t* socket : {&m_sockets->publisher, &m_sockets->sink}) {
        socket->set(zmq::sockopt::linger, 0);
        socket->set(zmq::sockopt::curve_server, 1);
        socket->set(zmq::sockopt::curve_secretkey, keys.ServerSecret());
        socket->bind("tcp://127.0.0.1:*");
    }
    m_publisherEndpoint = m_sockets->publisher.get(zmq::sockopt::last_endpoint);
    m_sinkEndpoint = m_sockets->sink.get(zmq::sockopt::last_endpoint);
    if (readyEvent) {
        m_ready = std::make_unique<platform::TNamedEvent>(ipc::kReadyEventName);
        int code = 0;
        // An event that exists already counts as a failure, as the hub must be the one that
        // created it.
        if (m_ready->Create(&code) != platform::TNamedEvent::ECreate::Created || !m_ready->Set())
            return false;
    }
    // Set before the thread starts, or Run could see false and end at once.
    m_running = true;
    m_thread = std::thread(&TFakeDeviceHub::Run, this);
    return true;
}

void TFakeDeviceHub::Stop()
{
    // The thread must be joined before the sockets go, because it may be using them. Its poll
    // lasts at most 2 ms, so it notices the flag soon. A second call finds nothing left to do.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    m_sockets.reset();
    if (m_ready)
        m_ready->Close();
    m_ready.reset();
}

void TFakeDeviceHub::SetHeartbeat(bool on, int periodMs)
{
    m_heartbeatMs = periodMs;
    m_heartbeat = on;
}

void TFakeDeviceHub::SetHandler(THandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

void TFakeDeviceHub::Publish(const TZAVIpcZmqMessageData& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outbox.push_back(record);
}

TZAVIpcZmqMessageData TFakeDeviceHub::DeviceEvent(int eventId, char drive, const std::string& serial,
                                                  const std::string& data)
{
    TZAVIpcZmqMessageData record;
    record.SetIpcName(ipc::kDeviceEventTopic);
    record.StampTime();
    const std::int32_t id = eventId;
    // Inline layout: the event id in bytes 0 to 3, the drive letter in byte 4, and up to 13
    // characters of the serial from byte 5.
    record.SetInlineData(0, &id, sizeof id);
    record.SetInlineData(4, &drive, 1);
    record.SetInlineData(5, serial.data(), std::min<std::size_t>(serial.size(), 13));
    record.AppendParam(data.data(), static_cast<std::uint32_t>(data.size()));
    return record;
}

std::vector<TZAVIpcZmqMessageData> TFakeDeviceHub::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool TFakeDeviceHub::WaitRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

void TFakeDeviceHub::PublishNow(TZAVIpcZmqMessageData record)
{
    zmq::message_t message;
    record.Serial(&message);
    m_sockets->publisher.send(message, zmq::send_flags::dontwait);
}

void TFakeDeviceHub::ServeRequest()
{
    zmq::message_t message;
    // Run calls this even when its poll timed out, so an empty socket is a normal case.
    if (!m_sockets->sink.recv(message, zmq::recv_flags::dontwait))
        return;
    TZAVIpcZmqMessageData request;
    if (request.Parse(&message) != 0)
        return;
    if (request.RequestCode() == kProbeRequest) {
        request.SetResult(1);
        PublishNow(request);
        return;
    }
    THandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the result fields are filled in, so Requests shows the request as it
        // arrived.
        m_requests.push_back(request);
        // The handler is copied and called outside the lock, so it may itself call Publish,
        // Requests or SetHandler without a deadlock.
        handler = m_handler;
    }
    m_changed.notify_all();
    request.SetResult(1);
    request.SetResultApi(0);
    if (!handler || handler(request))
        PublishNow(request);
}

void TFakeDeviceHub::Run()
{
    auto nextBeat = std::chrono::steady_clock::now();
    TZAVIpcZmqMessageData heartbeat;
    heartbeat.SetIpcName(ipc::kGlobalTopic);
    while (m_running) {
        zmq::pollitem_t item{m_sockets->sink.handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(2));
        ServeRequest();
        std::deque<TZAVIpcZmqMessageData> outbox;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Swapping keeps the lock short and the sending outside it. A record that a handler
            // queues goes out after the reply to that request.
            outbox.swap(m_outbox);
        }
        for (TZAVIpcZmqMessageData& record : outbox)
            PublishNow(std::move(record));
        if (m_heartbeat && std::chrono::steady_clock::now() >= nextBeat) {
            PublishNow(heartbeat);
            // Counted from now, so a slow pass delays later beats instead of bunching them.
            nextBeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_heartbeatMs.load());
        }
    }
}
