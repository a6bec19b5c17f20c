/*
 * Runs the main program's side of a ZeroMQ link on four worker threads that share one process-wide
 * state. Init loads the keys, opens the sockets, starts the workers and waits for a first
 * heartbeat; Uninit joins the workers before it drops their sockets. SendRequest registers a
 * pending request, queues a copy and sleeps until the reply worker fills it in, the time runs out,
 * or the link is aborted or stopped. Device events reach the callback from their own worker, and a
 * silent heartbeat topic raises an event too. Where both locks are needed, waitMutex is taken
 * before sendMutex.
 */
#include "device/TIpcCoreClient.h"

#include "device/TIpcClock.h"
#include "device/TRemovalHold.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TDeviceEventMessage.h"
#include "device/ipc/TIpcCurveKeys.h"
#include "device/ipc/TIpcZmqSubcriber.h"
#include "device/ipc/TIpcZmqVentilator.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TManualResetEvent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zmq.hpp>

namespace {

// The longest a worker waits between steps when nothing comes: the heartbeat's silence check and
// the removal hold's sweep run at least this often. Messages are handled as they arrive.
constexpr std::chrono::milliseconds kStep(20);
// A gap of this length is reported and the count starts again: with the last heartbeat at 10000
// ms, a check at 12999 does nothing, one at 13000 reports, and the next report comes no earlier
// than 16000.
constexpr std::int64_t kSilenceMs = 3000;
constexpr std::chrono::milliseconds kHeartbeatWait(5000);
// A receive step takes what is waiting, but never so much that a stop request waits long.
constexpr int kMaxMessagesPerStep = 64;
using ipc::kCodeLength;
using ipc::kSerialLength;

void Log(const std::string& text)
{
    platform::DebugOutput("libdevicehub " + text);
}

struct TWorker {
    ~TWorker()
    {
        if (wake >= 0)
            close(wake);
    }

    platform::TManualResetEvent run;
    std::thread thread;
    // Wakes the worker's wait at once: a stop, or a request queued for the send thread. Made once
    // and kept for the life of the process, so a late wake never meets a closed descriptor.
    std::atomic<int> wake{-1};
};

// Adds 1 to the eventfd counter; wakes that pile up before the worker reads it merge into one. A
// worker that was never started has -1 here and is skipped.
void Wake(TWorker& worker)
{
    const int fd = worker.wake.load();
    const std::uint64_t one = 1;
    if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
        // The counter is full: the worker is already due to wake.
    }
}

// One request waiting for its reply; the reply thread fills it in.
struct TPending {
    TZAVIpcZmqMessageData request;
    TZAVIpcZmqMessageData reply;
    bool answered = false;
};

// Returns only after the current step has ended, so the caller may then drop what the step used.
// It must not be called on the worker's own thread, which cannot join itself.
void StopWorker(TWorker& worker)
{
    if (!worker.thread.joinable())
        return;
    // The reset comes before the wake: the other way round, the worker could use up the wake,
    // still see run set and begin another wait.
    worker.run.Reset();
    Wake(worker);
    worker.thread.join();
}

struct TState {
    ~TState();

    ZAVDeviceEventCallback callback;
    std::string publisherEndpoint = ipc::PublisherEndpoint();
    std::string sinkEndpoint = ipc::SinkEndpoint();
    TIpcCurveKeys keys;

    std::mutex sendMutex;
    std::deque<TZAVIpcZmqMessageData> sendQueue;

    // Everything a caller may wait for: replies, the first heartbeat, an abort, the shutdown.
    std::mutex waitMutex;
    std::condition_variable waitChanged;
    // Points at objects on the stack of waiting SendRequest calls, so an entry may be used only
    // under waitMutex and leaves the list before its call returns.
    std::list<TPending*> pending;
    bool running = false;
    bool aborted = false;
    bool waitingHeartbeat = false;
    bool heartbeatSeen = false;

