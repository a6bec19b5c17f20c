#pragma once

#include "device/ipc/TIpcCurveKeys.h"

#include <memory>
#include <string>

namespace zmq {
class context_t;
class socket_t;
} // namespace zmq

class TIpcZapHandler;

// One bound ZeroMQ socket of devicehub's side of the link, with a context of its own. With keys
// given (UseCurve, before Bind) the socket is a CURVE server that admits only the client key of
// the set. Receiving sockets refuse messages larger than the largest record.
class TIpcZmqBaseBinder
{
public:
    TIpcZmqBaseBinder();
    virtual ~TIpcZmqBaseBinder();
    TIpcZmqBaseBinder(const TIpcZmqBaseBinder&) = delete;
    TIpcZmqBaseBinder& operator=(const TIpcZmqBaseBinder&) = delete;

    // 0 bound; -1 already holds a context or socket; -2 a ZeroMQ failure (all closed again).
    virtual int Bind(const std::string& endpoint, int socketType);
    virtual void Close();

    void UseCurve(const TIpcCurveKeys& keys);
    bool IsBound() const { return m_socket != nullptr; }
    const std::string& Endpoint() const { return m_endpoint; }
    // The address actually bound (with the port chosen for a "*" port).
    std::string BoundEndpoint() const;

protected:
    zmq::socket_t* Socket() const { return m_socket.get(); }

private:
    void Configure(int socketType);

    std::unique_ptr<zmq::context_t> m_context;
    std::unique_ptr<TIpcZapHandler> m_zapHandler;
    std::unique_ptr<zmq::socket_t> m_socket;
    std::string m_endpoint;
    TIpcCurveKeys m_keys;
};
