/*
 * Starts the device client, opens pens and follows their events. Init brings the client up and
 * opens the listed pens; later arrivals reach the same OpenDevice through their drive letter. An
 * event crosses threads as bytes: OnDeviceEventCallback packs it on a client thread, Qt's queue
 * carries it, and event() passes it to HandleDeviceEvent, which updates the map before DeviceEvent
 * goes out. g_processorMutex guards the pointer the callback posts to, m_mutex the map and the
 * init flag; neither is held during a client request.
 */
#include "device/TZAVDeviceProcessor.h"

#include "app/TCustomEvent.h"
#include "device/TDeviceEventRecord.h"
#include "device/ZAVDevice.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "device/ipc/IpcLink.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <cstring>
#include <mutex>

namespace {

constexpr int kListSize = 1024;
using ipc::kSerialLength;

// The one processor the client's callback posts to; cleared before the processor goes away.
std::mutex g_processorMutex;
TZAVDeviceProcessor* g_processor = nullptr;

} // namespace

TZAVDeviceProcessor::TZAVDeviceProcessor(QObject* parent) : QObject(parent)
{
    std::lock_guard<std::mutex> lock(g_processorMutex);
    g_processor = this;
}

TZAVDeviceProcessor::~TZAVDeviceProcessor()
{
    // The callback posts under this same mutex, so no event can be posted to this object after
    // this block. The comparison keeps an older processor from unregistering a newer one.
    std::lock_guard<std::mutex> lock(g_processorMutex);
    if (g_processor == this)
        g_processor = nullptr;
}

void TZAVDeviceProcessor::Init()
{
    // A repeated Init reports success without asking the client, which would answer -2 to a second
    // start.
    if (IsInited()) {
        emit InitDone(0, QString());
        return;
    }
    const int result = ZAVDevice_InitLib(&TZAVDeviceProcessor::OnDeviceEventCallback);
    if (result != 0) {
        emit InitDone(result, QString());
        return;
    }
    OpenListedDevices();
    {
        // The flag goes up last, so a thread that sees IsInited true does not meet a map still
        // waiting for the first list.
        QMutexLocker lock(&m_mutex);
        m_inited = true;
    }
    emit InitDone(0, QString());
}

void TZAVDeviceProcessor::OpenListedDevices()
{
    // One byte more than the client fills, so even a full list ends in a zero.
    char buffer[kListSize + 1] = {};
    const int count = ZAVDevice_GetDeviceList(buffer);
    // Split keeping empty parts: a list ending in "\n" has one empty part at its end.
    const QStringList parts = QString::fromLocal8Bit(buffer).split(QLatin1Char('\n'));
    // A negative count is an error and opens nothing. For "A\nB\n" the split gives three parts, so
    // a count of 5 is still cut to 3 - 1 = 2.
    for (int i = 0; i < qMin(count, parts.size() - 1); ++i)
        OpenDevice(parts.at(i));
}

void TZAVDeviceProcessor::Uninit()
{
    // Runs outside the lock, so readers do not wait while the client sends its last request.
    ZAVDevice_UninitLib();
    {
        QMutexLocker lock(&m_mutex);
        m_inited = false;
        m_devices.clear();
    }
    emit UninitDone(0, QString());
}

// Collects the block and the drive first and stores the record only when both are usable; a
// failure leaves the map as it was, a second open of the same drive replaces the record.
bool TZAVDeviceProcessor::OpenDevice(const QString& serial)
{
    const QByteArray serialBytes = serial.toLocal8Bit();
    std::uint8_t block[TDeviceInfo::kBlockSize] = {};
    if (ZAVDevice_GetDeviceInfo(serialBytes.constData(), block) != 0)
        return false;
    TDeviceInfo info = TDeviceInfo::FromInfoBlock(block);
    const int drive = ZAVDevice_GetDeviceDrive(serialBytes.constData());
    // The result is either a letter's character code, such as 69 for E, or an error such as -11.
    if (drive < 1)
        return false;
    info.drive = drive;
    if (!info.IsValid())
        return false;
    {
        // Only the map is guarded: readers on other threads never wait out the requests above.
        QMutexLocker lock(&m_mutex);
        m_devices[drive] = info;
    }
    // Comes after the record is stored, so the pen is already in the map when its code reads are
    // enabled.
    ZAVDevice_EnableCodeEvent(serialBytes.constData());
    return true;
}

