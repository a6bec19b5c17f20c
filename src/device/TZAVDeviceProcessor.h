#pragma once

#include "device/TDeviceInfo.h"
#include "device/ZAVDeviceEventData.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <map>

// Drives the device-control client on a thread of its own, so that its blocking requests never
// stall the GUI: brings the client up and down, keeps a record of every opened pen by drive
// letter, and turns the client's device events into TDeviceEventRecord bytes, re-emitted as
// DeviceEvent. The client's callback only posts a TCustomEvent of type DeviceEventType to the one
// processor. GetDeviceInfo, GetDeviceHandles and IsInited may be called from any thread.
class TZAVDeviceProcessor : public QObject
{
    Q_OBJECT

public:
    static constexpr int DeviceEventType = 1001;

    explicit TZAVDeviceProcessor(QObject* parent = nullptr);
    ~TZAVDeviceProcessor() override;

    bool event(QEvent* event) override;
    bool OpenDevice(const QString& serial);
    bool OpenDeviceByDrive(int driveLetter);
    // 0 and the record copied out when the handle is open; -1 otherwise.
    int GetDeviceInfo(int handle, TDeviceInfo* out) const;
    // The open handles in ascending order; returns their count.
    int GetDeviceHandles(QList<int>* out) const;
    bool RemoveDevice(int handle);
    bool IsInited() const;

    static void OnDeviceEventCallback(ZAVDeviceEventData* event);

signals:
    void DeviceEvent(QByteArray evData);
    void InitDone(int result, QString err);
    void UninitDone(int result, QString err);
    // devicehub went away while the link was up; the link was ended.
    void ControllerGone();

public slots:
    void Init();
    void Uninit();

private:
    void OpenListedDevices();
    void HandleDeviceEvent(const QByteArray& bytes);
    void DropLostController();

    bool m_inited = false;
    mutable QMutex m_mutex;
    std::map<int, TDeviceInfo> m_devices;
};
