/*
 * Runs the static TIpcCoreClient against a fake hub inside the test process and checks what comes
 * back on both of its paths. A request reaches the handler a test has set, which publishes replies
 * itself and returns false, and the waiting SendRequest has to pick out the right one. Device
 * events are published by the hub and arrive, once the client has filtered them, in the shared
 * recorder. Client settings outlive a test object, so init points the client at a new hub before
 * Init runs, and cleanup stops the client before the hub goes. Tests about time replace the
 * client's clock and move it by hand.
 */
#include "tests/device/TDeviceEventRecorder.h"
#include "tests/device/TFakeDeviceHub.h"

#include "device/TIpcClock.h"
#include "device/TIpcCoreClient.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Thirteen characters long; the tests use the same text cut to 12 as a serial the client must not
// accept.
const std::string kSerial = "ZAV3705000001";

qint64 MsSince(Clock::time_point start)
{
    // The cast drops fractions, so 4900.9 ms counts as 4900 and a lower bound is not met early by
    // rounding up.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The process id is written in decimal, so process 412 gets the prefix followed by "412". The
// result is compared with the name the client puts in its requests.
std::string OwnTopic()
{
    return ipc::kProcessTopicPrefix + std::to_string(getpid());
}

// Leaves process id, IPC name and GUID unset, so what a test later reads in those fields was not
// put there by this helper.
TZAVIpcZmqMessageData Request(std::int32_t code, const std::string& param)
{
    TZAVIpcZmqMessageData record;
    record.SetRequestCode(code);
    record.AppendParam(param.data(), static_cast<std::uint32_t>(param.size()));
    return record;
}

std::string FirstParam(const TZAVIpcZmqMessageData& record)
{
    // The buffer gets its size from the record first, so the copy fits. For an empty parameter
    // &text[0] is still a valid address, that of the terminator.
    std::string text(record.FirstParamLength(), '\0');
    record.CopyFirstParam(&text[0], static_cast<std::uint32_t>(text.size()));
    return text;
}

// A status event that always passes; waiting for it shows that everything sent before it was handled.
TZAVIpcZmqMessageData Sentinel()
{
    // The value 1 matters: deviceEventsAreFiltered sends the same event with 0 and expects it to
    // be dropped.
    return TFakeDeviceHub::DeviceEvent(3, 'E', kSerial, std::string(1, '\x01'));
}

} // namespace

class TestIpcCoreClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initWithoutHeartbeatTimesOutButRuns();
    void requestsArePairedByCodeAndGuid();
    void repliesForOtherProcessesAreIgnored();
    void lateReplyIsNotTakenByALaterRequest();
    void deviceEventsAreFiltered();
    void removalHoldKeepsTheNewDriveLetter();
    void silenceRaisesEvent7Every3Seconds();
    void abortAndUninitEndWaitsQuickly();

private:
    // Tests set their handler before this call and then count requests, so they rely on probes not
    // being passed to that handler.
    bool StartClient();
    bool PublishUntilSeen(const TZAVIpcZmqMessageData& event);

    std::unique_ptr<TFakeDeviceHub> m_hub;
    TDeviceEventRecorder m_events;
    // Fake times for the client, atomic because the test moves them while client threads may be
    // reading them. They start well above zero and change when a test adds to them or sets them.
    std::atomic<std::int64_t> m_ms{1000000};
    std::atomic<std::int64_t> m_seconds{1000};
};

void TestIpcCoreClient::init()
{
    m_hub = std::make_unique<TFakeDeviceHub>();
    QVERIFY(m_hub->Start(false));
    // The endpoints come from the started hub and must be set before Init, which connects to them.
    TIpcCoreClient::SetEndpointsForTest(m_hub->PublisherEndpoint(), m_hub->SinkEndpoint());
    m_events.Clear();
}