    std::mutex codeMutex;
    // By serial, whether code events are passed on; a serial without an entry counts as not
    // wanted.
    std::map<std::string, bool> codeEvents;

    // Each socket is made before its worker starts and dropped after the worker is joined, because
    // a ZeroMQ socket must not be used by two threads at once.
    std::unique_ptr<TIpcZmqSubcriber> replySubscriber;
    std::unique_ptr<TIpcZmqVentilator> ventilator;
    std::unique_ptr<TIpcZmqSubcriber> eventSubscriber;
    std::unique_ptr<TIpcZmqSubcriber> heartbeatSubscriber;
    TWorker replyWorker;
    TWorker sendWorker;
    TWorker eventWorker;
    TWorker heartbeatWorker;
    TRemovalHold removalHold;         // device-event thread only
    std::int64_t lastHeartbeatMs = 0; // heartbeat thread only
};

TState& State()
{
    static TState state;
    return state;
}

// Threads still running at process exit are stopped before their state goes away.
TState::~TState()
{
    StopWorker(heartbeatWorker);
    StopWorker(eventWorker);
    StopWorker(sendWorker);
    StopWorker(replyWorker);
}

std::string OwnTopic()
{
    return ipc::kProcessTopicPrefix + std::to_string(static_cast<unsigned>(platform::CurrentProcessId()));
}

// Copies 8 random bytes at a time, so kGuidSize must be a multiple of 8 or the last copy would run
// past the array. One generator per thread needs no lock.
void NewGuid(std::uint8_t (&guid)[TZAVIpcZmqMessageData::kGuidSize])
{
    thread_local std::mt19937_64 random(std::random_device{}());
    for (std::size_t i = 0; i < sizeof guid; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(guid + i, &value, 8);
    }
}

// Waits until the socket (none for the send thread) has a message, the worker is woken or a step's
// time has passed.
void WaitForWork(TWorker& worker, const TIpcZmqBaseConnector* socket)
{
    const int wake = worker.wake.load();
    const int timeoutMs = static_cast<int>(kStep.count());
    if (socket) {
        socket->WaitReadable(wake, timeoutMs);
    } else {
        pollfd item = {wake, POLLIN, 0};
        poll(&item, 1, timeoutMs);
    }
    // Reading sets the counter back to 0; left unread, it would keep the descriptor readable and
    // every later wait would return at once.
    std::uint64_t count = 0;
    if (read(wake, &count, sizeof count) < 0) {
        // Not woken: the socket or the time ended the wait.
    }
}

void RunWorker(TWorker& worker, void (*step)(), const TIpcZmqBaseConnector* socket)
{
    // Holds the thread back until StartWorker has stored its handle.
    worker.run.WaitSet();
    for (;;) {
        WaitForWork(worker, socket);
        if (!worker.run.IsSet())
            break;
        // An exception that left the thread function would end the process, so a failed step is
        // logged and the loop goes on. This also covers standard exceptions thrown by the event
        // callback.
        try {
            step();
        } catch (const std::exception& error) {
            Log(std::string("TIpcCoreClient worker step failed: ") + error.what());
        }
    }
}

void StartWorker(TWorker& worker, void (*step)(), const TIpcZmqBaseConnector* socket)
{
    if (worker.thread.joinable())
        return;
    // Non-blocking, because WaitForWork reads it even when nobody woke the worker; a blocking read
    // would stall there.
    if (worker.wake.load() < 0)
        worker.wake.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    worker.run.Reset();
    worker.thread = std::thread(RunWorker, std::ref(worker), step, socket);
    worker.run.Set();
}

// The topic and the zero byte after it: ipcName is zero-padded, so this matches the name exactly
// and one client never hears the replies of a client whose process id begins with its own.
bool MakeSubscriber(std::unique_ptr<TIpcZmqSubcriber>& subscriber, const std::string& topic)
{
    if (subscriber)
        return true;
    // Handed over only once connected and subscribed, since IsInited and the next call here take a
    // non-null pointer as ready.
    auto made = std::make_unique<TIpcZmqSubcriber>();
    made->UseCurve(State().keys);
    if (made->Connect(State().publisherEndpoint) != 0)
        return false;
    try {
        made->Subscribe(topic + std::string(1, '\0'));
    } catch (const zmq::error_t&) {
        return false;
    }
    subscriber = std::move(made);
    return true;
}

