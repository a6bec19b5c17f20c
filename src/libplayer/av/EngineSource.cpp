/*
 * Lets the engine read a media through callbacks on a private protocol instead of opening it
 * itself. A source gets its address on construction, waits in a process-wide table once offered,
 * and moves to a second table when the engine opens it, keyed by the cookie that the later
 * callbacks bring back. Each callback that reaches the input enters its gate first and leaves it
 * afterwards. The table lock and a source's own lock are never held together, and closing wakes
 * whoever waits in WaitClosed.
 */
#include "libplayer/av/EngineSource.h"
#include "libplayer/av/Mpv.h"

#include <QHash>
#include <chrono>

namespace AV {

namespace {

const char kProtocol[] = "tavelo-input";

// The sources the engine may open, by address; an address opens at most once. The open ones are
// known to the engine by a number, not an address: the engine may still cancel a stream it has
// just closed, and a number of a closed stream finds nothing.
struct TSourceTable {
    std::mutex lock;
    QHash<QByteArray, std::shared_ptr<EngineSource>> pending;
    QHash<quintptr, std::shared_ptr<EngineSource>> open;
    quint64 next = 0;
    quintptr nextCookie = 0;
};

TSourceTable& Sources()
{
    static TSourceTable table;
    return table;
}

// The open source of a cookie, or null once its stream closed.
std::shared_ptr<EngineSource> Opened(void* cookie, bool close = false)
{
    // The returned shared pointer keeps the source alive for the rest of a callback, even when
    // Close takes it out of the table meanwhile.
    TSourceTable& table = Sources();
    std::lock_guard<std::mutex> lock(table.lock);
    const auto key = reinterpret_cast<quintptr>(cookie);
    return close ? table.open.take(key) : table.open.value(key);
}

} // namespace

EngineSource::EngineSource(MediaIO* input) : m_input(input), m_gate(input->gate())
{
    TSourceTable& table = Sources();
    std::lock_guard<std::mutex> lock(table.lock);
    m_uri = QByteArray(kProtocol) + "://" + QByteArray::number(++table.next);
}

int EngineSource::Register(mpv_handle* mpv)
{
    return Mpv().mpv_stream_cb_add_ro(mpv, kProtocol, nullptr, &EngineSource::Open);
}

void EngineSource::Offer(const std::shared_ptr<EngineSource>& source)
{
    TSourceTable& table = Sources();
    std::lock_guard<std::mutex> lock(table.lock);
    table.pending.insert(source->m_uri, source);
}

void EngineSource::Withdraw(const std::shared_ptr<EngineSource>& source)
{
    TSourceTable& table = Sources();
    std::lock_guard<std::mutex> lock(table.lock);
    table.pending.remove(source->m_uri);
}

bool EngineSource::WaitClosed(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // m_open starts false, so a source that was never opened returns at once; a false result means
    // the engine still had the stream open at the time limit.
    return m_closedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() { return !m_open; });
}

int EngineSource::Open(void* /*userData*/, char* uri, mpv_stream_cb_info* info)
{
    std::shared_ptr<EngineSource> source;
    {
        TSourceTable& table = Sources();
        std::lock_guard<std::mutex> lock(table.lock);
        // Taking the entry out, not just looking it up, is what makes a second open of the same
        // address fail.
        source = table.pending.take(QByteArray(uri));
    }
    if (!source)
        return MPV_ERROR_LOADING_FAILED;
    {
        std::lock_guard<std::mutex> lock(source->m_lock);
        source->m_open = true;
    }
    {
        TSourceTable& table = Sources();
        std::lock_guard<std::mutex> lock(table.lock);
        // Counting starts at 1, so a cookie is never a null pointer.
        const quintptr key = ++table.nextCookie;
        table.open.insert(key, source);
        info->cookie = reinterpret_cast<void*>(key);
    }
    info->read_fn = &EngineSource::Read;
    info->seek_fn = &EngineSource::Seek;
    info->size_fn = &EngineSource::Size;
    info->close_fn = &EngineSource::Close;
    info->cancel_fn = &EngineSource::Cancel;
    return 0;
}

int64_t EngineSource::Read(void* cookie, char* buffer, uint64_t size)
{
    const std::shared_ptr<EngineSource> held = Opened(cookie);
    if (!held)
        return -1;
    EngineSource& source = *held;
    if (!source.m_gate->Enter()) {
        // A closed gate counts as a failed read, so ReadFailed can tell it from a media that ran
        // to its end.
        source.m_readFailed = true;
        return -1;
    }
    // One call asks for at most 1 GiB, which keeps the unsigned size within qint64; a shorter
    // count is a normal answer.
    const qint64 count = source.m_input->read(buffer, qint64(std::min<uint64_t>(size, 1 << 30)));
    source.m_gate->Leave();
    if (count < 0) {
        source.m_readFailed = true;
        return -1;
    }
    return count;
}

int64_t EngineSource::Seek(void* cookie, int64_t offset)
{
    const std::shared_ptr<EngineSource> held = Opened(cookie);
    if (!held)
        return MPV_ERROR_GENERIC;
    EngineSource& source = *held;
    if (!source.m_gate->Enter())
        return MPV_ERROR_GENERIC;
    const bool done = source.m_input->seek(offset);
    source.m_gate->Leave();
    return done ? offset : int64_t(MPV_ERROR_GENERIC);
}

int64_t EngineSource::Size(void* cookie)
{
    const std::shared_ptr<EngineSource> held = Opened(cookie);
    if (!held)
        return MPV_ERROR_UNSUPPORTED;
    EngineSource& source = *held;
    if (!source.m_gate->Enter())
        return MPV_ERROR_UNSUPPORTED;
    const qint64 size = source.m_input->size();
    source.m_gate->Leave();
    // An input that reports zero or less has no known size, which is answered as unsupported
    // rather than as an empty media.
    return size > 0 ? size : int64_t(MPV_ERROR_UNSUPPORTED);
}

void EngineSource::Cancel(void* cookie)
{
    const std::shared_ptr<EngineSource> held = Opened(cookie);
    if (!held)
        return;
    EngineSource& source = *held;
    if (!source.m_gate->Enter())
        return;
    // The gate counts callers and does not exclude them, so this gets through while a Read is
    // blocked inside.
    source.m_input->cancelRead();
    source.m_gate->Leave();
}

void EngineSource::Close(void* cookie)
{
    const std::shared_ptr<EngineSource> held = Opened(cookie, true);
    if (!held)
        return;
    std::lock_guard<std::mutex> lock(held->m_lock);
    held->m_open = false;
    held->m_closedChanged.notify_all();
}

} // namespace AV
