#pragma once

#include "device/TDeviceInfo.h"

#include <QList>
#include <QPair>
#include <QString>

class QWidget;
class TFirmwareCopy;
class TZAVVersionDevice;

// What the menu bar does for a pen that has become ready, before its login prompt: the firmware
// check (with the download question) and the pen's offline records. The firmware check waits in
// nested event loops, so after each wait the steps go on only while the same pen is still ready.
class TPenReady
{
public:
    TPenReady(QWidget* bar, TZAVVersionDevice* checker, TFirmwareCopy* copy)
        : m_bar(bar), m_checker(checker), m_copy(copy)
    {
    }

    // A pen has become ready: the number of its run of the steps.
    int Begin() { return ++m_runs; }
    // The firmware check, then the offline records, for the run's pen; false when that pen stopped
    // being ready on the way (the rest, the prompt included, is then skipped).
    bool Run(const QString& penId, int run);

    // "E:\update" or "E:/Info/x" as a path under the drive's folder; empty when there is none.
    static QString LocalPath(const QString& drivePath);
    // The device manager's pen, and whether it is ready and has this id.
    static TDeviceInfo ReadyPen();
    static bool IsReadyPen(const QString& penId);
    // The entries of a download list: lines "code,vv" separated by CR LF, whose code has 10 or
    // 21 characters and whose version has 2 digits (both trimmed); other lines are skipped.
    static QList<QPair<QString, int>> ParseDownloadList(const QString& text);
    // The download question of a newer firmware; true on Yes.
    static bool AskDownload(QWidget* bar);
    // The first system name ending in "_fw" (exact case); empty when none does.
    static QString FirmwareSystemName(const QList<QString>& systemNames);

private:
    // A run's pen is ready still, and no later run has begun.
    bool Current(const QString& penId, int run) const;
    bool CheckFirmware(const TDeviceInfo& pen, int run);
    void GetOfflinePlayRecord(const TDeviceInfo& pen);
    void TakeDownloadList(const QString& drivePath);

    QWidget* m_bar = nullptr;
    TZAVVersionDevice* m_checker = nullptr;
    TFirmwareCopy* m_copy = nullptr;
    int m_runs = 0;
};
