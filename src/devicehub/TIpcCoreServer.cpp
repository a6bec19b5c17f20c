/*
 * Serves client requests that arrive on a sink socket and answers them through the installed
 * publisher. Start takes the ready event, binds the sockets, scans for pens and sets the event
 * last. Each ServePass does housekeeping when due, then receives at most one message into
 * m_request; the handler writes its results into that same object and publishes it as the reply.
 * m_clients holds the process ids between Init and Uninit, and once it has been filled and is
 * empty again, ServePass closes the ready event, calls m_postClose and returns false.
 */
#include "devicehub/TIpcCoreServer.h"

#include "device/ipc/EZAVDeviceRequest.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "devicehub/DeviceHubLog.h"
#include "devicehub/IpcCore.h"
#include "devicehub/IpcPublish.h"
#include "devicehub/RequestDispatcher.h"
#include "devicehub/RequestHandlers.h"
#include "devicehub/TIpcZmqPublisher.h"
#include "devicehub/TIpcZmqSink.h"
#include "devicehub/TestScript.h"
#include "platform/LoopbackPorts.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <zmq.hpp>

namespace {
constexpr int kWarmUpPasses = 50;
// A pass waits on the sink until a request comes, at most this long, so a stop is seen soon.
constexpr std::chrono::milliseconds kPassWait(100);
// The hook files and the clients' liveness are looked at this often, not on every pass.
constexpr std::chrono::milliseconds kHousekeepingPeriod(250);
constexpr int kResultProcessed = 1;
} // namespace

TIpcCoreServer::TIpcCoreServer(std::function<void()> postClose, std::function<void()> startScanned)
    : m_postClose(std::move(postClose)), m_startScanned(std::move(startScanned)), m_ready(ipc::kReadyEventName)
{
}

TIpcCoreServer::~TIpcCoreServer()
{
    Stop();
}

bool TIpcCoreServer::Start()
{
    // The steps run left to right and the first failure ends the start; what was set up by then
    // stays in place until Stop.
    if (!CreateReadyEvent() || !CheckPorts() || !BindSockets())
        return false;
    StartHeartbeat();
    // Pens present at start raise no arrival events; clients learn of them through the device list.
    std::string unused;
    devicehub::BuildDeviceList(&unused);
    // A HID or dongle pen that has not spoken yet was missed; the drive watch's retries find it.
    if (m_startScanned)
        m_startScanned();
    WarmUp();
    devicehub::WriteLog("IpcCore Is Ready To Connect");
    m_ready.Set();
    return true;
}

bool TIpcCoreServer::CreateReadyEvent()
{
    int error = 0;
    // Creating the named event is also the check for a second server: an existing one makes Start
    // fail before any socket is bound.
    switch (m_ready.Create(&error)) {
    case platform::TNamedEvent::ECreate::Created:
        return true;
    case platform::TNamedEvent::ECreate::AlreadyExists:
        devicehub::WriteLog("IpcCore Already Exists");
        return false;
    case platform::TNamedEvent::ECreate::Failed:
        break;
    }
    devicehub::WriteLog("IpcCore Create Ready Event Fail %u", static_cast<unsigned>(error));
    return false;
}

bool TIpcCoreServer::CheckPorts()
{
    unsigned usedMs = 0, failed = 0, success = 0;
    const int result = platform::MakesureEnoughTcpPort(&usedMs, &failed, &success);
    devicehub::WriteLog("MakesureEnoughTcpPort returns %d,test_used_ms=%u,failed_count=%u,success_count=%u", result,
                        usedMs, failed, success);
    if (result != 0)
        devicehub::WriteLog("CRITICAL:MakesureEnoughTcpPort FAIL,NOT ENOUGH TCP PORT,EXITING...");
    return result == 0;
}

bool TIpcCoreServer::BindSockets()
{
    TIpcCurveKeys keys;
    std::string error;
    if (!keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error)) {
        devicehub::WriteLog("IpcCore Link Keys Fail %s", error.c_str());
        return false;
    }
    // Bound while still local, so a publisher that could not bind is never installed and is freed
    // on return.
    auto publisher = std::make_unique<TIpcZmqPublisher>();
    publisher->UseCurve(keys);
    if (publisher->Bind(ipc::PublisherEndpoint()) != 0) {
        devicehub::WriteLog("IpcCore Publisher Bind Fail");
        return false;
    }
    devicehub::InstallPublisher(std::move(publisher));
    m_sink = std::make_unique<TIpcZmqSink>();
    m_sink->UseCurve(keys);
    if (m_sink->Bind(ipc::SinkEndpoint()) != 0) {
        devicehub::WriteLog("IpcCore Sink Bind Fail");
        return false;
    }
    return true;
}

void TIpcCoreServer::StartHeartbeat()
{
    // std::thread copies its arguments, so std::ref is needed for the thread to share the member
    // that is set here and reset in Stop.
    m_heartbeat = std::thread(devicehub::IpcWorkThread, std::ref(m_heartbeatRun));
    m_heartbeatRun.Set();
}