bool MakeVentilator()
{
    TState& s = State();
    if (s.ventilator)
        return true;
    auto made = std::make_unique<TIpcZmqVentilator>();
    made->UseCurve(s.keys);
    if (made->Connect(s.sinkEndpoint) != 0)
        return false;
    // Zero linger drops unsent requests on close, so stopping does not wait for a peer that is
    // gone.
    const int linger = 0;
    try {
        made->SetOption(ZMQ_LINGER, &linger, sizeof linger);
    } catch (const zmq::error_t&) {
        return false;
    }
    s.ventilator = std::move(made);
    return true;
}

} // namespace

// Worker steps and event handling, one per thread.
namespace {

void DeliverReply(TZAVIpcZmqMessageData&& reply)
{
    TState& s = State();
    // Only replies to this process are kept, and only while their request still waits.
    if (reply.ProcessId() != static_cast<std::uint32_t>(platform::CurrentProcessId()) || reply.IpcName() != OwnTopic())
        return;
    std::lock_guard<std::mutex> lock(s.waitMutex);
    // An answered request is passed over, so a duplicate cannot overwrite its reply. A reply whose
    // caller has already timed out finds no entry here and is dropped.
    for (TPending* pending : s.pending) {
        if (!pending->answered && pending->request.SameRequest(reply)) {
            pending->reply = std::move(reply);
            pending->answered = true;
            s.waitChanged.notify_all();
            return;
        }
    }
}

void ReplyStep()
{
    zmq::message_t message;
    for (int i = 0; i < kMaxMessagesPerStep && State().replySubscriber->Recv(&message); ++i) {
        TZAVIpcZmqMessageData reply;
        if (reply.Parse(&message) == 0)
            DeliverReply(std::move(reply));
        message.rebuild();
    }
}

// Sends the queued copies in the order they were added, whether or not their callers still wait.
void SendStep()
{
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.sendMutex);
    for (int i = 0; i < kMaxMessagesPerStep && !s.sendQueue.empty(); ++i) {
        TZAVIpcZmqMessageData request = s.sendQueue.front();
        s.sendQueue.pop_front();
        request.StampTime();
        zmq::message_t message;
        request.Serial(&message);
        s.ventilator->Send(&message);
    }
}

// The callback runs on the device-event thread or the heartbeat thread, so two calls may overlap,
// and a slow one holds up that worker's next step.
void Notify(ZAVDeviceEventData& event)
{
    if (State().callback)
        State().callback(&event);
}

void NotifyCodeRead(ZAVDeviceEventData& event, const std::vector<std::uint8_t>& data)
{
    TState& s = State();
    // Held through the callback: DisableCodeEvent returns only once a running code callback has
    // ended, and the callback itself must not call the code-event methods, which take the same
    // mutex.
    std::lock_guard<std::mutex> lock(s.codeMutex);
    const auto entry = s.codeEvents.emplace(event.serial, false).first;
    // HandleDeviceEvent has added one zero byte, so a code of kCodeLength bytes comes here as
    // kCodeLength + 1; shorter or longer data is dropped.
    if (!entry->second || data.size() != kCodeLength + 1)
        return;
    std::memcpy(event.code, data.data(), kCodeLength);
    Notify(event);
}

