#pragma once

#include "device/ipc/TZAVIpcZmqMessageData.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class TNamedEvent;
}

// A small stand-in for devicehub's server side on free loopback ports: a CURVE publisher and pull
// socket with the keys of the private runtime folder, heartbeats on demand, a request handler and
// published device events. The client under test is pointed at it with
// TIpcCoreClient::SetEndpointsForTest.
class TFakeDeviceHub
{
public:
    // Fills the reply in place; false sends no reply. Runs on the hub's thread.
    using THandler = std::function<bool(TZAVIpcZmqMessageData& request)>;
    // Answered by the hub itself, neither recorded nor handed to the handler: a client probes
    // with it until its reply subscription is live.
    static constexpr std::int32_t kProbeRequest = 9999;

    TFakeDeviceHub();
    ~TFakeDeviceHub();

    // A hub as a running devicehub looks: ready event set, beating, answering with handler, and
    // the client pointed at it. Null when it cannot start.
    static std::unique_ptr<TFakeDeviceHub> StartServing(THandler handler);

    // Binds, optionally holds devicehub's ready event (set), starts the hub's thread.
    bool Start(bool readyEvent);
    void Stop();
    const std::string& PublisherEndpoint() const { return m_publisherEndpoint; }
    const std::string& SinkEndpoint() const { return m_sinkEndpoint; }

    void SetHeartbeat(bool on, int periodMs = 50);
    void SetHandler(THandler handler);
    // Publishes a record as it stands (device events, stray replies).
    void Publish(const TZAVIpcZmqMessageData& record);
    static TZAVIpcZmqMessageData DeviceEvent(int eventId, char drive, const std::string& serial,
                                             const std::string& data);

    std::vector<TZAVIpcZmqMessageData> Requests() const;
    // Waits until at least count requests came; false after the time-out.
    bool WaitRequests(std::size_t count, int timeoutMs) const;

private:
    void Run();
    void ServeRequest();
    void PublishNow(TZAVIpcZmqMessageData record);

    std::string m_publisherEndpoint;
    std::string m_sinkEndpoint;
    std::unique_ptr<platform::TNamedEvent> m_ready;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_heartbeat{false};
    std::atomic<int> m_heartbeatMs{50};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    THandler m_handler;
    std::deque<TZAVIpcZmqMessageData> m_outbox;
    std::vector<TZAVIpcZmqMessageData> m_requests;
    struct TSockets;
    std::unique_ptr<TSockets> m_sockets;
};
