/*
 * Tests the subscriber and ventilator wrappers against plain ZeroMQ sockets on local ports. They
 * cover the results of calls made in the wrong order, filtering by topic prefix and size, sending
 * while no server listens, and an encrypted connection. Connections and subscriptions take effect
 * in the background, so the tests repeat a message until it arrives or ten seconds have passed.
 */
#include "device/ipc/TIpcCurveKeys.h"
#include "device/ipc/TIpcZmqSubcriber.h"
#include "device/ipc/TIpcZmqVentilator.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <zmq.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// The star lets the system choose a free port; last_endpoint then gives the address with the real
// number, which a client can connect to.
std::string BindAnyPort(zmq::socket_t& socket)
{
    socket.bind("tcp://127.0.0.1:*");
    return socket.get(zmq::sockopt::last_endpoint);
}

// Publishes `text` until the subscriber receives something or the time runs out.
bool PublishUntilReceived(zmq::socket_t& publisher, TIpcZmqSubcriber& subscriber, const std::string& text,
                          std::string* received)
{
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        // A publisher drops messages for which it has no subscriber yet, so one send could be lost
        // and the text is sent again in each round.
        publisher.send(zmq::buffer(text), zmq::send_flags::dontwait);
        zmq::message_t message;
        // Recv does not block, so it is polled about once a millisecond, up to 20 times between
        // two sends.
        for (int i = 0; i < 20; ++i) {
            if (subscriber.Recv(&message)) {
                *received = message.to_string();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return false;
}

} // namespace

TEST(TIpcZmqConnectors, CallsOutOfOrderFailSafely)
{
    TIpcZmqSubcriber subscriber;
    zmq::message_t message;
    // Before Connect there is no socket: Subscribe reports -1, Recv and Send report false, and
    // SetOption throws.
    EXPECT_EQ(subscriber.Subscribe("x"), -1);
    EXPECT_FALSE(subscriber.Recv(&message));
    EXPECT_THROW(subscriber.SetOption(ZMQ_LINGER, "\0\0\0\0", 4), zmq::error_t);
    TIpcZmqVentilator ventilator;
    EXPECT_FALSE(ventilator.Send(&message));

    // The address has no port and is refused with -2. The object stays unconnected, so the next
    // Connect may succeed.
    EXPECT_EQ(subscriber.Connect("tcp://no-such-endpoint"), -2);
    EXPECT_FALSE(subscriber.IsConnected());
    // A TCP connect in ZeroMQ completes in the background, so it succeeds even when nobody listens
    // on the port.
    ASSERT_EQ(subscriber.Connect("tcp://127.0.0.1:9"), 0);
    // A second Connect is refused and leaves the first endpoint in place.
    EXPECT_EQ(subscriber.Connect("tcp://127.0.0.1:10"), -1);
    EXPECT_EQ(subscriber.Endpoint(), "tcp://127.0.0.1:9");
    EXPECT_EQ(subscriber.Subscribe("x"), 0);

    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(subscriber.Recv(&message));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    subscriber.Close();
    // Closing twice is allowed, and the endpoint is empty afterwards.
    subscriber.Close();
    EXPECT_EQ(subscriber.Endpoint(), "");
}

TEST(TIpcZmqConnectors, SubscriberFiltersByPrefixAndRefusesOversizeMessages)
{
    zmq::context_t context;
    zmq::socket_t publisher(context, zmq::socket_type::pub);
    const std::string endpoint = BindAnyPort(publisher);
    TIpcZmqSubcriber subscriber;
    ASSERT_EQ(subscriber.Connect(endpoint), 0);
    ASSERT_EQ(subscriber.Subscribe("ZAVDeviceControl.Global"), 0);

    std::string received;
    // Shows that the subscription is active, so silence later is not just a slow connection.
    ASSERT_TRUE(PublishUntilReceived(publisher, subscriber, "ZAVDeviceControl.Global-1", &received));
    publisher.send(zmq::buffer(std::string("ZAVDeviceControl.DeviceEvent")), zmq::send_flags::none);
    // The text begins with the subscribed prefix, so the filter lets it pass and its size must
    // stop it: 23 + 212 + 10485760 = 10485995 bytes.
    std::string huge = "ZAVDeviceControl.Global" + std::string(212 + 10485760, 'h');
    publisher.send(zmq::buffer(huge), zmq::send_flags::none);
    // ZeroMQ drops a connection that carries an oversize message; nothing of it is delivered.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(500);
    std::size_t largest = 0;
    while (Clock::now() < end) {
        zmq::message_t message;
        if (subscriber.Recv(&message))
            largest = std::max(largest, message.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Copies of the short first message, 25 bytes long, may still arrive, so the bound is not
    // zero.
    EXPECT_LT(largest, 1000u);
}

TEST(TIpcZmqConnectors, VentilatorNeverQueuesForAMissingServer)
{
    std::string endpoint;
    {
        // The probe finds a free port and gives it up at the end of the block, which leaves an
        // address where nobody listens.
        zmq::context_t probeContext;
        zmq::socket_t probe(probeContext, zmq::socket_type::pull);
        endpoint = BindAnyPort(probe);
    }
    TIpcZmqVentilator ventilator;
    ASSERT_EQ(ventilator.Connect(endpoint), 0);
    zmq::message_t stale(std::string("stale"));
    const Clock::time_point start = Clock::now();
    // Send reports success and returns promptly although there is no server to take the message.
    EXPECT_TRUE(ventilator.Send(&stale));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

    zmq::context_t context;
    zmq::socket_t sink(context, zmq::socket_type::pull);
    // The server appears at the address the ventilator has been trying to reach, so its connection
    // can now complete.
    sink.bind(endpoint);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    std::string first;
    while (first.empty() && Clock::now() < end) {
        zmq::message_t fresh(std::string("fresh"));
        ventilator.Send(&fresh);
        zmq::message_t message;
        if (sink.recv(message, zmq::recv_flags::dontwait))
            first = message.to_string();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Had "stale" been queued, it would have arrived ahead of the later messages.
    EXPECT_EQ(first, "fresh");
}

TEST(TIpcZmqConnectors, CurveKeysReachACurveServer)
{
    TIpcCurveKeys keys;
    std::string error;
    ASSERT_TRUE(keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error)) << error;
    zmq::context_t context;
    zmq::socket_t publisher(context, zmq::socket_type::pub);
    // The CURVE options must be set before the bind, since ZeroMQ applies them to endpoints opened
    // afterwards.
    publisher.set(zmq::sockopt::curve_server, 1);
    publisher.set(zmq::sockopt::curve_secretkey, keys.ServerSecret());
    const std::string endpoint = BindAnyPort(publisher);

    TIpcZmqSubcriber subscriber;
    // Comes before Connect for the same reason: the keys must be on the socket when the connection
    // is made.
    subscriber.UseCurve(keys);
    ASSERT_EQ(subscriber.Connect(endpoint), 0);
    ASSERT_EQ(subscriber.Subscribe(""), 0);
    std::string received;
    // With keys that do not match, the handshake would fail and this would end after ten seconds
    // with nothing received.
    ASSERT_TRUE(PublishUntilReceived(publisher, subscriber, "secret hello", &received));
    EXPECT_EQ(received, "secret hello");
}
