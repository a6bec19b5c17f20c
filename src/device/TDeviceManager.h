#pragma once

#include "content/records/TZavCode.h"
#include "device/EDeviceStatus.h"
#include "device/TDeviceInfo.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QThread;
class TZAVDeviceProcessor;

// The main program's single point of contact for the pen, on the GUI thread. It owns the device
// processor and its thread, keeps the device status and the record of the device in use, and
// emits ZAVCodeCaptured for every valid printed code (from a pen or a web page) while the status
// is DeviceReady. The record is written on the GUI thread under GetMutex(); readers on other
// threads copy it under the same mutex. When devicehub goes away the status becomes
// DeviceDisconnected and the link is started again as at start-up, at most kMaxRestarts times in
// kRestartWindowMs; past that DeviceServiceStopped tells the window.
class TDeviceManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRestarts = 3;
    static constexpr qint64 kRestartWindowMs = 60000;
    // A failed start is tried again after this pause, so that a slow machine does not use up the
    // tries at once.
    static constexpr int kRestartPauseMs = 2000;

    explicit TDeviceManager(QObject* parent = nullptr);
    ~TDeviceManager() override;

    static TDeviceManager* Instance();
    // Ends the device link and deletes the instance within 1500 ms; runs before the application
    // object goes.
    static void Shutdown();

    TZAVDeviceProcessor* GetProcessor();
    // Asks the processor to start the device link (queued; returns at once).
    void Init();
    // Ends every wait of the device link, asks the processor to uninitialise and waits at most
    // timeoutMs for it; true when it finished in time.
    bool Uninit(int timeoutMs);
    EDeviceStatus GetDeviceStatus() const { return m_status; }
    void SetDeviceStatus(EDeviceStatus status);
    const TDeviceInfo* GetDeviceInfo() const { return &m_device; }
    QMutex* GetMutex() { return &m_mutex; }
    void SetBindUserId(const QString& id);
    void SetBindUserName(const QString& name);
    void SetBrandName(const QString& name);

signals:
    void DeviceStatusChanged(EDeviceStatus status);
    void ZAVCodeCaptured(TZavCode code);
    // devicehub went away more often than the restarts allow; the pen stays away until a restart.
    void DeviceServiceStopped();

public slots:
    void OnDeviceEvent(QByteArray evData);
    void OnInitDone(int result, QString err);
    void OnUninitDone(int result, QString err);
    void OnCodeReceived(QString zavCode, QString isliCode);
    void OnControllerGone();

private:
    // Ends the processor's thread, waiting at most timeoutMs, and deletes it with the processor;
    // false when the thread was still busy (both are then left to the end of the process).
    bool EndThread(int timeoutMs);
    bool TakeDevice(int handle);
    void ForgetDevice();
    void RestartController();

    QMutex m_mutex;
    QThread* m_thread = nullptr;
    TZAVDeviceProcessor* m_processor = nullptr;
    EDeviceStatus m_status = DeviceDisconnected;
    TDeviceInfo m_device;
    QElapsedTimer m_clock;
    QList<qint64> m_restarts;
    bool m_restarting = false;
    bool m_uninited = false;
};
