/*
 * Answers ZeroMQ's authentication requests on a REP socket run by a thread of its own, with 200
 * when the client's CURVE key equals the accepted one and 400 otherwise. Start launches Run and
 * waits on a promise, so its caller knows whether the endpoint is bound before going on. The loop
 * ends when the context's shutdown makes the blocking receive throw ETERM, and Join relies on that
 * while the loop runs.
 */
#include "devicehub/TIpcZapHandler.h"

#include "devicehub/DeviceHubLog.h"

#include <vector>
#include <zmq.hpp>

namespace {

constexpr const char* kZapEndpoint = "inproc://zeromq.zap.01";

// Request frames: version, request id, domain, address, identity, mechanism, credentials.
bool ReadRequest(zmq::socket_t& socket, std::vector<zmq::message_t>* frames)
{
    frames->clear();
    do {
        frames->emplace_back();
        if (!socket.recv(frames->back(), zmq::recv_flags::none))
            return false;
    } while (frames->back().more());
    return true;
}

// A REP socket must send the whole reply before it can receive again. The request id goes back
// unchanged so ZeroMQ can match the answer, and the last two frames, user id and metadata, stay
// empty.
void Reply(zmq::socket_t& socket, const zmq::message_t& requestId, bool accepted)
{
    socket.send(zmq::buffer(std::string("1.0")), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(requestId.data(), requestId.size()), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(std::string(accepted ? "200" : "400")), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(std::string(accepted ? "OK" : "Unknown key")), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(std::string()), zmq::send_flags::sndmore);
    socket.send(zmq::buffer(std::string()), zmq::send_flags::none);
}

} // namespace

TIpcZapHandler::TIpcZapHandler(zmq::context_t& context, const std::string& acceptedClientKeyZ85)
    : m_context(context), m_acceptedKey(32, '\0')
{
    // Z85 turns 40 characters into 32 bytes. A key that does not decode leaves m_acceptedKey
    // empty, which makes Start refuse.
    if (acceptedClientKeyZ85.size() != 40
        || !zmq_z85_decode(reinterpret_cast<std::uint8_t*>(&m_acceptedKey[0]), acceptedClientKeyZ85.c_str()))
        m_acceptedKey.clear();
}

TIpcZapHandler::~TIpcZapHandler()
{
    Join();
}

bool TIpcZapHandler::Start()
{
    if (m_acceptedKey.empty() || m_thread.joinable())
        return false;
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    m_thread = std::thread(&TIpcZapHandler::Run, this, std::move(started));
    return result.get();
}

void TIpcZapHandler::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TIpcZapHandler::Run(std::promise<bool> started)
{
    try {
        zmq::socket_t socket(m_context, zmq::socket_type::rep);
        socket.set(zmq::sockopt::linger, 0);
        socket.bind(kZapEndpoint);
        started.set_value(true);
        std::vector<zmq::message_t> frames;
        while (ReadRequest(socket, &frames)) {
            // A CURVE request has six fixed frames and one credential, the raw 32-byte key, hence
            // the comparison with the decoded form.
            const bool accepted = frames.size() == 7 && frames[5].to_string() == "CURVE"
                                  && frames[6].to_string() == m_acceptedKey;
            if (!accepted)
                devicehub::WriteLog("IpcCore Refused An Unknown Client");
            // ReadRequest yields at least one frame, so frames[0] exists even when the id is
            // missing.
            Reply(socket, frames.size() > 1 ? frames[1] : frames[0], accepted);
        }
    } catch (const zmq::error_t& error) {
        if (error.num() != ETERM)
            devicehub::WriteLog("IpcCore Authentication Handler Fail %d", error.num());
    }
    // If the bind failed, this releases Start with false. After a successful bind the promise is
    // already set, and the future_error it throws is dropped.
    try {
        started.set_value(false);
    } catch (const std::future_error&) {
    }
}