// Takes in and drops whatever arrives during 50 passes with a 1 ms sleep each, so for at least 50
// ms. Requests sent in that time get no answer, so the ready event must be set after this.
void TIpcCoreServer::WarmUp()
{
    devicehub::WriteLog("IpcCore Start Warm Up");
    for (int i = 0; i < kWarmUpPasses; ++i) {
        zmq::message_t discarded;
        m_sink->Recv(&discarded);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TIpcCoreServer::ServePass()
{
    auto now = std::chrono::steady_clock::now();
    if (now >= m_nextHousekeeping) {
        devicehub::CheckTestScript();
        PruneClients();
        m_nextHousekeeping = now + kHousekeepingPeriod;
    }
    // The cast rounds down, so 1 ms is added: with 40.6 ms left the wait is 41 ms, just past the
    // due time, and with 0.4 ms left it is 1 ms and not 0. With 180 ms left the limit of 100 ms
    // applies.
    const auto untilHousekeeping = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextHousekeeping - now)
                                   + std::chrono::milliseconds(1);
    zmq::message_t message;
    if (m_sink->Recv(&message, static_cast<int>(std::min(kPassWait, untilHousekeeping).count())))
        HandleMessage(message);
    // Before the first Init an empty set is normal and serving goes on; afterwards it ends the
    // server, also when PruneClients removed the last client.
    if (!m_clients.empty() || !m_connectedOnce)
        return true;
    devicehub::WriteLog("IpcCore No Apps Connected,Exiting......");
    m_ready.Close();
    m_postClose();
    return false;
}

void TIpcCoreServer::HandleMessage(const zmq::message_t& message)
{
    // Replies go out on the request's own name; only a client's own topic may be used for that.
    const std::string prefix = ipc::kProcessTopicPrefix;
    // Parse comes first because the name is read from what it filled in. A name shorter than the
    // prefix also compares as different and is refused.
    if (m_request.Parse(&message) != 0 || m_request.IpcName().compare(0, prefix.size(), prefix) != 0) {
        LogRefused(message.size());
        return;
    }
    switch (static_cast<EZAVDeviceRequest>(m_request.RequestCode())) {
    case EZAVDeviceRequest::Init:
        HandleInit();
        break;
    case EZAVDeviceRequest::Uninit:
        HandleUninit();
        break;
    default:
        HandleOther();
        break;
    }
}

void TIpcCoreServer::LogRefused(std::size_t size)
{
    unsigned heldBack = 0;
    if (!m_refusals.Admit(devicehub::TLogThrottle::TClock::now(), &heldBack))
        return;
    if (heldBack == 0)
        devicehub::WriteLog("IpcCore Received an Unknown Request Size=%d", static_cast<int>(size));
    else
        devicehub::WriteLog("IpcCore Received an Unknown Request Size=%d (and %u more since the last line)",
                            static_cast<int>(size), heldBack);
}

void TIpcCoreServer::HandleInit()
{
    // A set keeps one entry per process, so a second Init adds nothing and a single Uninit removes
    // the client.
    m_clients.insert(m_request.ProcessId());
    m_connectedOnce = true;
    m_request.SetResult(kResultProcessed);
    m_request.SetResultApi(0);
    devicehub::PublishMessage(&m_request);
    devicehub::WriteLog("IpcCore Client Connected ProcessId=%u ThreadId=%u", m_request.ProcessId(),
                        m_request.ThreadId());
}

void TIpcCoreServer::HandleUninit()
{
    // Erasing an id that is not in the set does nothing, and the reply is sent all the same.
    m_clients.erase(m_request.ProcessId());
    m_request.SetResult(kResultProcessed);
    m_request.SetResultApi(0);
    devicehub::PublishMessage(&m_request);
    devicehub::WriteLog("IpcCore Client Disconnected  ProcessId=%u ThreadId=%u", m_request.ProcessId(),
                        m_request.ThreadId());
}

void TIpcCoreServer::HandleOther()
{
    const auto start = std::chrono::steady_clock::now();
    // Runs on the IPC thread, so a slow request holds up the next ones and the housekeeping.
    devicehub::DispatchRequest(m_request);
    devicehub::PublishMessage(&m_request);
    const auto usedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    devicehub::WriteLog("IpcCore Processed[Request=%d ProcessId=%u ThreadId=%u] Returned[Result=%d,ResultAPI=%d] "
                        "Used[%u ms]",
                        m_request.RequestCode(), m_request.ProcessId(), m_request.ThreadId(), m_request.Result(),
                        m_request.ResultApi(), static_cast<unsigned>(usedMs.count()));
}

void TIpcCoreServer::PruneClients()
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        // Catches clients that ended without Uninit, which would otherwise keep the server running
        // for good.
        if (platform::IsProcessAlive(*it))
            ++it;
        else
            it = m_clients.erase(it);
    }
}

void TIpcCoreServer::Stop()
{
    m_ready.Close();
    // The heartbeat is joined before the publisher is removed, so it is not running while that
    // goes. A second call, as from the destructor, finds no thread to join and no sink to free.
    if (m_heartbeat.joinable()) {
        devicehub::WriteLog("IpcCore Terminating Ipc WorkThread...");
        m_heartbeatRun.Reset();
        m_heartbeat.join();
        devicehub::WriteLog("IpcCore Ipc WorkThread Terminated");
    }
    devicehub::RemovePublisher();
    m_sink.reset();
    m_clients.clear();
}