bool TZAVDeviceProcessor::OpenDeviceByDrive(int driveLetter)
{
    // The client writes 13 characters and no terminator; the zeroed 14th byte ends the string.
    char serial[kSerialLength + 1] = {};
    if (ZAVDevice_GetDeviceSerial(static_cast<char>(driveLetter), serial) != 0)
        return false;
    return OpenDevice(QString::fromLocal8Bit(serial));
}

int TZAVDeviceProcessor::GetDeviceInfo(int handle, TDeviceInfo* out) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_devices.find(handle);
    if (it == m_devices.end() || !out)
        return -1;
    *out = it->second;
    return 0;
}

int TZAVDeviceProcessor::GetDeviceHandles(QList<int>* out) const
{
    QMutexLocker lock(&m_mutex);
    out->clear();
    for (const auto& entry : m_devices)
        out->append(entry.first);
    return out->size();
}

// Returns true even when the handle was not open.
bool TZAVDeviceProcessor::RemoveDevice(int handle)
{
    QMutexLocker lock(&m_mutex);
    m_devices.erase(handle);
    return true;
}

bool TZAVDeviceProcessor::IsInited() const
{
    QMutexLocker lock(&m_mutex);
    return m_inited;
}

void TZAVDeviceProcessor::OnDeviceEventCallback(ZAVDeviceEventData* event)
{
    if (!event)
        return;
    TDeviceEventRecord record;
    // The cast through unsigned char keeps a byte above 127 from becoming a negative handle.
    record.handle = static_cast<unsigned char>(event->driveLetter);
    switch (static_cast<EZAVDeviceEvent>(event->eventId)) {
    case EZAVDeviceEvent::Arrival:
        record.type = TDeviceEventRecord::Arrival;
        break;
    case EZAVDeviceEvent::Removal:
        record.type = TDeviceEventRecord::Removal;
        break;
    case EZAVDeviceEvent::CodeRead:
        record.type = TDeviceEventRecord::CodeRead;
        // The explicit size keeps zero bytes inside the raw code, which a string constructor would
        // stop at.
        record.payload = QByteArray(reinterpret_cast<const char*>(event->code), sizeof event->code);
        break;
    case EZAVDeviceEvent::ControllerSilent:
        record.type = TDeviceEventRecord::ControllerSilent;
        break;
    default:
        // Status events and unknown ids end here and are not queued.
        return;
    }
    // Held until the event is posted, so the processor cannot go away between the null check and
    // postEvent.
    std::lock_guard<std::mutex> lock(g_processorMutex);
    if (!g_processor)
        return;
    // Qt's queue takes ownership of the event and deletes it after delivery.
    auto* posted = new TCustomEvent(DeviceEventType);
    posted->SetData(record.ToBytes());
    QCoreApplication::postEvent(g_processor, posted);
}

bool TZAVDeviceProcessor::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(DeviceEventType))
        HandleDeviceEvent(static_cast<TCustomEvent*>(event)->GetData());
    return QObject::event(event);
}

void TZAVDeviceProcessor::HandleDeviceEvent(const QByteArray& bytes)
{
    TDeviceEventRecord record;
    if (!TDeviceEventRecord::FromBytes(bytes, &record))
        return;
    switch (record.type) {
    case TDeviceEventRecord::Arrival:
        // A pen that cannot be opened is not announced as an arrival.
        if (!OpenDeviceByDrive(record.handle))
            return;
        break;
    case TDeviceEventRecord::Removal:
        RemoveDevice(record.handle);
        break;
    case TDeviceEventRecord::CodeRead:
        break;
    case TDeviceEventRecord::ControllerSilent:
        DropLostController();
        return;
    default:
        return;
    }
    emit DeviceEvent(record.ToBytes());
}

// A silent devicehub that still runs is only slow; one that is gone takes the link down with it:
// the client ends (no more silence reports), its pens are forgotten.
void TZAVDeviceProcessor::DropLostController()
{
    // Silence reports may queue up; once the first has taken the link down, IsInited is false and
    // the rest do nothing.
    if (!IsInited() || ZAVDevice_ControllerRunning())
        return;
    Uninit();
    emit ControllerGone();
}