void Dispatch(ZAVDeviceEventData& event, const std::vector<std::uint8_t>& data)
{
    TState& s = State();
    // The time the message came, taken before the callback runs.
    const std::int64_t now = TIpcClock::NowSeconds();
    switch (static_cast<EZAVDeviceEvent>(event.eventId)) {
    case EZAVDeviceEvent::Arrival:
        if (s.removalHold.OnArrival(event.serial, event.driveLetter, now))
            Notify(event);
        break;
    case EZAVDeviceEvent::Removal:
        Notify(event);
        s.removalHold.OnRemoval(event.serial, event.driveLetter, now);
        break;
    case EZAVDeviceEvent::CodeRead:
        NotifyCodeRead(event, data);
        break;
    case EZAVDeviceEvent::Status1:
    case EZAVDeviceEvent::Status2:
    case EZAVDeviceEvent::Status3:
        // A missing status comes as the added 0 and is dropped, as is a value above 3.
        if (data[0] >= 1 && data[0] <= 3) {
            event.status = data[0];
            Notify(event);
        }
        break;
    default:
        break;
    }
}

void HandleDeviceEvent(const zmq::message_t& message)
{
    TZAVIpcZmqMessageData record;
    ipc::TDeviceEventMessage published;
    if (record.Parse(&message) != 0 || !ipc::TDeviceEventMessage::Decode(record, &published))
        return;
    ZAVDeviceEventData event;
    event.eventId = published.eventId;
    event.driveLetter = published.driveLetter;
    std::copy(published.serial, published.serial + kSerialLength, event.serial);
    // The event data with a zero byte after it, so a missing status byte reads as 0.
    std::vector<std::uint8_t> data = std::move(published.data);
    data.push_back(0);
    Dispatch(event, data);
}

// The sweep runs even when no message came, so that a hold ends on time. A device removed at
// second 100 and back at 102 is reported by the first sweep at 105 or later.
void DeviceEventStep()
{
    TState& s = State();
    if (!s.callback)
        return;
    zmq::message_t message;
    for (int i = 0; i < kMaxMessagesPerStep && s.eventSubscriber->Recv(&message); ++i) {
        HandleDeviceEvent(message);
        message.rebuild();
    }
    for (const TRemovalHold::TArrival& arrival : s.removalHold.Sweep(TIpcClock::NowSeconds())) {
        ZAVDeviceEventData event;
        event.eventId = static_cast<std::int32_t>(EZAVDeviceEvent::Arrival);
        event.driveLetter = arrival.drive;
        std::strncpy(event.serial, arrival.serial.c_str(), kSerialLength);
        Notify(event);
    }
}

// Any message on the topic counts as a sign of life, but the wait in Init is satisfied only by one
// that parses.
bool ReceiveHeartbeats()
{
    TState& s = State();
    zmq::message_t message;
    bool received = false;
    for (int i = 0; i < kMaxMessagesPerStep && s.heartbeatSubscriber->Recv(&message); ++i) {
        received = true;
        TZAVIpcZmqMessageData heartbeat;
        std::lock_guard<std::mutex> lock(s.waitMutex);
        if (s.waitingHeartbeat && heartbeat.Parse(&message) == 0) {
            s.heartbeatSeen = true;
            s.waitChanged.notify_all();
        }
        message.rebuild();
    }
    return received;
}

void HeartbeatStep()
{
    TState& s = State();
    const bool received = ReceiveHeartbeats();
    const std::int64_t now = TIpcClock::NowMs();
    if (received)
        s.lastHeartbeatMs = now;
    if (now - s.lastHeartbeatMs < kSilenceMs)
        return;
    Log("TIpcCoreClient::ThreadProcGlobalRecv. devicehub Maybe Not Alive\n");
    // Restarting the count keeps this to one report per kSilenceMs instead of one per step.
    s.lastHeartbeatMs = now;
    if (s.heartbeatWorker.run.IsSet()) {
        ZAVDeviceEventData event;
        event.eventId = static_cast<std::int32_t>(EZAVDeviceEvent::ControllerSilent);
        Notify(event);
    }
}

} // namespace

