#pragma once

#include "device/ipc/TIpcCurveKeys.h"

#include <cstddef>
#include <memory>
#include <string>

namespace zmq {
class context_t;
class socket_t;
} // namespace zmq

// One connected ZeroMQ socket of the device link's client side, with a context of its own.
// With keys given (UseCurve, before Connect) the socket speaks CURVE as a client of devicehub.
// Receiving sockets refuse messages larger than the largest record. Used by one thread at a time.
class TIpcZmqBaseConnector
{
public:
    TIpcZmqBaseConnector();
    virtual ~TIpcZmqBaseConnector();
    TIpcZmqBaseConnector(const TIpcZmqBaseConnector&) = delete;
    TIpcZmqBaseConnector& operator=(const TIpcZmqBaseConnector&) = delete;

    // 0 connected; -1 already holds a context or socket; -2 a ZeroMQ failure (all closed again).
    virtual int Connect(const std::string& endpoint, int socketType);
    virtual void Close();

    void UseCurve(const TIpcCurveKeys& keys);
    // Throws zmq::error_t when ZeroMQ refuses the option.
    void SetOption(int option, const void* value, std::size_t length);
    bool IsConnected() const { return m_socket != nullptr; }
    // Waits up to timeoutMs until the socket has a message to read or wakeFd (-1: none) becomes
    // readable; true when the socket has one.
    bool WaitReadable(int wakeFd, int timeoutMs) const;
    const std::string& Endpoint() const { return m_endpoint; }

protected:
    zmq::socket_t* Socket() const { return m_socket.get(); }

private:
    void Configure(int socketType);

    std::unique_ptr<zmq::context_t> m_context;
    std::unique_ptr<zmq::socket_t> m_socket;
    std::string m_endpoint;
    TIpcCurveKeys m_keys;
};
