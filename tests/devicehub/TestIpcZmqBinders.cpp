/*
 * Exercises the hub's receiving and publishing sockets over loopback TCP, first their bind and
 * close rules, then who may deliver to a sink using CURVE keys. Sinks bind to a wildcard port, and
 * clients connect to the address that BoundEndpoint reports. Keys are set before Bind or Connect,
 * because ZeroMQ applies such options to later binds and connects.
 */
#include "device/ipc/TIpcCurveKeys.h"
#include "device/ipc/TIpcZmqVentilator.h"
#include "devicehub/TIpcZmqPublisher.h"
#include "devicehub/TIpcZmqSink.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <zmq.hpp>

namespace {

using Clock = std::chrono::steady_clock;

TIpcCurveKeys LinkKeys()
{
    TIpcCurveKeys keys;
    std::string error;
    // EXPECT is used because an ASSERT would need a function that returns void.
    EXPECT_TRUE(keys.LoadOrCreate(platform::PrivateRuntimeDir(), &error)) << error;
    return keys;
}

// Sends from the ventilator until the sink receives or the time runs out.
bool Delivered(TIpcZmqVentilator& ventilator, TIpcZmqSink& sink, std::chrono::milliseconds timeout)
{
    const Clock::time_point end = Clock::now() + timeout;
    // Sending is repeated because connecting and the CURVE handshake finish in the background. The
    // first message received settles the result, even if its text is wrong.
    while (Clock::now() < end) {
        zmq::message_t request(std::string("request"));
        ventilator.Send(&request);
        zmq::message_t received;
        if (sink.Recv(&received, 10))
            return received.to_string() == "request";
    }
    return false;
}

} // namespace

TEST(TIpcZmqBinders, BindOnceAndCloseSafely)
{
    TIpcZmqSink sink;
    zmq::message_t message;
    EXPECT_FALSE(sink.Recv(&message));
    // A failed bind must leave the sink unbound, so that the next Bind can succeed; a second Bind
    // on a bound sink gives -1 and keeps the first.
    EXPECT_EQ(sink.Bind("tcp://no-such-host:1"), -2);
    EXPECT_FALSE(sink.IsBound());
    ASSERT_EQ(sink.Bind("tcp://127.0.0.1:*"), 0);
    EXPECT_EQ(sink.Bind("tcp://127.0.0.1:*"), -1);
    // Endpoint returns the address as requested, wildcard included, so it cannot be used to
    // connect.
    EXPECT_EQ(sink.Endpoint(), "tcp://127.0.0.1:*");
    EXPECT_FALSE(sink.Recv(&message, 5));
    sink.Close();
    sink.Close();
    EXPECT_EQ(sink.Endpoint(), "");

    TIpcZmqPublisher publisher;
    EXPECT_FALSE(publisher.Send(&message));
    publisher.UseCurve(LinkKeys());
    ASSERT_EQ(publisher.Bind("tcp://127.0.0.1:*"), 0);
    EXPECT_TRUE(publisher.Send(&message));
}

TEST(TIpcZmqBinders, OnlyTheLinkClientKeyIsAdmitted)
{
    const TIpcCurveKeys keys = LinkKeys();
    TIpcZmqSink sink;
    sink.UseCurve(keys);
    ASSERT_EQ(sink.Bind("tcp://127.0.0.1:*"), 0);
    const std::string endpoint = sink.BoundEndpoint();

    TIpcZmqVentilator friendly;
    friendly.UseCurve(keys);
    ASSERT_EQ(friendly.Connect(endpoint), 0);
    EXPECT_TRUE(Delivered(friendly, sink, std::chrono::seconds(10)));

    TIpcZmqVentilator plain;
    ASSERT_EQ(plain.Connect(endpoint), 0);
    // Proving absence uses up the full half second, whereas the ten seconds above are just an
    // upper limit.
    EXPECT_FALSE(Delivered(plain, sink, std::chrono::milliseconds(500)));

    // The right server key with a client key pair of its own.
    zmq::context_t context;
    zmq::socket_t stranger(context, zmq::socket_type::push);
    // A Z85 key is 40 characters plus the closing zero.
    char publicKey[41], secretKey[41];
    ASSERT_EQ(zmq_curve_keypair(publicKey, secretKey), 0);
    stranger.set(zmq::sockopt::curve_serverkey, keys.ServerPublic());
    stranger.set(zmq::sockopt::curve_publickey, std::string(publicKey));
    stranger.set(zmq::sockopt::curve_secretkey, std::string(secretKey));
    // Without this, destroying the context could wait forever for messages that the sink does not
    // accept.
    stranger.set(zmq::sockopt::linger, 0);
    stranger.connect(endpoint);
    for (int i = 0; i < 50; ++i)
        stranger.send(zmq::buffer(std::string("stranger")), zmq::send_flags::dontwait);
    zmq::message_t received;
    EXPECT_FALSE(sink.Recv(&received, 500));
    // Rejected clients must not stop the sink from serving the right one.
    EXPECT_TRUE(Delivered(friendly, sink, std::chrono::seconds(10)));
}