namespace {

bool StartThreadRecvThread()
{
    TState& s = State();
    if (!MakeSubscriber(s.replySubscriber, OwnTopic()))
        return false;
    StartWorker(s.replyWorker, ReplyStep, s.replySubscriber.get());
    return true;
}

bool StartThreadSendThread()
{
    if (!MakeVentilator())
        return false;
    StartWorker(State().sendWorker, SendStep, nullptr);
    return true;
}

bool StartDeviceEventThread()
{
    TState& s = State();
    if (!MakeSubscriber(s.eventSubscriber, ipc::kDeviceEventTopic))
        return false;
    StartWorker(s.eventWorker, DeviceEventStep, s.eventSubscriber.get());
    return true;
}

bool StartGlobalRecvThread()
{
    TState& s = State();
    if (!MakeSubscriber(s.heartbeatSubscriber, ipc::kGlobalTopic))
        return false;
    // Silence is counted from the thread's start; a value of 0 or from an earlier run could report
    // silence in the first step. Once the worker runs, the field is its own.
    if (!s.heartbeatWorker.thread.joinable())
        s.lastHeartbeatMs = TIpcClock::NowMs();
    StartWorker(s.heartbeatWorker, HeartbeatStep, s.heartbeatSubscriber.get());
    return true;
}

void StartAll()
{
    if (StartThreadRecvThread())
        Log("TIpcCoreClient::Init StartThreadRecvThread OK\n");
    if (StartThreadSendThread())
        Log("TIpcCoreClient::Init StartThreadSendThread OK\n");
    if (StartDeviceEventThread())
        Log("TIpcCoreClient::Init StartDeviceEventThread OK\n");
    if (StartGlobalRecvThread())
        Log("TIpcCoreClient::Init StartGlobalRecvThread OK\n");
}

// Heartbeats handled before waitingHeartbeat is set do not count. Abort ends the wait early with
// false, unless a heartbeat was seen as well.
bool WaitFirstHeartbeat()
{
    TState& s = State();
    std::unique_lock<std::mutex> lock(s.waitMutex);
    s.heartbeatSeen = false;
    s.waitingHeartbeat = true;
    const bool seen = s.waitChanged.wait_for(lock, kHeartbeatWait, [&s] { return s.heartbeatSeen || s.aborted; });
    const bool ok = seen && s.heartbeatSeen;
    s.waitingHeartbeat = false;
    s.heartbeatSeen = false;
    return ok;
}

// Also clears up after a partial start. Each worker is joined before its socket goes, because the
// thread works on the raw pointer; the removal hold likewise needs no lock once the event worker
// is gone.
void StopAll()
{
    TState& s = State();
    StopWorker(s.heartbeatWorker);
    s.heartbeatSubscriber.reset();
    StopWorker(s.eventWorker);
    s.eventSubscriber.reset();
    s.removalHold = TRemovalHold();
    StopWorker(s.sendWorker);
    s.ventilator.reset();
    {
        std::lock_guard<std::mutex> lock(s.sendMutex);
        s.sendQueue.clear();
    }
    StopWorker(s.replyWorker);
    s.replySubscriber.reset();
    std::lock_guard<std::mutex> lock(s.codeMutex);
    s.codeEvents.clear();
}

} // namespace

int TIpcCoreClient::Init(ZAVDeviceEventCallback callback)
{
    if (IsInited())
        return InitAlready;
    if (!callback)
        return InitNoCallback;
    TState& s = State();
    // Set before the workers start, because they read it without a lock.
    s.callback = std::move(callback);
    std::string error;
    if (!s.keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error))
        Log("TIpcCoreClient::Init link keys unusable: " + error + "\n");
    else
        StartAll();
    if (!IsInited()) {
        Log("TIpcCoreClient::Init !Inited\n");
        StopAll();
        return InitFailed;
    }
    {
        std::lock_guard<std::mutex> lock(s.waitMutex);
        s.running = true;
    }
    if (!WaitFirstHeartbeat()) {
        Log("TIpcCoreClient::Init RecvGlobal Fail\n");
        // The workers keep running on this result: requests can be sent, and another Init returns
        // InitAlready until Uninit has run.
        return InitNoHeartbeat;
    }
    return InitOk;
}