void TestIpcCoreClient::cleanup()
{
    // Uninit comes first because the client may still call the clock functions, which capture this
    // object, and still uses the hub's sockets. It also runs after tests that have already called
    // Uninit, so a second call has to be harmless.
    TIpcCoreClient::Uninit();
    TIpcClock::SetForTest(nullptr, nullptr);
    m_hub.reset();
}

// The first heartbeat shows only that the heartbeat subscriber hears the hub; the reply
// subscriber's subscription may reach the hub later (more so on a loaded machine), and a reply
// published before it is lost. The hub's own probe is asked until it is answered.
bool TestIpcCoreClient::StartClient()
{
    // Must precede Init, which waits for a heartbeat and otherwise returns InitNoHeartbeat after
    // about five seconds.
    m_hub->SetHeartbeat(true);
    if (TIpcCoreClient::Init(m_events.Callback()) != TIpcCoreClient::InitOk)
        return false;
    // Fifty tries of 200 ms give the subscription up to ten seconds to reach the hub.
    for (int i = 0; i < 50; ++i) {
        TZAVIpcZmqMessageData probe = Request(TFakeDeviceHub::kProbeRequest, std::string());
        if (TIpcCoreClient::SendRequest(&probe, 200) == TIpcCoreClient::SendOk)
            return true;
    }
    return false;
}

// Publishes until the client hears the hub, then a marker: once the marker came, nothing sent
// before it is still on its way, and the record starts empty.
bool TestIpcCoreClient::PublishUntilSeen(const TZAVIpcZmqMessageData& event)
{
    // Counting from the present size makes the wait work on a record that is not empty.
    const std::size_t before = m_events.Events().size();
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        m_hub->Publish(event);
        // A publish that is heard late can leave several copies of the event under way, which is
        // why one arrival is not enough to start counting from.
        seen = m_events.WaitCount(before + 1, 200);
    }
    // Drive letter 'M' tells the marker from the event, so callers must not pass an event with
    // that letter.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(5, 'M', kSerial, std::string(1, '\x03')));
    // When nothing was heard, the short circuit saves the further five seconds of waiting.
    seen = seen && m_events.WaitFor([](const ZAVDeviceEventData& e) { return e.driveLetter == 'M'; }, 5000);
    m_events.Clear();
    return seen;
}

void TestIpcCoreClient::initWithoutHeartbeatTimesOutButRuns()
{
    TZAVIpcZmqMessageData record;
    QCOMPARE(TIpcCoreClient::SendRequest(&record, 100), int(TIpcCoreClient::SendNotInited));
    // An empty callback is refused without starting anything: the next Init runs in full and does
    // not return InitAlready.
    QCOMPARE(TIpcCoreClient::Init(ZAVDeviceEventCallback()), int(TIpcCoreClient::InitNoCallback));

    const Clock::time_point start = Clock::now();
    QCOMPARE(TIpcCoreClient::Init(m_events.Callback()), int(TIpcCoreClient::InitNoHeartbeat));
    // The wait lasts about five seconds; 4900 leaves room for timer differences.
    QVERIFY(MsSince(start) >= 4900);
    QVERIFY(TIpcCoreClient::IsInited());
    QCOMPARE(TIpcCoreClient::Init(m_events.Callback()), int(TIpcCoreClient::InitAlready));

    // Returning false leaves the request unanswered, so the send below can end only by its
    // timeout.
    m_hub->SetHandler([](TZAVIpcZmqMessageData&) { return false; });
    QCOMPARE(TIpcCoreClient::SendRequest(nullptr, 100), int(TIpcCoreClient::SendNoRecord));
    const Clock::time_point sent = Clock::now();
    QCOMPARE(TIpcCoreClient::SendRequest(&record, 100), int(TIpcCoreClient::SendTimeout));
    QVERIFY(MsSince(sent) >= 100);
    QVERIFY(MsSince(sent) < 1000);

    TIpcCoreClient::Uninit();
    QVERIFY(!TIpcCoreClient::IsInited());
    QCOMPARE(TIpcCoreClient::SendRequest(&record, 100), int(TIpcCoreClient::SendNotInited));
}

