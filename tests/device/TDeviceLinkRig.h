#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The outside of a device-link run from end to end: the pen stand-in on a pseudo-terminal, a test
// drive E holding the pen's description file, and the environment that makes the client start the
// real devicehub from the build's program folder. Ends the pen and any devicehub left behind.
class TDeviceLinkRig
{
public:
    static const QString kSerial;

    ~TDeviceLinkRig();

    // False with the reason in *error.
    bool Start(QString* error);
    void Pen(const QByteArray& command);
    // Plugs the test drive in (its folder exists) or pulls it out.
    bool SetDrivePresent(bool present);
    // The folder that stands for drive E while it is plugged in.
    QString DriveFolder() const;
    // The devicehub processes running from this run's copy (zombies are not counted).
    static QList<int> DeviceHubPids();
    // The pen's device id as the program computes it from the pen's information block.
    static QString DeviceId();
    // The 7 bytes of a valid printed code of service 0.
    static QByteArray CodeBytes(quint64 prefix, quint32 suffix);

private:
    QTemporaryDir m_drives;
    QProcess m_pen;
};
