/*
 * Owns one ZeroMQ context and the socket bound in it, plus an authentication handler when valid
 * keys were given. Bind builds them in the order context, handler, socket, and a ZeroMQ error at
 * any step goes through Close, so a later Bind can start afresh.
 */
#include "devicehub/TIpcZmqBaseBinder.h"

#include "device/ipc/IpcSockets.h"
#include "devicehub/TIpcZapHandler.h"

#include <zmq.hpp>

namespace {
// Long enough to flush a last reply at shut-down, short enough never to hang it.
constexpr int kLingerMs = 500;
} // namespace

TIpcZmqBaseBinder::TIpcZmqBaseBinder() = default;

TIpcZmqBaseBinder::~TIpcZmqBaseBinder()
{
    TIpcZmqBaseBinder::Close();
}

void TIpcZmqBaseBinder::UseCurve(const TIpcCurveKeys& keys)
{
    m_keys = keys;
}

int TIpcZmqBaseBinder::Bind(const std::string& endpoint, int socketType)
{
    if (m_context || m_socket)
        return -1;
    try {
        m_context = ipc::MakeLinkContext();
        if (m_keys.IsValid()) {
            m_zapHandler = std::make_unique<TIpcZapHandler>(*m_context, m_keys.ClientPublic());
            // The handler has to be listening before the socket accepts its first client; the
            // throw shares the cleanup below.
            if (!m_zapHandler->Start())
                throw zmq::error_t();
        }
        m_socket = std::make_unique<zmq::socket_t>(*m_context, socketType);
        // These options affect only later binds, so they are set first.
        Configure(socketType);
        m_socket->bind(endpoint);
    } catch (const zmq::error_t&) {
        Close();
        return -2;
    }
    m_endpoint = endpoint;
    return 0;
}

void TIpcZmqBaseBinder::Configure(int socketType)
{
    m_socket->set(zmq::sockopt::linger, kLingerMs);
    if (m_keys.IsValid()) {
        m_socket->set(zmq::sockopt::curve_server, 1);
        m_socket->set(zmq::sockopt::curve_secretkey, m_keys.ServerSecret());
        m_socket->set(zmq::sockopt::zap_domain, std::string("devicehub"));
    }
    ipc::LimitIncomingSize(*m_socket, socketType);
}

void TIpcZmqBaseBinder::Close()
{
    if (m_socket) {
        m_socket->close();
        m_socket.reset();
    }
    if (m_context) {
        // Shutdown wakes the handler's blocking receive, which lets Join return. Closing the
        // context waits for its sockets, the handler's included, so it comes after the join.
        m_context->shutdown();
        if (m_zapHandler)
            m_zapHandler->Join();
        m_zapHandler.reset();
        m_context->close();
        m_context.reset();
    }
    m_endpoint.clear();
}

std::string TIpcZmqBaseBinder::BoundEndpoint() const
{
    return m_socket ? m_socket->get(zmq::sockopt::last_endpoint) : std::string();
}
