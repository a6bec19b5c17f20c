#pragma once

#include <future>
#include <string>
#include <thread>

namespace zmq {
class context_t;
}

// Answers ZeroMQ's authentication requests for the sockets of one context: only a CURVE client
// with the one accepted public key may connect. It runs on a thread of its own and ends when the
// context is shut down.
class TIpcZapHandler
{
public:
    TIpcZapHandler(zmq::context_t& context, const std::string& acceptedClientKeyZ85);
    ~TIpcZapHandler();
    TIpcZapHandler(const TIpcZapHandler&) = delete;
    TIpcZapHandler& operator=(const TIpcZapHandler&) = delete;

    // Binds the handler before any socket of the context binds; false when that fails.
    bool Start();
    // Call after the context was shut down (zmq::context_t::shutdown).
    void Join();

private:
    void Run(std::promise<bool> started);

    zmq::context_t& m_context;
    std::string m_acceptedKey;
    std::thread m_thread;
};