int TIpcCoreClient::Uninit()
{
    TState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.waitMutex);
        s.running = false;
        s.waitChanged.notify_all();
    }
    StopAll();
    ClearAbort();
    return 0;
}

bool TIpcCoreClient::IsInited()
{
    const TState& s = State();
    return s.replySubscriber && s.ventilator && s.eventSubscriber && s.heartbeatSubscriber
           && s.replyWorker.thread.joinable() && s.sendWorker.thread.joinable() && s.eventWorker.thread.joinable()
           && s.heartbeatWorker.thread.joinable();
}

int TIpcCoreClient::SendRequest(TZAVIpcZmqMessageData* record, unsigned timeoutMs)
{
    if (!IsInited())
        return SendNotInited;
    if (!record)
        return SendNoRecord;
    record->SetIpcName(OwnTopic());
    record->StampProcessId();
    record->StampThreadId();
    std::uint8_t guid[TZAVIpcZmqMessageData::kGuidSize];
    NewGuid(guid);
    record->SetGuid(guid);

    TState& s = State();
    TPending pending;
    pending.request = *record;
    // Held from the check up to the wait, so an abort or a stop cannot slip in between unnoticed;
    // the wait releases it for DeliverReply.
    std::unique_lock<std::mutex> lock(s.waitMutex);
    if (s.aborted || !s.running)
        return SendShutDown;
    s.pending.push_back(&pending);
    {
        std::lock_guard<std::mutex> sendLock(s.sendMutex);
        s.sendQueue.push_back(*record);
    }
    Wake(s.sendWorker);
    s.waitChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return pending.answered || s.aborted || !s.running; });
    // Taken off whatever ended the wait, since the list points into this stack frame.
    s.pending.remove(&pending);
    if (pending.answered) {
        *record = std::move(pending.reply);
        return SendOk;
    }
    return s.aborted || !s.running ? SendShutDown : SendTimeout;
}

// A serial shorter than kSerialLength is ignored and a longer one is cut to the length device
// events carry. StopAll clears these choices, so they must be made again after the next Init.
void TIpcCoreClient::EnableCodeEvent(const std::string& serial)
{
    if (!IsInited() || serial.size() < kSerialLength)
        return;
    std::lock_guard<std::mutex> lock(State().codeMutex);
    State().codeEvents[serial.substr(0, kSerialLength)] = true;
}

void TIpcCoreClient::DisableCodeEvent(const std::string& serial)
{
    if (!IsInited() || serial.size() < kSerialLength)
        return;
    std::lock_guard<std::mutex> lock(State().codeMutex);
    State().codeEvents[serial.substr(0, kSerialLength)] = false;
}

void TIpcCoreClient::Abort()
{
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.waitMutex);
    s.aborted = true;
    s.waitChanged.notify_all();
}

void TIpcCoreClient::ClearAbort()
{
    std::lock_guard<std::mutex> lock(State().waitMutex);
    State().aborted = false;
}

bool TIpcCoreClient::IsAborted()
{
    std::lock_guard<std::mutex> lock(State().waitMutex);
    return State().aborted;
}

bool TIpcCoreClient::SleepUnlessAborted(unsigned ms)
{
    TState& s = State();
    std::unique_lock<std::mutex> lock(s.waitMutex);
    // Replies and heartbeats notify the same condition; the predicate sends the sleeper back for
    // the rest of its time. An abort already set gives false at once.
    return !s.waitChanged.wait_for(lock, std::chrono::milliseconds(ms), [&s] { return s.aborted; });
}

// Sockets already open keep their endpoints; the new ones count when Init next makes the sockets.
void TIpcCoreClient::SetEndpointsForTest(const std::string& publisher, const std::string& sink)
{
    State().publisherEndpoint = publisher.empty() ? ipc::PublisherEndpoint() : publisher;
    State().sinkEndpoint = sink.empty() ? ipc::SinkEndpoint() : sink;
}
