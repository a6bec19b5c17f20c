/*
 * Links the pen's processor, which lives on a thread of its own, with the rest of the program.
 * Requests go to the processor as queued calls, and its signals come back as slots here that
 * update the status and the device record and pass on valid codes. Init starts the link; a lost
 * devicehub leads through OnControllerGone to RestartController, whose attempts are judged in
 * OnInitDone. Uninit has to come before EndThread, because it aborts waits that would keep the
 * thread busy.
 */
#include "device/TDeviceManager.h"

#include "app/TInstanceHolder.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceEventRecord.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ZAVDevice.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

TInstanceHolder<TDeviceManager> g_instance;
// The whole shut-down of the device link, and the wait for the thread of a manager deleted
// without one.
constexpr int kShutdownMs = 1500;
constexpr int kThreadEndMs = 1500;
// Registered by name so that queued connections can carry the status.
const int kStatusTypeId = qRegisterMetaType<EDeviceStatus>("EDeviceStatus");

} // namespace

TDeviceManager::TDeviceManager(QObject* parent) : QObject(parent)
{
    Q_UNUSED(kStatusTypeId);
    connect(TSignalBridgeManager::Instance(), &TSignalBridgeManager::CodeReceived, this,
            &TDeviceManager::OnCodeReceived);
    // The times in m_restarts are readings of this clock, so it must run before the first restart.
    m_clock.start();
}

TDeviceManager::~TDeviceManager()
{
    // After Shutdown the thread pointer is already null and this returns at once.
    EndThread(kThreadEndMs);
    qDebug() << "TDeviceManager::~TDeviceManager";
}

bool TDeviceManager::EndThread(int timeoutMs)
{
    if (!m_thread)
        return true;
    m_thread->quit();
    // Negative times are raised to 0, since the cast to unsigned long would turn them into a very
    // long wait.
    if (!m_thread->wait(static_cast<unsigned long>(qMax(timeoutMs, 0)))) {
        // Waiting longer would hold the program's exit; the thread and its processor are left to it.
        qWarning() << "TDeviceManager::EndThread"
                   << "device thread still busy after" << timeoutMs << "ms, left running";
        // Clearing both pointers keeps the destructor from waiting for the same thread a second
        // time.
        m_thread = nullptr;
        m_processor = nullptr;
        return false;
    }
    delete m_thread;
    m_thread = nullptr;
    // The processor goes after its thread has ended, so none of its slots can still be running.
    delete m_processor;
    m_processor = nullptr;
    return true;
}

TDeviceManager* TDeviceManager::Instance()
{
    return g_instance.Get([] { return new TDeviceManager(); });
}

void TDeviceManager::Shutdown()
{
    // The null factory keeps a shut-down from creating a manager merely to end it.
    TDeviceManager* manager = g_instance.Get([]() -> TDeviceManager* { return nullptr; });
    if (manager) {
        const QDeadlineTimer deadline(kShutdownMs);
        manager->Uninit(kShutdownMs);
        // Both steps share one deadline: if Uninit takes 1200 ms, the thread gets the remaining
        // 300 ms.
        manager->EndThread(static_cast<int>(deadline.remainingTime()));
    }
    g_instance.Reset();
}

TZAVDeviceProcessor* TDeviceManager::GetProcessor()
{
    if (m_processor)
        return m_processor;
    m_thread = new QThread();
    m_thread->start(QThread::InheritPriority);
    m_processor = new TZAVDeviceProcessor();
    m_processor->moveToThread(m_thread);
    // The processor emits on its own thread, so these automatic connections queue the slots to the
    // manager's thread, where the status and record are kept.
    connect(m_processor, &TZAVDeviceProcessor::DeviceEvent, this, &TDeviceManager::OnDeviceEvent);
    connect(m_processor, &TZAVDeviceProcessor::InitDone, this, &TDeviceManager::OnInitDone);
    connect(m_processor, &TZAVDeviceProcessor::UninitDone, this, &TDeviceManager::OnUninitDone);
    connect(m_processor, &TZAVDeviceProcessor::ControllerGone, this, &TDeviceManager::OnControllerGone);
    return m_processor;
}

