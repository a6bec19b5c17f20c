/*
 * Opens, configures, polls and closes one client socket together with its context. Connect creates
 * the context, then the socket, and lets Configure set the options before the connection starts; a
 * ZeroMQ error on the way ends in Close, so Connect can be tried again. UseCurve only stores the
 * keys, which Configure reads during the next Connect.
 */
#include "device/ipc/TIpcZmqBaseConnector.h"

#include "device/ipc/IpcSockets.h"

#include <cerrno>
#include <zmq.hpp>

TIpcZmqBaseConnector::TIpcZmqBaseConnector() = default;

TIpcZmqBaseConnector::~TIpcZmqBaseConnector()
{
    TIpcZmqBaseConnector::Close();
}

bool TIpcZmqBaseConnector::WaitReadable(int wakeFd, int timeoutMs) const
{
    zmq_pollitem_t items[2] = {};
    int count = 0;
    if (m_socket)
        items[count++] = {m_socket->handle(), -1, ZMQ_POLLIN, 0};
    if (wakeFd >= 0)
        items[count++] = {nullptr, wakeFd, ZMQ_POLLIN, 0};
    // A wake-up through wakeFd alone makes the poll count positive but the result false. Without a
    // socket, slot 0 holds wakeFd, so m_socket is tested before revents.
    return zmq_poll(items, count, timeoutMs) > 0 && m_socket && (items[0].revents & ZMQ_POLLIN) != 0;
}

void TIpcZmqBaseConnector::UseCurve(const TIpcCurveKeys& keys)
{
    m_keys = keys;
}

int TIpcZmqBaseConnector::Connect(const std::string& endpoint, int socketType)
{
    if (m_context || m_socket)
        return -1;
    try {
        m_context = ipc::MakeLinkContext();
        m_socket = std::make_unique<zmq::socket_t>(*m_context, socketType);
        Configure(socketType);
        m_socket->connect(endpoint);
    } catch (const zmq::error_t&) {
        Close();
        return -2;
    }
    m_endpoint = endpoint;
    return 0;
}

void TIpcZmqBaseConnector::Configure(int socketType)
{
    m_socket->set(zmq::sockopt::linger, 0);
    if (m_keys.IsValid()) {
        m_socket->set(zmq::sockopt::curve_serverkey, m_keys.ServerPublic());
        m_socket->set(zmq::sockopt::curve_publickey, m_keys.ClientPublic());
        m_socket->set(zmq::sockopt::curve_secretkey, m_keys.ClientSecret());
    }
    ipc::LimitIncomingSize(*m_socket, socketType);
    // Requests wait only for a live server, never queue for one that is gone or not yet there.
    if (socketType == ZMQ_PUSH)
        m_socket->set(zmq::sockopt::immediate, 1);
}

void TIpcZmqBaseConnector::Close()
{
    if (m_socket) {
        m_socket->close();
        m_socket.reset();
    }
    // The context goes last, because ending a context blocks while a socket of it is still open.
    if (m_context) {
        m_context->close();
        m_context.reset();
    }
    m_endpoint.clear();
}

void TIpcZmqBaseConnector::SetOption(int option, const void* value, std::size_t length)
{
    if (!m_socket) {
        // zmq::error_t takes its code from errno when it is built.
        errno = ENOTSOCK;
        throw zmq::error_t();
    }
    if (zmq_setsockopt(m_socket->handle(), option, value, length) != 0)
        throw zmq::error_t();
}
