#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QString>

// Stand-alone utilities for client programs; none keeps state.
class CORETOOLS_EXPORT TZAVTools
{
public:
    // No digest is defined for it: always the empty text.
    static QString CalcMd5(QString text);
    // A new random identifier: 32 lower-case hexadecimal digits.
    static QString CreateUUID();
    // Now, in local time, in Qt's date-time format syntax.
    static QString CurrentDateTime(QString format);
    // IPv4 address of the first wired PCI Ethernet card; empty when there is none.
    static QString GetLocalIP();
    // Hardware address ("AA:BB:CC:DD:EE:FF") of the first interface that is up, running and not
    // the loopback; empty when there is none.
    static QString GetLocalMack();
    static QString GetOSName();
    // Primary screen as "width*height"; empty when there is no screen.
    static QString GetResolution();
    // " 64 bit" or " 32 bit": the machine's processor, not this program's build.
    static QString GetSysBits();
    // Removes the folder with its entries except hidden ones; links are removed, never followed.
    // True when the folder is gone.
    static bool RemoveDir(QString path);
    // size in KiB, MiB and GiB, fixed notation with two decimals.
    static void SwitchSize(quint64 size, QString& kilobytes, QString& megabytes, QString& gigabytes);

    TZAVTools& operator=(const TZAVTools& other);
};