void TDeviceManager::Init()
{
    // Allows restarts again after an earlier Uninit.
    m_uninited = false;
    QMetaObject::invokeMethod(GetProcessor(), "Init", Qt::QueuedConnection);
}

bool TDeviceManager::Uninit(int timeoutMs)
{
    // No restart of devicehub after this, also not from a start that fails because of it.
    m_uninited = true;
    m_restarting = false;
    if (!m_processor)
        return true;
    TZAVDeviceProcessor* processor = m_processor;
    // A request or start in progress would hold the processor's thread for up to 10 s.
    ZAVDevice_AbortWaits();
    // The semaphore is shared because the queued call may run after the wait has timed out; a
    // local one would be gone by then.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        processor,
        [processor, done] {
            processor->Uninit();
            done->release();
        },
        Qt::QueuedConnection);
    // A time-out does not cancel the queued Uninit. The calling thread is blocked meanwhile, so
    // signals queued to it are handled later.
    return done->tryAcquire(1, timeoutMs);
}

void TDeviceManager::SetDeviceStatus(EDeviceStatus status)
{
    // The signal is sent even when the status stays the same.
    m_status = status;
    emit DeviceStatusChanged(status);
}

void TDeviceManager::SetBindUserId(const QString& id)
{
    QMutexLocker lock(&m_mutex);
    m_device.bindUserId = id;
}

void TDeviceManager::SetBindUserName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_device.bindUserName = name;
}

void TDeviceManager::SetBrandName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_device.brandName = name;
}

// The query runs before the mutex is taken, so readers are held up just for the assignment. When
// it fails, the old record stays.
bool TDeviceManager::TakeDevice(int handle)
{
    TDeviceInfo info;
    if (!m_processor || m_processor->GetDeviceInfo(handle, &info) != 0)
        return false;
    QMutexLocker lock(&m_mutex);
    m_device = info;
    return true;
}

void TDeviceManager::ForgetDevice()
{
    QMutexLocker lock(&m_mutex);
    m_device = TDeviceInfo();
}

void TDeviceManager::OnDeviceEvent(QByteArray evData)
{
    TDeviceEventRecord record;
    if (!TDeviceEventRecord::FromBytes(evData, &record))
        return;
    switch (record.type) {
    case TDeviceEventRecord::CodeRead: {
        const TZavCode code = TZavCode::FromDeviceCode(record.payload.constData(), record.payload.size());
        // Codes read before the pen is bound and logged in are dropped, not kept for later.
        if (code.IsValid() && m_status == DeviceReady) {
            qInfo() << "TDeviceManager::OnDeviceEvent"
                    << "code captured from device" << code.ToString();
            emit ZAVCodeCaptured(code);
        }
        break;
    }
    case TDeviceEventRecord::Arrival:
        // Another pen that arrives while one is in use is ignored.
        if (m_status == DeviceDisconnected) {
            TakeDevice(record.handle);
            SetDeviceStatus(DeviceConnected);
        }
        break;
    case TDeviceEventRecord::Removal:
        // With the pen on drive E in use (handle 69), the removal of handle 70 changes nothing.
        // The record is written on this thread, so this read needs no lock.
        if (m_device.drive == record.handle) {
            ForgetDevice();
            SetDeviceStatus(DeviceDisconnected);
        }
        break;
    // ControllerSilent and unknown types change nothing here.
    default:
        break;
    }
}