void TestIpcCoreClient::requestsArePairedByCodeAndGuid()
{
    // The hub holds the first request until the second came, then answers in reverse order, after a
    // reply that carries the right code but a GUID of no request.
    std::vector<TZAVIpcZmqMessageData> held;
    m_hub->SetHandler([&](TZAVIpcZmqMessageData& request) {
        // The result is the parameter's first character, 65 for "A" and 66 for "B", so a swapped
        // reply shows in the caller's record.
        request.SetResultApi(FirstParam(request)[0]);
        held.push_back(request);
        if (held.size() < 2)
            return false;
        TZAVIpcZmqMessageData stranger = held[0];
        // The first byte is 0xEE and the rest are zero. Code, process and name stay those of the
        // first request, which leaves the GUID as the one thing that tells this reply apart.
        std::uint8_t guid[TZAVIpcZmqMessageData::kGuidSize] = {0xEE};
        stranger.SetGuid(guid);
        stranger.SetResultApi(99);
        m_hub->Publish(stranger);
        m_hub->Publish(held[1]);
        m_hub->Publish(held[0]);
        return false;
    });
    QVERIFY(StartClient());

    TZAVIpcZmqMessageData first = Request(5, "A");
    TZAVIpcZmqMessageData second = Request(5, "B");
    int results[2] = {-1, -1};
    std::thread one([&] { results[0] = TIpcCoreClient::SendRequest(&first, 5000); });
    // The second thread starts once "A" is at the hub, which fixes held[0] as "A" and held[1] as
    // "B".
    QVERIFY(m_hub->WaitRequests(1, 5000));
    std::thread two([&] { results[1] = TIpcCoreClient::SendRequest(&second, 5000); });
    // Both threads write to locals of this function, so they are joined before any check that
    // could return early.
    one.join();
    two.join();
    QCOMPARE(results[0], 0);
    QCOMPARE(results[1], 0);
    QCOMPARE(first.ResultApi(), int('A'));
    QCOMPARE(second.ResultApi(), int('B'));
    QCOMPARE(first.RequestCode(), 5);
    // Request() set neither process id nor name; the client fills them in on sending.
    QCOMPARE(first.ProcessId(), static_cast<std::uint32_t>(getpid()));
    QCOMPARE(first.IpcName(), OwnTopic());
}

void TestIpcCoreClient::repliesForOtherProcessesAreIgnored()
{
    m_hub->SetHandler([&](TZAVIpcZmqMessageData& request) {
        // A client whose process id begins with ours, and a reply naming another process.
        TZAVIpcZmqMessageData longerName = request;
        // ZeroMQ matches topics by prefix: a subscription ending in "412" also lets "4127"
        // through, so the client has to compare the whole name itself.
        longerName.SetIpcName(OwnTopic() + "7");
        longerName.SetResultApi(99);
        TZAVIpcZmqMessageData otherProcess = request;
        // Name, code and GUID are still right here, so the process id alone must rule this reply
        // out.
        otherProcess.SetProcessId(request.ProcessId() + 1);
        otherProcess.SetResultApi(98);
        request.SetResultApi(1);
        m_hub->Publish(longerName);
        m_hub->Publish(otherProcess);
        // The right reply goes last; a client that took either of the others would return 99 or
        // 98.
        m_hub->Publish(request);
        return false;
    });
    QVERIFY(StartClient());
    TZAVIpcZmqMessageData record = Request(6, kSerial);
    QCOMPARE(TIpcCoreClient::SendRequest(&record, 5000), 0);
    QCOMPARE(record.ResultApi(), 1);
}

