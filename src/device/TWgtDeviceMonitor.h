#pragma once

#include "device/TInstanceMarker.h"

#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace platform {
class TMountWatcher;
}

// The device monitor: watches removable drives come and go (mount-table changes, and a rescan
// timer while test drives are in use), recognises a reading pen by "Info/ZAVDeviceDesc.ini" on the
// drive, and starts the program in its GUI mode for every pen that arrives. It holds the marker
// "DeviceMonitorInstance" with its process id while it runs. Everything runs on the thread that
// built it.
class TWgtDeviceMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kInstanceName = "DeviceMonitorInstance";
    // Starts the program; true when it started.
    using TStarter = std::function<bool()>;

    explicit TWgtDeviceMonitor(QObject* parent = nullptr);
    ~TWgtDeviceMonitor() override;

    // Reads a description file's text: true when it names a pen model; *uid and *model get the
    // last values of their lines (empty when missing).
    static bool ParseDescription(const QString& text, QString* uid, QString* model);
    // Reads the description file of a drive letter; a pen enters the drive map.
    bool ReadDeviceDescription(const QString& letter);
    bool HoldsMarker() const { return m_marker.IsHeld(); }
    bool MarkerTaken() const { return m_markerTaken; }
    // The close of the monitor: the marker's value becomes 0 and the event loop ends.
    void Close();

    static void SetStarterForTest(TStarter starter);

signals:
    void sgl_zavDevInsert(QString deviceUID, QString deviceModel);
    void sgl_zavDevRemove(QString deviceUID);

public slots:
    void OnZavDevInsert(QString deviceUID, QString deviceModel);
    void OnZavDevRemove(QString deviceUID);

private:
    void CreateMarker();
    void WatchDrives();
    void Rescan();
    void OnDriveArrived(const QString& letter);
    void OnDriveRemoved(const QString& letter);

    QMap<QString, QPair<QString, QString>> m_drives;
    QSet<QString> m_present;
    TInstanceMarker m_marker;
    bool m_markerTaken = false;
    platform::TMountWatcher* m_mountWatcher = nullptr;
    QTimer* m_rescanTimer = nullptr;
};
