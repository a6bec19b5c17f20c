#pragma once

#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "devicehub/TLogThrottle.h"
#include "platform/TManualResetEvent.h"
#include "platform/TNamedEvent.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>

class TIpcZmqSink;

namespace zmq {
class message_t;
}

// The state of devicehub's IPC thread: the ready event, the sockets, the heartbeat thread and the
// set of client processes. Start brings the server up; each ServePass waits up to 100 ms for a
// request, handles at most one, and tells whether serving goes on; the hook files and the
// clients' liveness are looked at every 250 ms. Stop takes everything down. IPC thread only.
class TIpcCoreServer
{
public:
    // startScanned (may be empty) runs after the start scan.
    TIpcCoreServer(std::function<void()> postClose, std::function<void()> startScanned);
    ~TIpcCoreServer();
    TIpcCoreServer(const TIpcCoreServer&) = delete;
    TIpcCoreServer& operator=(const TIpcCoreServer&) = delete;

    bool Start();
    bool ServePass();
    void Stop();

private:
    bool CreateReadyEvent();
    bool CheckPorts();
    bool BindSockets();
    void StartHeartbeat();
    void WarmUp();
    void HandleMessage(const zmq::message_t& message);
    void LogRefused(std::size_t size);
    void HandleInit();
    void HandleUninit();
    void HandleOther();
    void PruneClients();

    std::function<void()> m_postClose;
    std::function<void()> m_startScanned;
    platform::TNamedEvent m_ready;
    std::unique_ptr<TIpcZmqSink> m_sink;
    platform::TManualResetEvent m_heartbeatRun;
    std::thread m_heartbeat;
    std::set<std::uint32_t> m_clients;
    bool m_connectedOnce = false;
    std::chrono::steady_clock::time_point m_nextHousekeeping;
    TZAVIpcZmqMessageData m_request;
    devicehub::TLogThrottle m_refusals;
};