void TestIpcCoreClient::lateReplyIsNotTakenByALaterRequest()
{
    std::vector<TZAVIpcZmqMessageData> held;
    m_hub->SetHandler([&](TZAVIpcZmqMessageData& request) {
        if (held.empty()) {
            request.SetResultApi(99);
            held.push_back(request);
            return false;
        }
        // The old reply goes out ahead of the new one with the same code 19, so matching by code
        // or by order of arrival would yield 99.
        m_hub->Publish(held[0]);
        request.SetResultApi(1);
        m_hub->Publish(request);
        return false;
    });
    QVERIFY(StartClient());
    TZAVIpcZmqMessageData first = Request(19, kSerial);
    QCOMPARE(TIpcCoreClient::SendRequest(&first, 200), int(TIpcCoreClient::SendTimeout));
    TZAVIpcZmqMessageData second = Request(19, kSerial);
    QCOMPARE(TIpcCoreClient::SendRequest(&second, 5000), 0);
    QCOMPARE(second.ResultApi(), 1);
}

void TestIpcCoreClient::deviceEventsAreFiltered()
{
    QVERIFY(StartClient());
    QVERIFY(PublishUntilSeen(Sentinel()));
    TIpcCoreClient::EnableCodeEvent(kSerial);
    TIpcCoreClient::EnableCodeEvent("ZAV370500000"); // 12 characters: nothing happens
    // The length is given explicitly, and it is part of the rule: the same bytes cut to 6 or
    // extended to 8 are dropped below.
    const std::string code("\x04\x62\xD5\x3C\x88\xD8\x8C", 7);
    TZAVIpcZmqMessageData noParams = Sentinel();
    noParams.PopFirstParam();

    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'E', "ZAV3705000002", code)); // not enabled
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'E', "ZAV370500000", code));  // short serial
    // Status values are checked per event: 3 passes with 1 but not with 0, and 5 passes with 3, as
    // in PublishUntilSeen, but not with 4.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(3, 'E', kSerial, std::string(1, '\0')));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(5, 'E', kSerial, std::string(1, '\x04')));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(4, 'E', kSerial, std::string()));
    m_hub->Publish(noParams);
    // Dropped although its parameter is a full serial, the same form that events 0 and 1 use.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(6, 'E', kSerial, kSerial));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'E', kSerial, code.substr(0, 6)));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'E', kSerial, code + '\0'));
    // The nine events before this one must vanish. Events arrive in the order sent, so if one of
    // them had passed, it would take the place of this one at events[0].
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'G', kSerial, kSerial));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'G', kSerial, code));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(4, 'G', kSerial, std::string(1, '\x02')));
    QVERIFY(m_events.WaitCount(3, 5000));

    const std::vector<ZAVDeviceEventData> events = m_events.Events();
    QCOMPARE(events.size(), std::size_t(3));
    QCOMPARE(events[0].eventId, 0);
    QCOMPARE(events[0].driveLetter, 'G');
    QCOMPARE(std::string(events[0].serial), kSerial);
    QCOMPARE(events[1].eventId, 2);
    QCOMPARE(std::string(reinterpret_cast<const char*>(events[1].code), 7), code);
    QCOMPARE(events[2].eventId, 4);
    QCOMPARE(events[2].status, 2);

    TIpcCoreClient::DisableCodeEvent(kSerial);
    // The same event passed above while the serial was enabled. The sentinel behind it proves it
    // was handled: the fourth entry has id 3, not 2.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'G', kSerial, code));
    m_hub->Publish(Sentinel());
    QVERIFY(m_events.WaitCount(4, 5000));
    QCOMPARE(m_events.Events()[3].eventId, 3);
}