void TDeviceManager::OnInitDone(int result, QString err)
{
    qDebug() << "TDeviceManager::OnInitDone" << result << err;
    // Just restarts are retried; a failed first start falls through. Uninit clears m_restarting,
    // so a failure reported after it is not retried either.
    if (m_restarting && result != 0) {
        // A start whose first heartbeat came late leaves the link's client running, and a start
        // over a running client is refused at once: the client goes before the next try.
        QMetaObject::invokeMethod(GetProcessor(), "Uninit", Qt::QueuedConnection);
        // The Uninit queued above reaches the processor before the Init of the next try. That try
        // goes through RestartController and so counts towards the limit.
        QTimer::singleShot(kRestartPauseMs, this, &TDeviceManager::RestartController);
        return;
    }
    m_restarting = false;
    QList<int> handles;
    // The first pen already present is taken; with none, the status is left as it is.
    if (m_processor && m_processor->GetDeviceHandles(&handles) > 0 && TakeDevice(handles.first()))
        SetDeviceStatus(DeviceConnected);
}

void TDeviceManager::OnUninitDone(int result, QString err)
{
    qDebug() << "TDeviceManager::OnUninitDone" << result << err;
}

void TDeviceManager::OnControllerGone()
{
    // After Uninit the program is closing and has ended the link itself (a loss found while the
    // close aborted a start comes late): nothing to show, no pages to open.
    if (m_uninited)
        return;
    qWarning() << "TDeviceManager::OnControllerGone"
               << "devicehub is gone: the pen shows as not connected";
    // The record is emptied before the signal, so slots that look at it find no device.
    ForgetDevice();
    SetDeviceStatus(DeviceDisconnected);
    RestartController();
}

void TDeviceManager::RestartController()
{
    // A retry timer set before Uninit can still fire after it.
    if (m_uninited)
        return;
    const qint64 now = m_clock.elapsed();
    // The oldest start is at the front. With starts at 0, 20000 and 40000 ms, a loss at 50000 ms
    // is refused, while at 60000 ms the first start drops out and a new one is allowed.
    while (!m_restarts.isEmpty() && now - m_restarts.first() >= kRestartWindowMs)
        m_restarts.removeFirst();
    if (m_restarts.size() >= kMaxRestarts) {
        m_restarting = false;
        qWarning() << "TDeviceManager::RestartController"
                   << "devicehub was started" << kMaxRestarts << "times within" << kRestartWindowMs / 1000
                   << "s; the pen service stays stopped";
        emit DeviceServiceStopped();
        return;
    }
    m_restarts.append(now);
    // Set before Init is queued, so that OnInitDone knows a failure as that of a restart.
    m_restarting = true;
    qInfo() << "TDeviceManager::RestartController"
            << "starting devicehub again," << m_restarts.size() << "of" << kMaxRestarts;
    QMetaObject::invokeMethod(GetProcessor(), "Init", Qt::QueuedConnection);
}

void TDeviceManager::OnCodeReceived(QString zavCode, QString isliCode)
{
    qInfo() << "TDeviceManager::OnCodeReceived" << zavCode << isliCode;
    if (m_status != DeviceReady)
        return;
    if (!zavCode.isEmpty()) {
        const TZavCode code = TZavCode::FromZavCode(zavCode);
        if (code.IsValid()) {
            qInfo() << "TDeviceManager::OnCodeReceived"
                    << "code received as ZAV code" << code.ToString();
            emit ZAVCodeCaptured(code);
            // A valid ZAV code ends the call, so one message gives at most one capture. An invalid
            // one falls through to the ISLI code.
            return;
        }
        qWarning() << "TDeviceManager::OnCodeReceived"
                   << "invalid ZAV code";
    }
    if (isliCode.isEmpty())
        return;
    const TZavCode code = TZavCode::FromIsliCode(isliCode);
    if (code.IsValid()) {
        qInfo() << "TDeviceManager::OnCodeReceived"
                << "code received as ISLI code" << code.ToString();
        emit ZAVCodeCaptured(code);
    } else {
        qWarning() << "TDeviceManager::OnCodeReceived"
                   << "invalid ISLI code";
    }
}
