#pragma once

#include "libplayer/av/MediaIO.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

struct mpv_handle;
struct mpv_stream_cb_info;

namespace AV {

// The stream the engine reads one loaded media from: its callbacks pass the input's gate, so
// none runs into an input that has gone. Shared by the player and the engine's open stream.
class EngineSource
{
public:
    explicit EngineSource(MediaIO* input);

    // The address the engine is given for this source.
    QByteArray Uri() const { return m_uri; }
    // Registers the stream protocol on a new engine handle.
    static int Register(mpv_handle* mpv);
    // Makes the source openable by its address once; Withdraw takes back one not opened yet.
    static void Offer(const std::shared_ptr<EngineSource>& source);
    static void Withdraw(const std::shared_ptr<EngineSource>& source);

    bool ReadFailed() const { return m_readFailed; }
    // Waits until the engine closed the stream, at most timeoutMs; true when it did (or never opened it).
    bool WaitClosed(int timeoutMs);

private:
    static int Open(void* userData, char* uri, mpv_stream_cb_info* info);
    static int64_t Read(void* cookie, char* buffer, uint64_t size);
    static int64_t Seek(void* cookie, int64_t offset);
    static int64_t Size(void* cookie);
    static void Close(void* cookie);
    static void Cancel(void* cookie);

    MediaIO* m_input = nullptr;
    std::shared_ptr<MediaIO::Gate> m_gate;
    QByteArray m_uri;
    std::atomic<bool> m_readFailed{false};
    std::mutex m_lock;
    std::condition_variable m_closedChanged;
    bool m_open = false;
};

} // namespace AV
