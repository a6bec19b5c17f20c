#pragma once

#include "library/TDownErrorCode.h"

#include <QString>

class QObject;
class QWidget;
class TCopyFileThread;
class TZAVVersionDevice;

// Puts a downloaded pen firmware onto the pen that asked for it: checked against the MD5 it was
// downloaded with, copied beside the pen's older file as "<name>.part", checked again there and
// only then renamed over "update/<name>". Any failure removes the partial file, keeps the older
// one and tells the user.
class TFirmwareCopy
{
public:
    TFirmwareCopy(QWidget* bar, TZAVVersionDevice* checker) : m_bar(bar), m_checker(checker) {}
    // A copy still running is cancelled and joined, and its partial file removed.
    ~TFirmwareCopy();
    TFirmwareCopy(const TFirmwareCopy&) = delete;
    TFirmwareCopy& operator=(const TFirmwareCopy&) = delete;

    // The download about to start is for the pen with this device id.
    void Downloading(const QString& penId) { m_downloadPen = penId; }
    // The download has finished: the copy starts, or the failure is shown.
    void OnDownloadFinished();
    // The copy thread's end; another sender's is ignored.
    void OnCopyEnded(QObject* sender, TDownErrorCode result);
    // The message of the update's end.
    static void Report(bool success, QWidget* bar);

private:
    // Why the firmware may not be copied now; empty when it may.
    QString Refusal() const;
    bool StartCopy();
    void Fail(const QString& why);

    QWidget* m_bar = nullptr;
    TZAVVersionDevice* m_checker = nullptr;
    QString m_downloadPen;
    TCopyFileThread* m_thread = nullptr;
    QString m_copyPen;
    QString m_md5;
    QString m_folder;
    QString m_part;
    QString m_destination;
};