void TestIpcCoreClient::removalHoldKeepsTheNewDriveLetter()
{
    TIpcClock::SetForTest(nullptr, [this] { return m_seconds.load(); });
    QVERIFY(StartClient());
    QVERIFY(PublishUntilSeen(Sentinel()));

    m_hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'E', kSerial, kSerial));
    QVERIFY(m_events.WaitCount(1, 5000));
    // Moved on after the removal was seen, so that the removal counts as having happened at 1000.
    m_seconds = 1002;
    // The arrival is held back while the sentinel sent after it gets through, so the hold does not
    // stop other events.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'F', kSerial, kSerial));
    m_hub->Publish(Sentinel());
    QVERIFY(m_events.WaitCount(2, 5000));
    m_seconds = 1004;
    m_hub->Publish(Sentinel());
    QVERIFY(m_events.WaitCount(3, 5000));
    m_seconds = 1005;
    // Nothing is published here. At 1004 the arrival was still held; at 1005, five seconds after
    // the removal, the client releases it by itself, with the new letter 'F'.
    QVERIFY(m_events.WaitCount(4, 5000));
    const std::vector<ZAVDeviceEventData> events = m_events.Events();
    QCOMPARE(events.size(), std::size_t(4));
    QCOMPARE(events[0].eventId, 1);
    QCOMPARE(events[0].driveLetter, 'E');
    QCOMPARE(events[1].eventId, 3);
    QCOMPARE(events[2].eventId, 3);
    QCOMPARE(events[3].eventId, 0);
    QCOMPARE(events[3].driveLetter, 'F');
    QCOMPARE(std::string(events[3].serial), kSerial);
}

void TestIpcCoreClient::silenceRaisesEvent7Every3Seconds()
{
    // Set before the client starts, so the heartbeats it hears are stamped with the standing time
    // 1000000.
    TIpcClock::SetForTest([this] { return m_ms.load(); }, nullptr);
    QVERIFY(StartClient());
    m_hub->SetHeartbeat(false);
    // Heartbeats already on their way are taken while the clock stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_events.Clear();

    // The clock reads 1002999 and nothing may come; at 1003000 the first event is due. The count
    // then starts again: quiet at 1005999, second event at 1006000.
    m_ms += 2999;
    QVERIFY(!m_events.WaitCount(1, 200));
    m_ms += 1;
    QVERIFY(m_events.WaitCount(1, 5000));
    m_ms += 2999;
    QVERIFY(!m_events.WaitCount(2, 200));
    m_ms += 1;
    QVERIFY(m_events.WaitCount(2, 5000));
    for (const ZAVDeviceEventData& event : m_events.Events()) {
        QCOMPARE(event.eventId, 7);
        // The event concerns the hub and no single device, so letter and serial stay empty.
        QCOMPARE(event.driveLetter, '\0');
        QCOMPARE(event.serial[0], '\0');
    }
}

void TestIpcCoreClient::abortAndUninitEndWaitsQuickly()
{
    m_hub->SetHandler([](TZAVIpcZmqMessageData&) { return false; });
    QVERIFY(StartClient());
    TZAVIpcZmqMessageData record = Request(5, std::string());
    int result = -1;
    std::thread waiting([&] { result = TIpcCoreClient::SendRequest(&record, 10000); });
    // Abort must meet a send that is under way, so the request has to be at the hub first.
    QVERIFY(m_hub->WaitRequests(1, 5000));
    const Clock::time_point aborted = Clock::now();
    TIpcCoreClient::Abort();
    waiting.join();
    QCOMPARE(result, int(TIpcCoreClient::SendShutDown));
    QVERIFY(MsSince(aborted) < 500);
    // An abort lasts: later sends return at once too, until Uninit clears the state, as the last
    // check shows.
    QCOMPARE(TIpcCoreClient::SendRequest(&record, 10000), int(TIpcCoreClient::SendShutDown));

    // devicehub gone: the threads still end at once.
    m_hub->Stop();
    const Clock::time_point stopping = Clock::now();
    TIpcCoreClient::Uninit();
    QVERIFY(MsSince(stopping) < 1500);
    QVERIFY(!TIpcCoreClient::IsAborted());
}

// No application object and no event loop exist here, so waits in these tests cannot depend on
// queued Qt signals.
QTEST_APPLESS_MAIN(TestIpcCoreClient)
#include "TestIpcCoreClient.moc"
